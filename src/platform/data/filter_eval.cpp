// Filter expressions evaluated on one record: three-valued logic over the parsed tree, reading the
// record's stored values in place.
#include "platform/data/filter_eval.h"

#include "platform/data/ascii_text.h"
#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvo::data {

namespace {

using Val = FilterValue;
using Op = FilterOp;
using Cmp = FilterCmp;

// Holds only the dataset pointer, and every method is const, so one evaluator serves a whole
// recursive walk for one record id. Text results may be views of a node's scratch buffer, which
// stay valid only until that node is evaluated again.
class Evaluator {
public:
    explicit Evaluator(const DatasetPrivate* d) : d_(d) {}

    // Dispatches on the node's operator. A Null value stands for an unknown result, and most
    // operators pass it upward unchanged.
    Val eval(const FilterNode& n, std::uint32_t id) const
    {
        switch (n.op) {
        case Op::Const: return constant(n);
        case Op::FieldRef: return readField(n, id);
        case Op::Not: return evalNot(n, id);
        case Op::And:
        case Op::Or: return evalAndOr(n, id);
        case Op::Cmp: return evalCmp(n, id);
        case Op::Like: return evalLike(n, id);
        case Op::IsNull: return evalIsNull(n, id);
        case Op::Neg: return evalNeg(n, id);
        case Op::Upper:
        case Op::Lower: return evalCase(n, id);
        case Op::Trim: return evalTrim(n, id);
        case Op::Substring: return evalSubstring(n, id);
        }
        // Reached only for an operator value outside the enumeration, which yields null.
        return {};
    }

private:
    // The constant's text lives in the node's constText, so the view is attached here rather than
    // stored in the value.
    static Val constant(const FilterNode& n)
    {
        Val v = n.constant;
        if (v.kind == Val::Text)
            v.s = n.constText;
        return v;
    }

    Val evalNot(const FilterNode& n, std::uint32_t id) const
    {
        const Val v = eval(*n.kids[0], id);
        // NOT of an unknown stays unknown. Any other value is negated through truth(), so NOT 0 is
        // true, and so is NOT of any text, since truth() reads texts as false.
        return v.kind == Val::Null ? v : boolean(!truth(v));
    }

    // Three-valued: one decisive term (false for AND, true for OR) settles it; otherwise an unknown term
    // (null) makes the whole unknown.
    Val evalAndOr(const FilterNode& n, std::uint32_t id) const
    {
        // `decisive` is true for OR and false for AND; later terms are not evaluated once it is
        // met. For example, AND over (null, false) returns false, AND over (null, true) ends
        // unknown, and OR over (null, true) returns true at the second term.
        const bool decisive = n.op == Op::Or;
        bool unknown = false;
        for (const auto& kid : n.kids) {
            const Val v = eval(*kid, id);
            if (v.kind == Val::Null)
                unknown = true;
            else if (truth(v) == decisive)
                return boolean(decisive);
        }
        return unknown ? Val{} : boolean(!decisive);
    }

    Val evalCmp(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        // A null left side gives unknown without evaluating the right side.
        if (a.kind == Val::Null)
            return {};
        const Val b = eval(*n.kids[1], id);
        if (b.kind == Val::Null)
            return {};
        // Text equality skips compare() and tests byte identity, while <, >, <= and >= on texts
        // use the sorted-view order.
        if (a.kind == Val::Text && b.kind == Val::Text && (n.cmp == Cmp::Eq || n.cmp == Cmp::Ne))
            return boolean((a.s == b.s) == (n.cmp == Cmp::Eq)); // equal means identical
        int c = 0;
        // Pairs that compare() cannot order give unknown rather than false. Examples are a stamp
        // against any other kind, or a number against a text that does not read as a number.
        if (!compare(a, b, &c))
            return {};
        switch (n.cmp) {
        case Cmp::Eq: return boolean(c == 0);
        case Cmp::Ne: return boolean(c != 0);
        case Cmp::Lt: return boolean(c < 0);
        case Cmp::Gt: return boolean(c > 0);
        case Cmp::Le: return boolean(c <= 0);
        case Cmp::Ge: return boolean(c >= 0);
        }
        return {};
    }

    Val evalLike(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Null)
            return {};
        // A non-text subject is matched on its text form; for example, Int 42 becomes "42" in the
        // node's scratch.
        const std::string_view text = asText(a, n.scratch);
        bool m;
        // A pattern known at parse time uses the LikePattern compiled once on the node. Otherwise
        // the pattern is evaluated and compiled again for every record.
        if (n.likeCompiled) {
            m = likeMatch(text, n.like);
        } else {
            const Val p = eval(*n.kids[1], id);
            if (p.kind == Val::Null)
                return {};
            // A separate buffer is needed because the node's scratch may already hold the
            // subject's text that `text` is viewing.
            std::string patternScratch;
            m = likeMatch(text, compileLike(asText(p, patternScratch)));
        }
        return boolean(n.negate ? !m : m);
    }

    Val evalIsNull(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        const bool null = a.kind == Val::Null;
        // Never unknown: IS NULL always yields true or false, so it is the way to test for nulls.
        return boolean(n.negate ? !null : null);
    }

    Val evalNeg(const FilterNode& n, std::uint32_t id) const
    {
        // Only numbers are negated. A null stays null, and any other kind (text, boolean, stamp)
        // gives null.
        Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Int && a.i == std::numeric_limits<qint64>::min()) {
            a.kind = Val::Real; // its opposite does not fit in 64 bits
            // For example, the Int -9223372036854775808 becomes the Real 9.223372036854776e18.
            a.r = -double(a.i);
        } else if (a.kind == Val::Int)
            a.i = -a.i;
        else if (a.kind == Val::Real)
            a.r = -a.r;
        else if (a.kind != Val::Null)
            return {};
        return a;
    }

    // UPPER and LOWER.
    Val evalCase(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Null)
            return a;
        std::string& out = n.scratch;
        const std::string_view s = asText(a, out);
        // ASCII text has its case changed byte by byte. Anything else goes through QString's
        // Unicode case mapping and back to UTF-8.
        if (isAscii(s)) {
            // asText may already have written the text into scratch (non-text input). Otherwise
            // the text is copied in first, so the column's stored bytes are never modified.
            if (s.data() != out.data())
                out.assign(s.data(), s.size());
            if (n.op == Op::Upper) {
                for (char& c : out)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 32);
            } else {
                for (char& c : out)
                    if (c >= 'A' && c <= 'Z')
                        c = char(c + 32);
            }
        } else {
            const QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
            out = (n.op == Op::Upper ? q.toUpper() : q.toLower()).toStdString();
        }
        // The result is a view of this node's scratch.
        return text(out);
    }

    Val evalTrim(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Null)
            return a;
        std::string_view s = asText(a, n.scratch);
        // Strips bytes up to 0x20 (spaces and control characters) at both ends. Bytes of
        // multi-byte UTF-8 characters are all 0x80 or above, so they are never cut, and the result
        // is a narrower view without a copy.
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
            s.remove_prefix(1);
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
            s.remove_suffix(1);
        return text(s);
    }

    Val evalSubstring(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        const Val st = eval(*n.kids[1], id);
        // The text and the start are both evaluated before the null test. A missing length keeps
        // `len` at -1, which means up to the end.
        if (a.kind == Val::Null || st.kind == Val::Null)
            return {};
        qint64 from = 0, len = -1;
        // The start must read as an integer: a Real is floored and a text is parsed with the
        // dataset's number locale. Any other value gives null.
        if (!integer(st, &from))
            return {};
        if (n.kids.size() > 2) {
            const Val l = eval(*n.kids[2], id);
            if (l.kind == Val::Null || !integer(l, &len))
                return {};
            // A negative length is taken as zero, which gives an empty text.
            if (len < 0)
                len = 0;
        }
        const std::string_view s = asText(a, n.scratch);
        // Positions count characters from 1; a start before 1 eats into the length, as in SQL.
        // (Bounds far past any text are brought in first, so the arithmetic cannot overflow.)
        constexpr qint64 kFar = qint64(1) << 62;
        from = std::clamp(from, -kFar, kFar);
        len = std::min(len, kFar);
        // For example, SUBSTRING('abcdef', -1, 4) makes len = max(0, 4 - 1 - 1) = 2 and from = 1,
        // which yields 'ab'.
        if (from < 1) {
            if (len >= 0)
                len = std::max<qint64>(0, len + from - 1);
            from = 1;
        }
        // `b` and `e` are byte offsets into `s`, found by skipping characters. For example,
        // SUBSTRING('abcdef', 3) yields 'cdef'.
        const std::size_t b = skipChars(s, 0, std::size_t(from - 1));
        const std::size_t e = len < 0 ? s.size() : skipChars(s, b, std::size_t(len));
        return text(s.substr(b, e - b));
    }

    static Val boolean(bool b)
    {
        Val v;
        v.kind = Val::Bool;
        v.b = b;
        return v;
    }
    static Val text(std::string_view s)
    {
        Val v;
        v.kind = Val::Text;
        v.s = s;
        return v;
    }
    // Nonzero numbers and true are true; texts, stamps and nulls are false.
    static bool truth(const Val& v)
    {
        switch (v.kind) {
        case Val::Bool: return v.b;
        case Val::Int: return v.i != 0;
        case Val::Real: return v.r != 0;
        default: return false;
        }
    }

    bool integer(const Val& v, qint64* out) const
    {
        if (v.kind == Val::Int) {
            *out = v.i;
            return true;
        }
        if (v.kind == Val::Real) {
            // Clamped: a float past the 64-bit range has no integer value of its own.
            const double limit = 4.0e18;
            *out = std::isnan(v.r) ? 0 : qint64(std::clamp(std::floor(v.r), -limit, limit));
            return true;
        }
        if (v.kind == Val::Text) {
            bool ok = false;
            *out = textToInteger(QString::fromUtf8(v.s.data(), qsizetype(v.s.size())), d_->numberLocale, &ok);
            return ok;
        }
        // Booleans, stamps and nulls have no integer reading here.
        return false;
    }

    // Returns either the value's own text or a view of `scratch`, valid only while scratch is
    // unchanged. A Real is printed through the dataset's number locale, a Stamp as its millisecond
    // count, and Null as an empty view.
    std::string_view asText(const Val& v, std::string& scratch) const
    {
        switch (v.kind) {
        case Val::Text: return v.s;
        case Val::Int: scratch = std::to_string(v.i); return scratch;
        case Val::Real: scratch = floatToText(v.r, d_->numberLocale).toStdString(); return scratch;
        case Val::Bool: scratch = v.b ? "True" : "False"; return scratch;
        case Val::Stamp: scratch = std::to_string(v.i); return scratch;
        case Val::Null: break;
        }
        return {};
    }

    bool number(const Val& v, double* out) const
    {
        switch (v.kind) {
        case Val::Int: *out = double(v.i); return true;
        case Val::Real: *out = v.r; return true;
        case Val::Bool: *out = v.b ? 1 : 0; return true;
        case Val::Text: {
            bool ok = false;
            *out = textToFloat(QString::fromUtf8(v.s.data(), qsizetype(v.s.size())), d_->numberLocale, &ok);
            return ok;
        }
        // Stamps and nulls have no numeric reading.
        default: return false;
        }
    }

    // The checks run in order. Texts, ints, stamps (which only match stamps) and booleans are
    // compared as their own kinds; ints stay exact. Every other pair is compared as doubles, so
    // Int 3 against Text "10" gives -1 numerically, not by text order.
    bool compare(const Val& a, const Val& b, int* c) const
    {
        if (a.kind == Val::Text && b.kind == Val::Text) {
            // In the order a sorted view shows ("ana" < "Bea" < "Óscar"), not by character codes.
            *c = compareTextsInOrder(a.s, b.s);
            return true;
        }
        if (a.kind == Val::Int && b.kind == Val::Int) {
            *c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            return true;
        }
        if (a.kind == Val::Stamp || b.kind == Val::Stamp) {
            if (a.kind != b.kind)
                return false;
            *c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            return true;
        }
        if (a.kind == Val::Bool && b.kind == Val::Bool) {
            *c = int(a.b) - int(b.b);
            return true;
        }
        double x = 0, y = 0;
        if (!number(a, &x) || !number(b, &y))
            return false;
        *c = x < y ? -1 : x > y ? 1 : 0;
        return true;
    }

    Val readField(const FilterNode& n, std::uint32_t id) const
    {
        const Field* f = n.field;
        Val v;
        // Lookup fields and fields without a storage column are read through the dataset's variant
        // API and mapped by variant type. Any other variant type falls back to the field's display
        // text, held in the node's scratch.
        if (f->fieldKind() == fkLookup || DatasetPrivate::columnOf(f) < 0) {
            const QVariant q = d_->variantAt(f, id);
            if (!q.isValid())
                return v;
            switch (q.typeId()) {
            case QMetaType::LongLong: v.kind = Val::Int, v.i = q.toLongLong(); break;
            case QMetaType::Double: v.kind = Val::Real, v.r = q.toDouble(); break;
            case QMetaType::Bool: v.kind = Val::Bool, v.b = q.toBool(); break;
            default:
                n.scratch = d_->textAt(f, id).toStdString();
                v.kind = Val::Text;
                v.s = n.scratch;
            }
            return v;
        }
        const Column& c = d_->columns[std::size_t(DatasetPrivate::columnOf(f))];
        // A field with no storage, or a null cell, reads as Null.
        if (c.storage == Storage::None || c.isNull(id))
            return v;
        switch (c.storage) {
        case Storage::Int:
            switch (f->dataType()) {
            case ftBoolean: v.kind = Val::Bool, v.b = c.ints.get(id) != 0; break;
            // A date column stores a day number, so it is scaled to milliseconds to compare with
            // time and date-time stamps. Those two are read as stored.
            case ftDate: v.kind = Val::Stamp, v.i = c.ints.get(id) * kMsPerDay; break;
            case ftTime:
            case ftDateTime: v.kind = Val::Stamp, v.i = c.ints.get(id); break;
            default: v.kind = Val::Int, v.i = c.ints.get(id); break;
            }
            break;
        case Storage::Real: v.kind = Val::Real, v.r = c.reals.get(id); break;
        // A view straight into the column's text store, with no copy.
        case Storage::Text: v.kind = Val::Text, v.s = c.texts.get(id); break;
        case Storage::None: break;
        }
        return v;
    }

    // The dataset that supplies columns, field values and the number locale; the evaluator does
    // not own it.
    const DatasetPrivate* d_;
};

} // namespace

// Builds a fresh evaluator for each call. Only Bool, Int and Real results can accept the record,
// so an unknown, text or stamp result rejects it.
bool filterMatches(const FilterNode& root, const DatasetPrivate* dataset, std::uint32_t recordId)
{
    const Val v = Evaluator(dataset).eval(root, recordId);
    switch (v.kind) {
    case Val::Bool: return v.b;
    case Val::Int: return v.i != 0;
    case Val::Real: return v.r != 0;
    default: return false;
    }
}

} // namespace kvo::data
