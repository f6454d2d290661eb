// Filter expressions of the dataset: parsed once into a tree, evaluated against one record at a time.
// An expression can only read fields of the record it is evaluated on.
#pragma once

#include <QString>
#include <cstddef>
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
    // The same for `count` records at once: sets bit `id` of `bits` (a bit per record id) for each
    // record of `ids` that satisfies the expression; the others' bits are left as they are.
    void markMatches(const std::uint32_t* ids, std::size_t count, std::uint64_t* bits) const;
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
    // Set when the whole expression is a LIKE with a constant pattern on a stored field, as it is or in
    // UPPER or LOWER (what the search dialog writes): then it is matched on the stored bytes directly.
    struct DirectLike;
    std::unique_ptr<DirectLike> direct_;
    bool evaluate(std::uint32_t recordId) const; // the general way, node by node
};

} // namespace kvo::data
