// Filter expressions of the dataset: parsed once into a tree, evaluated against one record at a time.
// An expression can only read fields of the record it is evaluated on.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvo::data {

class DatasetPrivate;
struct FilterNode;

class FilterExpression {
public:
    // Raises DatabaseError "Error en la expresión de filtro en la posición N: ..." when malformed.
    FilterExpression(const QString& text, const DatasetPrivate* dataset);
    ~FilterExpression();
    FilterExpression(const FilterExpression&) = delete;
    FilterExpression& operator=(const FilterExpression&) = delete;

    const QString& text() const { return text_; }
    // True when the record satisfies the expression (an unknown result, from nulls, is false).
    bool matches(std::uint32_t recordId) const;
    // Storage columns the expression reads (for prefetching while scanning).
    const std::vector<int>& columns() const { return columns_; }
    // False when it reads lookup fields, whose values depend on other datasets.
    bool readsOnlyStoredFields() const { return storedOnly_; }

private:
    QString text_;
    const DatasetPrivate* dataset_;
    std::unique_ptr<FilterNode> root_;
    std::vector<int> columns_;
    bool storedOnly_ = true;
};

} // namespace kvo::data
