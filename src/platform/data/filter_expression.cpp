#include "platform/data/filter_expression.h"

#include "platform/data/ascii_text.h"
#include "platform/data/dataset_p.h"
#include "platform/data/filter_eval.h"
#include "platform/data/filter_parser.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace kvo::data {

// A LIKE with a constant pattern on a stored field, as it is or in UPPER or LOWER, matched on the stored
// bytes. It answers for the records whose value it can read as the general evaluation would: those of
// a field stored as text, and under UPPER or LOWER the ASCII texts and, for a "contains" of an ASCII
// literal, every text whose case change adds no ASCII letter (Qt works out the case of the others).
struct FilterExpression::DirectLike {
    enum class Case : unsigned char { AsIs, Upper, Lower };

    DirectLike(const FilterNode& like, const Field* field, Case textCase)
        : like(like), field(field), textCase(textCase)
    {
#if defined(__SSE2__)
        if (textCase != Case::AsIs && like.like.isContains())
            contains.emplace(like.like.segments[0], textCase == Case::Upper);
#endif
    }

    // The text column, or null when the field is not stored as text now.
    const Column* column(const DatasetPrivate* d) const
    {
        const int c = DatasetPrivate::columnOf(field);
        if (c < 0 || std::size_t(c) >= d->columns.size() ||
            d->columns[std::size_t(c)].storage != Storage::Text)
            return nullptr;
        return &d->columns[std::size_t(c)];
    }

    // 1 or 0, or -1 when the record needs the general evaluation.
    int match(const Column& c, std::uint32_t id) const
    {
        if (c.isNull(id))
            return 0; // unknown, negated or not
        const std::string_view s = c.texts.get(id);
        bool m;
        if (textCase == Case::AsIs) {
            m = likeMatch(s, like.like);
        } else {
#if defined(__SSE2__)
            int found = contains ? contains->find(s, c.texts.bufferEnd()) : -1;
#else
            int found = -1;
#endif
            if (found < 0) {
                if (!isAscii(s))
                    return -1;
                found = likeMatchInCase(s, like.like, textCase == Case::Upper);
            }
            m = found != 0;
        }
        return like.negate != m;
    }

    const FilterNode& like;
    const Field* field;
    Case textCase; // the field as it is, or under UPPER or LOWER
#if defined(__SSE2__)
    std::optional<CaseContains> contains;
#endif
};

FilterExpression::FilterExpression(const QString& text, const DatasetPrivate* dataset)
    : text_(text), dataset_(dataset), root_(parseFilter(text_, dataset_))
{
    const std::function<void(const FilterNode&)> collect = [&](const FilterNode& n) {
        if (n.op == FilterOp::FieldRef && DatasetPrivate::columnOf(n.field) < 0)
            storedOnly_ = false;
        if (n.op == FilterOp::FieldRef && DatasetPrivate::columnOf(n.field) >= 0 &&
            std::find(columns_.begin(), columns_.end(), DatasetPrivate::columnOf(n.field)) == columns_.end())
            columns_.push_back(DatasetPrivate::columnOf(n.field));
        for (const auto& k : n.kids)
            collect(*k);
    };
    collect(*root_);

    if (root_->op == FilterOp::Like && root_->likeCompiled) {
        const FilterNode* operand = root_->kids[0].get();
        auto textCase = DirectLike::Case::AsIs;
        if ((operand->op == FilterOp::Upper || operand->op == FilterOp::Lower) && operand->kids.size() == 1) {
            textCase = operand->op == FilterOp::Upper ? DirectLike::Case::Upper : DirectLike::Case::Lower;
            operand = operand->kids[0].get();
        }
        if (operand->op == FilterOp::FieldRef && operand->field->fieldKind() != fkLookup &&
            DatasetPrivate::columnOf(operand->field) >= 0)
            direct_ = std::make_unique<DirectLike>(*root_, operand->field, textCase);
    }
}

FilterExpression::~FilterExpression() = default;

void FilterExpression::markMatches(const std::uint32_t* ids, std::size_t count, std::uint64_t* bits) const
{
    const Column* c = direct_ ? direct_->column(dataset_) : nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t id = ids[k];
        int m = c ? direct_->match(*c, id) : -1;
        if (m < 0)
            m = evaluate(id);
        if (m)
            bits[id >> 6] |= std::uint64_t(1) << (id & 63);
    }
}

bool FilterExpression::matches(std::uint32_t recordId) const
{
    if (const Column* c = direct_ ? direct_->column(dataset_) : nullptr) {
        if (const int m = direct_->match(*c, recordId); m >= 0)
            return m != 0;
    }
    return evaluate(recordId);
}

bool FilterExpression::evaluate(std::uint32_t recordId) const
{
    return filterMatches(*root_, dataset_, recordId);
}

} // namespace kvo::data
