#include "platform/data/filter_expression.h"

#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvo::data {

namespace {

constexpr qint64 kMsPerDay = 86400000;

// A value during evaluation. Texts are UTF-8 views into the dataset's storage or a node's scratch
// buffer, so reading a text field allocates nothing. Date and time values are milliseconds (a day
// number times the day's length, plus the time of day), comparable with each other.
struct Val {
    enum Kind : unsigned char { Null, Bool, Int, Real, Text, Stamp } kind = Null;
    bool b = false;
    qint64 i = 0;
    double r = 0;
    std::string_view s;
};

enum class Op : unsigned char {
    Const,
    FieldRef,
    Not,
    And,
    Or,
    Cmp,
    Like,
    IsNull,
    Upper,
    Lower,
    Trim,
    Substring,
    Neg
};
enum class Cmp : unsigned char { Eq, Ne, Lt, Gt, Le, Ge };
// What a node yields, as far as the parser can tell.
enum class Type : unsigned char { Any, Bool, Number, Text, Stamp };

} // namespace

struct FilterNode {
    Op op = Op::Const;
    Cmp cmp = Cmp::Eq;
    bool negate = false;
    Type type = Type::Any;
    Val constant;
    std::string constText;
    const Field* field = nullptr;
    std::vector<std::unique_ptr<FilterNode>> kids;
    mutable std::string scratch;
    // LIKE with a constant pattern: the pattern split at '%'.
    bool likeCompiled = false;
    bool anchoredStart = true, anchoredEnd = true;
    std::vector<std::string> segments;
};

namespace {

// ---------------------------------------------------------------------------------------------------
// Tokens

enum class Tok : unsigned char { End, Ident, Bracketed, String, Number, LParen, RParen, Comma, Op, Minus };

struct Token {
    Tok kind = Tok::End;
    int pos = 0; // 0-based start
    int end = 0;
    QString text; // identifier, string contents, operator
    double number = 0;
    bool integral = false;
    qint64 integer = 0;
    bool date = false; // an unquoted date "2024/01/31": `integer` holds it in milliseconds
};

[[noreturn]] void fail(int pos, const QString& what)
{
    throw DatabaseError(
        QStringLiteral("Error en la expresión de filtro en la posición %1: %2").arg(pos + 1).arg(what));
}

bool identStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Lexer {
public:
    Lexer(const QString& text, QChar localeDecimal) : s_(text), decimal_(localeDecimal) {}

    // `commaIsDecimal`: whether the locale's decimal comma may continue a number here (not inside a
    // function's argument list, where the comma separates arguments).
    Token lex(int pos, bool commaIsDecimal) const
    {
        const int n = int(s_.size());
        while (pos < n && s_[pos].isSpace())
            ++pos;
        Token t;
        t.pos = pos;
        if (pos >= n) {
            t.kind = Tok::End;
            t.end = pos;
            return t;
        }
        const QChar c = s_[pos];
        if (c == u'(' || c == u')' || c == u',') {
            t.kind = c == u'(' ? Tok::LParen : c == u')' ? Tok::RParen : Tok::Comma;
            t.end = pos + 1;
            return t;
        }
        if (c == u'-') {
            t.kind = Tok::Minus;
            t.end = pos + 1;
            return t;
        }
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            int e = pos + 1;
            if (e < n && (s_[e] == u'=' || (c == u'<' && s_[e] == u'>')))
                ++e;
            t.text = s_.mid(pos, e - pos);
            if (t.text == u"!")
                fail(pos, QStringLiteral("carácter no válido \"!\""));
            t.kind = Tok::Op;
            t.end = e;
            return t;
        }
        if (c == u'\'') {
            QString value;
            int i = pos + 1;
            for (;;) {
                if (i >= n)
                    fail(pos, QStringLiteral("falta la comilla de cierre del texto"));
                if (s_[i] == u'\'') {
                    if (i + 1 < n && s_[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += s_[i++];
            }
            t.kind = Tok::String;
            t.text = value;
            t.end = i + 1;
            return t;
        }
        if (c == u'[') {
            const int close = int(s_.indexOf(u']', pos + 1));
            if (close < 0)
                fail(pos, QStringLiteral("falta el corchete de cierre del nombre de campo"));
            t.kind = Tok::Bracketed;
            t.text = s_.mid(pos + 1, close - pos - 1).trimmed();
            if (t.text.isEmpty())
                fail(pos, QStringLiteral("nombre de campo vacío"));
            t.end = close + 1;
            return t;
        }
        if (c.isDigit() || ((c == u'.' || c == decimal_) && pos + 1 < n && s_[pos + 1].isDigit() &&
                            (c == u'.' || commaIsDecimal || decimal_ != u','))) {
            int i = pos;
            while (i < n && s_[i].isDigit())
                ++i;
            // The search dialog writes dates unquoted, year first: FECHA = 2024/01/31.
            if (i < n && s_[i] == u'/' && s_[pos] != u'.' && s_[pos] != decimal_) {
                int e = i + 1;
                while (e < n && (s_[e].isDigit() || s_[e] == u'/'))
                    ++e;
                const QDate d = QDate::fromString(s_.mid(pos, e - pos), QStringLiteral("yyyy/M/d"));
                if (!d.isValid() || (e < n && identPart(s_[e])))
                    fail(pos, QStringLiteral("fecha mal formada \"%1\"").arg(s_.mid(pos, e - pos)));
                t.kind = Tok::Number;
                t.date = true;
                t.integer = d.toJulianDay() * kMsPerDay;
                t.end = e;
                return t;
            }
            bool fraction = false;
            if (i + 1 < n && (s_[i] == u'.' || (s_[i] == decimal_ && (commaIsDecimal || decimal_ != u','))) &&
                s_[i + 1].isDigit()) {
                fraction = true;
                ++i;
                while (i < n && s_[i].isDigit())
                    ++i;
            } else if (i < n && s_[i] == u'.' && !(i + 1 < n && s_[i + 1].isDigit())) {
                ++i; // "2." is 2
            }
            bool exponent = false;
            if (i < n && (s_[i] == u'e' || s_[i] == u'E')) {
                int j = i + 1;
                if (j < n && (s_[j] == u'+' || s_[j] == u'-'))
                    ++j;
                if (j < n && s_[j].isDigit()) {
                    exponent = true;
                    i = j;
                    while (i < n && s_[i].isDigit())
                        ++i;
                }
            }
            if (i < n && identStart(s_[i]))
                fail(i, QStringLiteral("número mal formado"));
            QString digits = s_.mid(pos, i - pos);
            digits.replace(decimal_, u'.');
            t.kind = Tok::Number;
            bool ok = false;
            if (!fraction && !exponent) {
                t.integer = digits.toLongLong(&ok);
                t.integral = ok;
            }
            t.number = digits.toDouble(&ok);
            if (!ok)
                fail(pos, QStringLiteral("número mal formado"));
            t.end = i;
            return t;
        }
        if (identStart(c)) {
            int i = pos + 1;
            while (i < n && identPart(s_[i]))
                ++i;
            t.kind = Tok::Ident;
            t.text = s_.mid(pos, i - pos);
            t.end = i;
            return t;
        }
        fail(pos, QStringLiteral("carácter no válido \"%1\"").arg(c));
    }

private:
    const QString& s_;
    QChar decimal_;
};

bool keyword(const Token& t, const char* word)
{
    return t.kind == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isReserved(const Token& t)
{
    for (const char* w : {"AND", "OR", "NOT", "LIKE", "IS", "NULL", "TRUE", "FALSE"})
        if (keyword(t, w))
            return true;
    return false;
}

std::unique_ptr<FilterNode> makeNode(Op op, Type type)
{
    auto n = std::make_unique<FilterNode>();
    n->op = op;
    n->type = type;
    return n;
}

Type typeOfField(const Field* f)
{
    const FieldType t = f->dataType();
    if (t == ftBoolean)
        return Type::Bool;
    if (isNumericType(t))
        return Type::Number;
    if (t == ftDate || t == ftTime || t == ftDateTime)
        return Type::Stamp;
    return Type::Text;
}

void compileLike(FilterNode& n, const std::string& pattern)
{
    n.likeCompiled = true;
    n.anchoredStart = pattern.empty() || pattern.front() != '%';
    n.anchoredEnd = pattern.empty() || pattern.back() != '%';
    std::string current;
    for (char c : pattern) {
        if (c == '%') {
            if (!current.empty())
                n.segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || n.segments.empty())
        n.segments.push_back(current);
}

// ---------------------------------------------------------------------------------------------------
// Parser: or := and {OR and}; and := not {AND not}; not := NOT not | cmp;
// cmp := operand [ (=|<>|!=|<|>|<=|>=) operand | [NOT] LIKE operand | IS [NOT] NULL ];
// operand := -operand | number | 'text' | NULL | TRUE | FALSE | field | [field] | FUNC(args) | (or)

class Parser {
public:
    Parser(const QString& text, const DatasetPrivate* d)
        : text_(text),
          lex_(text,
               d->numberLocale.decimalPoint().isEmpty() ? QChar(u'.') : d->numberLocale.decimalPoint().at(0)),
          d_(d)
    {
        advanceTo(0);
    }

    std::unique_ptr<FilterNode> parseAll()
    {
        auto root = parseOr();
        if (tok_.kind != Tok::End)
            fail(tok_.pos, tok_.kind == Tok::RParen ? QStringLiteral("sobra un paréntesis de cierre")
                                                    : QStringLiteral("se esperaba el final de la expresión"));
        if (root->type != Type::Bool && root->type != Type::Any)
            fail(0, QStringLiteral("la expresión no es una condición"));
        return root;
    }

private:
    void advanceTo(int pos) { tok_ = lex_.lex(pos, argDepth_ == 0); }
    void advance() { advanceTo(tok_.end); }

    // A chain of ORs (or ANDs) becomes one node with a child per term, not a nest of pairs: a long
    // list of alternatives written by code must not cost a stack frame per term when evaluated or freed.
    std::unique_ptr<FilterNode> parseOr()
    {
        const DepthGuard guard(this);
        auto left = parseAnd();
        std::unique_ptr<FilterNode> chain;
        while (keyword(tok_, "OR")) {
            const int pos = tok_.pos;
            advance();
            auto right = parseAnd();
            requireCondition(chain ? *chain : *left, pos);
            requireCondition(*right, pos);
            if (!chain) {
                chain = makeNode(Op::Or, Type::Bool);
                chain->kids.push_back(std::move(left));
            }
            chain->kids.push_back(std::move(right));
        }
        return chain ? std::move(chain) : std::move(left);
    }

    std::unique_ptr<FilterNode> parseAnd()
    {
        auto left = parseNot();
        std::unique_ptr<FilterNode> chain;
        while (keyword(tok_, "AND")) {
            const int pos = tok_.pos;
            advance();
            auto right = parseNot();
            requireCondition(chain ? *chain : *left, pos);
            requireCondition(*right, pos);
            if (!chain) {
                chain = makeNode(Op::And, Type::Bool);
                chain->kids.push_back(std::move(left));
            }
            chain->kids.push_back(std::move(right));
        }
        return chain ? std::move(chain) : std::move(left);
    }

    // Nesting (parentheses, NOT, signs, function calls) is limited, so that a pathological text ends
    // in a clear error instead of exhausting the stack of the parser or of the evaluation.
    static constexpr int kMaxDepth = 256;
    struct DepthGuard {
        explicit DepthGuard(Parser* p) : p_(p)
        {
            if (++p_->depth_ > kMaxDepth)
                fail(p_->tok_.pos, QStringLiteral("la expresión tiene demasiados niveles anidados"));
        }
        ~DepthGuard() { --p_->depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        Parser* p_;
    };

    std::unique_ptr<FilterNode> parseNot()
    {
        if (keyword(tok_, "NOT")) {
            const DepthGuard guard(this);
            const int pos = tok_.pos;
            advance();
            auto inner = parseNot();
            requireCondition(*inner, pos);
            auto n = makeNode(Op::Not, Type::Bool);
            n->kids.push_back(std::move(inner));
            return n;
        }
        return parseComparison();
    }

    static void requireCondition(const FilterNode& n, int pos)
    {
        if (n.type != Type::Bool && n.type != Type::Any)
            fail(pos, QStringLiteral("AND, OR y NOT necesitan condiciones"));
    }

    std::unique_ptr<FilterNode> parseComparison()
    {
        auto left = parseOperand();
        if (tok_.kind == Tok::Op) {
            const Token opTok = tok_;
            advance();
            auto right = parseOperand();
            auto n = makeNode(Op::Cmp, Type::Bool);
            const QString& o = opTok.text;
            n->cmp = o == u"=" || o == u"=="    ? Cmp::Eq
                     : o == u"<>" || o == u"!=" ? Cmp::Ne
                     : o == u"<"                ? Cmp::Lt
                     : o == u">"                ? Cmp::Gt
                     : o == u"<="               ? Cmp::Le
                     : o == u">="
                         ? Cmp::Ge
                         : (fail(opTok.pos, QStringLiteral("operador no válido \"%1\"").arg(o)), Cmp::Eq);
            coerceLiteral(*left, *right);
            coerceLiteral(*right, *left);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            return n;
        }
        bool negate = false;
        if (keyword(tok_, "NOT")) {
            const Token save = tok_;
            advance();
            if (!keyword(tok_, "LIKE"))
                fail(tok_.pos, QStringLiteral("se esperaba LIKE después de NOT"));
            negate = true;
            (void)save;
        }
        if (keyword(tok_, "LIKE")) {
            advance();
            auto pattern = parseOperand();
            auto n = makeNode(Op::Like, Type::Bool);
            n->negate = negate;
            if (pattern->op == Op::Const && pattern->constant.kind == Val::Text)
                compileLike(*n, pattern->constText);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(pattern));
            return n;
        }
        if (keyword(tok_, "IS")) {
            advance();
            auto n = makeNode(Op::IsNull, Type::Bool);
            if (keyword(tok_, "NOT")) {
                n->negate = true;
                advance();
            }
            if (!keyword(tok_, "NULL"))
                fail(tok_.pos, QStringLiteral("se esperaba NULL después de IS"));
            advance();
            n->kids.push_back(std::move(left));
            return n;
        }
        return left;
    }

    // A text literal compared with a number, date or boolean operand is read as that kind at once, so
    // a wrong literal is reported with its position instead of silently matching nothing.
    void coerceLiteral(FilterNode& literal, const FilterNode& other)
    {
        if (literal.op != Op::Const || literal.constant.kind != Val::Text)
            return;
        const QString text = QString::fromStdString(literal.constText);
        switch (other.type) {
        case Type::Number: {
            bool ok = false;
            const double v = textToFloat(text, d_->numberLocale, &ok);
            if (!ok)
                fail(literalPos_.value(&literal), QStringLiteral("\"%1\" no es un número").arg(text));
            literal.constant = Val{};
            literal.constant.kind = Val::Real;
            literal.constant.r = v;
            literal.type = Type::Number;
            break;
        }
        case Type::Stamp: {
            const QString t = text.trimmed();
            QDateTime dt;
            for (const QString& f : {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy-MM-dd"),
                                     QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy")}) {
                if (const QDate dd = QDate::fromString(t, f); dd.isValid()) {
                    dt = QDateTime(dd, QTime(0, 0));
                    break;
                }
                if (const QDateTime full = QDateTime::fromString(t, f + QStringLiteral(" HH:mm:ss"));
                    full.isValid()) {
                    dt = full;
                    break;
                }
            }
            qint64 packed = 0;
            if (dt.isValid()) {
                packed = dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
            } else if (const QTime tm = QTime::fromString(t, QStringLiteral("H:mm:ss")); tm.isValid()) {
                packed = tm.msecsSinceStartOfDay();
            } else if (const QTime tm2 = QTime::fromString(t, QStringLiteral("H:mm")); tm2.isValid()) {
                packed = tm2.msecsSinceStartOfDay();
            } else {
                fail(literalPos_.value(&literal), QStringLiteral("\"%1\" no es una fecha válida").arg(text));
            }
            literal.constant = Val{};
            literal.constant.kind = Val::Stamp;
            literal.constant.i = packed;
            literal.type = Type::Stamp;
            break;
        }
        default: break;
        }
    }

    std::unique_ptr<FilterNode> parseOperand()
    {
        const DepthGuard guard(this);
        const Token t = tok_;
        switch (t.kind) {
        case Tok::Minus: {
            advance();
            auto inner = parseOperand();
            if (inner->op == Op::Const && inner->constant.kind == Val::Int) {
                inner->constant.i = -inner->constant.i;
                return inner;
            }
            if (inner->op == Op::Const && inner->constant.kind == Val::Real) {
                inner->constant.r = -inner->constant.r;
                return inner;
            }
            if (inner->type != Type::Number && inner->type != Type::Any)
                fail(t.pos, QStringLiteral("el signo menos necesita un número"));
            auto n = makeNode(Op::Neg, Type::Number);
            n->kids.push_back(std::move(inner));
            return n;
        }
        case Tok::Number: {
            advance();
            if (t.date) {
                auto n = makeNode(Op::Const, Type::Stamp);
                n->constant.kind = Val::Stamp;
                n->constant.i = t.integer;
                return n;
            }
            auto n = makeNode(Op::Const, Type::Number);
            if (t.integral) {
                n->constant.kind = Val::Int;
                n->constant.i = t.integer;
            } else {
                n->constant.kind = Val::Real;
                n->constant.r = t.number;
            }
            return n;
        }
        case Tok::String: {
            advance();
            auto n = makeNode(Op::Const, Type::Text);
            n->constText = t.text.toStdString();
            n->constant.kind = Val::Text;
            literalPos_.insert(n.get(), t.pos);
            return n;
        }
        case Tok::LParen: {
            advance();
            auto inner = parseOr();
            if (tok_.kind != Tok::RParen)
                fail(tok_.pos, QStringLiteral("falta el paréntesis de cierre"));
            advance();
            return inner;
        }
        case Tok::Bracketed: {
            advance();
            return fieldNode(t);
        }
        case Tok::Ident: {
            if (keyword(t, "NULL")) {
                advance();
                return makeNode(Op::Const, Type::Any);
            }
            if (keyword(t, "TRUE") || keyword(t, "FALSE")) {
                advance();
                auto n = makeNode(Op::Const, Type::Bool);
                n->constant.kind = Val::Bool;
                n->constant.b = keyword(t, "TRUE");
                return n;
            }
            if (isReserved(t))
                fail(t.pos, QStringLiteral("se esperaba un valor o un campo y aparece \"%1\"").arg(t.text));
            const Token next = lex_.lex(t.end, argDepth_ == 0);
            if (next.kind == Tok::LParen)
                return parseFunction(t);
            advance();
            return fieldNode(t);
        }
        case Tok::End: fail(t.pos, QStringLiteral("la expresión termina antes de tiempo"));
        case Tok::RParen: fail(t.pos, QStringLiteral("se esperaba un valor o un campo y aparece \")\""));
        default: fail(t.pos, QStringLiteral("se esperaba un valor o un campo"));
        }
    }

    std::unique_ptr<FilterNode> fieldNode(const Token& t)
    {
        const Field* f = d_->q->findField(t.text);
        if (!f)
            fail(t.pos, QStringLiteral("el campo \"%1\" no existe").arg(t.text));
        auto n = makeNode(Op::FieldRef, typeOfField(f));
        n->field = f;
        return n;
    }

    std::unique_ptr<FilterNode> parseFunction(const Token& name)
    {
        const QString upper = name.text.toUpper();
        Op op;
        int minArgs = 1, maxArgs = 1;
        if (upper == u"UPPER")
            op = Op::Upper;
        else if (upper == u"LOWER")
            op = Op::Lower;
        else if (upper == u"TRIM")
            op = Op::Trim;
        else if (upper == u"SUBSTRING") {
            op = Op::Substring;
            minArgs = 2;
            maxArgs = 3;
        } else {
            fail(name.pos, QStringLiteral("la función \"%1\" no existe").arg(name.text));
        }
        auto n = makeNode(op, Type::Text);
        ++argDepth_;
        advanceTo(name.end); // at "("
        advance();
        if (tok_.kind == Tok::RParen)
            fail(tok_.pos, QStringLiteral("faltan los argumentos de %1").arg(upper));
        for (;;) {
            n->kids.push_back(parseOr());
            if (tok_.kind == Tok::Comma) {
                advance();
                continue;
            }
            if (tok_.kind != Tok::RParen)
                fail(tok_.pos, QStringLiteral("falta el paréntesis de cierre de %1").arg(upper));
            break;
        }
        if (int(n->kids.size()) < minArgs || int(n->kids.size()) > maxArgs)
            fail(name.pos, QStringLiteral("número de argumentos incorrecto para %1").arg(upper));
        --argDepth_;
        advance();
        return n;
    }

    const QString& text_;
    Lexer lex_;
    const DatasetPrivate* d_;
    Token tok_;
    int argDepth_ = 0;
    int depth_ = 0;
    QHash<const FilterNode*, int> literalPos_;
};

// ---------------------------------------------------------------------------------------------------
// Evaluation

// Position of the UTF-8 character that starts `count` characters after `pos` (clamped at the end).
std::size_t skipChars(std::string_view s, std::size_t pos, std::size_t count)
{
    while (count > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            ++pos;
        --count;
    }
    return pos;
}

// How LIKE compares the bytes of a text with those of the pattern. `Exact` compares them as they are.
// `Folded` compares a text as if it had been passed through a byte map first (the ASCII upper or lower
// case of UPPER and LOWER), without writing the mapped copy; it is only used on ASCII texts, whose
// characters are single bytes that the map keeps ASCII, so '_' and the character counts come out the
// same as on the mapped copy.
struct Exact {
    static bool same(char t, char p) { return t == p; }
    static std::size_t find(std::string_view hay, std::string_view seg, std::size_t pos)
    {
        return hay.find(seg, pos);
    }
};

struct Folded {
    const unsigned char* map;
    bool same(char t, char p) const
    {
        return map[static_cast<unsigned char>(t)] == static_cast<unsigned char>(p);
    }
    std::size_t find(std::string_view hay, std::string_view seg, std::size_t pos) const
    {
        if (seg.empty())
            return pos <= hay.size() ? pos : std::string_view::npos;
        if (hay.size() < seg.size())
            return std::string_view::npos;
        const unsigned char first = static_cast<unsigned char>(seg[0]);
        const std::size_t lastStart = hay.size() - seg.size();
        for (std::size_t k = pos; k <= lastStart; ++k) {
            if (map[static_cast<unsigned char>(hay[k])] != first)
                continue;
            std::size_t j = 1;
            while (j < seg.size() && same(hay[k + j], seg[j]))
                ++j;
            if (j == seg.size())
                return k;
        }
        return std::string_view::npos;
    }
};

// Byte maps of UPPER and LOWER on ASCII texts.
struct CaseMaps {
    unsigned char upper[256];
    unsigned char lower[256];
    CaseMaps()
    {
        for (int c = 0; c < 256; ++c) {
            upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
};
const CaseMaps kCaseMaps;

// Matches a pattern segment (with '_' = any one character) at `pos`; returns the end or npos.
template <class Bytes>
std::size_t matchSegmentAt(std::string_view text, std::size_t pos, std::string_view seg, const Bytes& bytes)
{
    std::size_t t = pos;
    for (std::size_t i = 0; i < seg.size();) {
        if (t >= text.size())
            return std::string_view::npos;
        if (seg[i] == '_') {
            t = skipChars(text, t, 1);
            ++i;
            continue;
        }
        if (!bytes.same(text[t], seg[i]))
            return std::string_view::npos;
        ++t;
        ++i;
    }
    return t;
}

bool hasWildcard(std::string_view seg)
{
    return seg.find('_') != std::string_view::npos;
}

// LIKE: '%' any run of characters, '_' exactly one character; letter case matters.
template <class Bytes = Exact>
bool likeMatch(std::string_view text, const FilterNode& n, const Bytes& bytes = Bytes{})
{
    const auto& segs = n.segments;
    std::size_t pos = 0;
    std::size_t first = 0, last = segs.size();
    if (segs.size() == 1 && segs[0].empty())
        return n.anchoredStart && n.anchoredEnd ? text.empty() : true;
    if (n.anchoredStart) {
        const std::size_t e = matchSegmentAt(text, 0, segs[0], bytes);
        if (e == std::string_view::npos)
            return false;
        if (segs.size() == 1 && n.anchoredEnd)
            return e == text.size();
        pos = e;
        first = 1;
    }
    std::size_t endLimit = text.size();
    if (n.anchoredEnd && last > first) {
        const std::string_view seg = segs[last - 1];
        // The last segment must end exactly at the end: find its start by its length in characters.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < seg.size(); ++i)
            if ((static_cast<unsigned char>(seg[i]) & 0xC0) != 0x80)
                ++chars;
        std::size_t start = text.size();
        while (chars > 0) {
            if (start <= pos)
                return false;
            --start;
            while (start > pos && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
                --start;
            --chars;
        }
        if (start < pos || matchSegmentAt(text, start, seg, bytes) != text.size())
            return false;
        endLimit = start;
        --last;
    }
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view seg = segs[i];
        const std::string_view hay = text.substr(0, endLimit);
        if (!hasWildcard(seg)) {
            const std::size_t at = bytes.find(hay, seg, pos);
            if (at == std::string_view::npos)
                return false;
            pos = at + seg.size();
            continue;
        }
        std::size_t found = std::string_view::npos;
        for (std::size_t p = pos; p < hay.size(); p = skipChars(hay, p, 1)) {
            const std::size_t e = matchSegmentAt(hay, p, seg, bytes);
            if (e != std::string_view::npos && e <= endLimit) {
                found = e;
                break;
            }
        }
        if (found == std::string_view::npos)
            return false;
        pos = found;
    }
    return true;
}

// Whether a text is plain ASCII, a word at a time.
bool asciiBytes(std::string_view s)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        any |= w;
    }
    for (; i < s.size(); ++i)
        any |= static_cast<unsigned char>(s[i]);
    return (any & 0x8080808080808080ull) == 0;
}

#if defined(__SSE2__)
// "Contains" under UPPER or LOWER ('%lit%', the literal without wildcards) on ASCII texts, sixteen
// bytes at a time: the text is put in the chosen case in registers, and each byte of the literal
// narrows the set of positions where it can start (a bit per position). Texts are read in whole 16-byte
// words while those end inside the column's buffer (the bytes past a text belong to other texts and
// are masked out); a text near the end of the buffer is copied out first.
class CaseContains {
public:
    // Texts up to this length are searched here; longer ones by the general byte-map matcher.
    static constexpr std::size_t kMaxText = 64;

    CaseContains(std::string_view literal, bool upper)
        : upper_(upper), literal_(literal), from_(_mm_set1_epi8(upper ? 'a' - 1 : 'A' - 1)),
          past_(_mm_set1_epi8(upper ? 'z' + 1 : 'Z' + 1))
    {
        for (unsigned char c : literal)
            if (c >= 0x80)
                impossible_ = true; // no ASCII text holds it
    }

    // 1 or 0; -1 when the text is not plain ASCII or too long for this search. `bufferEnd` is the end of
    // the buffer that holds the text.
    int find(std::string_view text, const char* bufferEnd) const
    {
        const std::size_t n = text.size(), m = literal_.size();
        if (n == 0)
            return 0;
        if (n > kMaxText)
            return -1;
        const std::size_t words = (n + 15) / 16;
        const char* src = text.data();
        alignas(16) char local[kMaxText];
        if (std::size_t(bufferEnd - src) < words * 16) {
            std::memset(local, 0, sizeof local);
            std::memcpy(local, src, n);
            src = local;
        }
        const __m128i caseBit = _mm_set1_epi8(0x20);
        __m128i folded[kMaxText / 16];
        std::uint64_t high = 0; // bytes from 0x80 up
        for (std::size_t w = 0; w < words; ++w) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * w));
            high |= std::uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * w);
            // Signed comparisons: bytes from 0x80 up are negative and never letters.
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, from_), _mm_cmplt_epi8(v, past_));
            const __m128i change = _mm_and_si128(letters, caseBit);
            folded[w] = upper_ ? _mm_sub_epi8(v, change) : _mm_add_epi8(v, change);
        }
        const std::uint64_t inText = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
        if (high & inText)
            return -1;
        if (m > n || impossible_)
            return 0;
        std::uint64_t starts = inText >> (m - 1); // the positions where the literal fits
        for (std::size_t j = 0; j < m; ++j) {
            const __m128i want = _mm_set1_epi8(literal_[j]);
            std::uint64_t at = 0;
            for (std::size_t w = 0; w < words; ++w)
                at |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(folded[w], want)))) << (16 * w);
            starts &= at >> j;
            // Looking for an early end only now and then: the test costs more than it saves on short
            // literals, whose every byte is looked at anyway.
            if ((j & 3) == 3 && !starts)
                break;
        }
        return starts != 0;
    }

private:
    bool upper_;
    bool impossible_ = false;
    std::string literal_;
    __m128i from_, past_;
};
#endif

class Evaluator {
public:
    explicit Evaluator(const DatasetPrivate* d) : d_(d) {}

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
        return {};
    }

private:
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
        return v.kind == Val::Null ? v : boolean(!truth(v));
    }

    // Three-valued: one decisive term (false for AND, true for OR) settles it; otherwise an unknown term
    // (null) makes the whole unknown.
    Val evalAndOr(const FilterNode& n, std::uint32_t id) const
    {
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
        if (a.kind == Val::Null)
            return {};
        const Val b = eval(*n.kids[1], id);
        if (b.kind == Val::Null)
            return {};
        if (a.kind == Val::Text && b.kind == Val::Text && (n.cmp == Cmp::Eq || n.cmp == Cmp::Ne))
            return boolean((a.s == b.s) == (n.cmp == Cmp::Eq)); // equal means identical
        int c = 0;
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
        const std::string_view text = asText(a, n.scratch);
        bool m;
        if (n.likeCompiled) {
            m = likeMatch(text, n);
        } else {
            const Val p = eval(*n.kids[1], id);
            if (p.kind == Val::Null)
                return {};
            std::string patternScratch;
            FilterNode tmp;
            const std::string pattern(asText(p, patternScratch));
            compileLike(tmp, pattern);
            m = likeMatch(text, tmp);
        }
        return boolean(n.negate ? !m : m);
    }

    Val evalIsNull(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        const bool null = a.kind == Val::Null;
        return boolean(n.negate ? !null : null);
    }

    Val evalNeg(const FilterNode& n, std::uint32_t id) const
    {
        Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Int && a.i == std::numeric_limits<qint64>::min()) {
            a.kind = Val::Real; // its opposite does not fit in 64 bits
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
        if (asciiOnly(s)) {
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
        return text(out);
    }

    Val evalTrim(const FilterNode& n, std::uint32_t id) const
    {
        const Val a = eval(*n.kids[0], id);
        if (a.kind == Val::Null)
            return a;
        std::string_view s = asText(a, n.scratch);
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
        if (a.kind == Val::Null || st.kind == Val::Null)
            return {};
        qint64 from = 0, len = -1;
        if (!integer(st, &from))
            return {};
        if (n.kids.size() > 2) {
            const Val l = eval(*n.kids[2], id);
            if (l.kind == Val::Null || !integer(l, &len))
                return {};
            if (len < 0)
                len = 0;
        }
        const std::string_view s = asText(a, n.scratch);
        // Positions count characters from 1; a start before 1 eats into the length, as in SQL.
        // (Bounds far past any text are brought in first, so the arithmetic cannot overflow.)
        constexpr qint64 kFar = qint64(1) << 62;
        from = std::clamp(from, -kFar, kFar);
        len = std::min(len, kFar);
        if (from < 1) {
            if (len >= 0)
                len = std::max<qint64>(0, len + from - 1);
            from = 1;
        }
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
        return false;
    }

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
        default: return false;
        }
    }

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
        if (c.storage == Storage::None || c.isNull(id))
            return v;
        switch (c.storage) {
        case Storage::Int:
            switch (f->dataType()) {
            case ftBoolean: v.kind = Val::Bool, v.b = c.ints[id] != 0; break;
            case ftDate: v.kind = Val::Stamp, v.i = c.ints[id] * kMsPerDay; break;
            case ftTime:
            case ftDateTime: v.kind = Val::Stamp, v.i = c.ints[id]; break;
            default: v.kind = Val::Int, v.i = c.ints[id]; break;
            }
            break;
        case Storage::Real: v.kind = Val::Real, v.r = c.reals[id]; break;
        case Storage::Text: v.kind = Val::Text, v.s = c.texts.get(id); break;
        case Storage::None: break;
        }
        return v;
    }

    const DatasetPrivate* d_;
};

} // namespace

// A LIKE with a constant pattern on a stored field, as it is or in UPPER or LOWER, matched on the stored
// bytes. It answers for the records whose value it can read as the general evaluation would: those of
// a field stored as text, and under UPPER or LOWER only ASCII texts (Qt works out the case of others).
struct FilterExpression::DirectLike {
    DirectLike(const FilterNode& like, const Field* field, const unsigned char* map)
        : like(like), field(field), map(map)
    {
#if defined(__SSE2__)
        const auto& segs = like.segments;
        if (map && !like.anchoredStart && !like.anchoredEnd && segs.size() == 1 && !segs[0].empty() &&
            !hasWildcard(segs[0]))
            contains.emplace(segs[0], map == kCaseMaps.upper);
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
        if (!map) {
            m = likeMatch(s, like);
        } else {
#if defined(__SSE2__)
            int found = contains ? contains->find(s, c.texts.bufferEnd()) : -1;
#else
            int found = -1;
#endif
            if (found < 0) {
                if (!asciiBytes(s))
                    return -1;
                found = likeMatch(s, like, Folded{map});
            }
            m = found != 0;
        }
        return like.negate != m;
    }

    const FilterNode& like;
    const Field* field;
    const unsigned char* map; // the case map, or null for the field as it is
#if defined(__SSE2__)
    std::optional<CaseContains> contains;
#endif
};

FilterExpression::FilterExpression(const QString& text, const DatasetPrivate* dataset)
    : text_(text), dataset_(dataset)
{
    Parser parser(text_, dataset_);
    root_ = parser.parseAll();
    const std::function<void(const FilterNode&)> collect = [&](const FilterNode& n) {
        if (n.op == Op::FieldRef && DatasetPrivate::columnOf(n.field) < 0)
            storedOnly_ = false;
        if (n.op == Op::FieldRef && DatasetPrivate::columnOf(n.field) >= 0 &&
            std::find(columns_.begin(), columns_.end(), DatasetPrivate::columnOf(n.field)) == columns_.end())
            columns_.push_back(DatasetPrivate::columnOf(n.field));
        for (const auto& k : n.kids)
            collect(*k);
    };
    collect(*root_);

    if (root_->op == Op::Like && root_->likeCompiled) {
        const FilterNode* operand = root_->kids[0].get();
        const unsigned char* map = nullptr;
        if ((operand->op == Op::Upper || operand->op == Op::Lower) && operand->kids.size() == 1) {
            map = operand->op == Op::Upper ? kCaseMaps.upper : kCaseMaps.lower;
            operand = operand->kids[0].get();
        }
        if (operand->op == Op::FieldRef && operand->field->fieldKind() != fkLookup &&
            DatasetPrivate::columnOf(operand->field) >= 0)
            direct_ = std::make_unique<DirectLike>(*root_, operand->field, map);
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
    const Val v = Evaluator(dataset_).eval(*root_, recordId);
    switch (v.kind) {
    case Val::Bool: return v.b;
    case Val::Int: return v.i != 0;
    case Val::Real: return v.r != 0;
    default: return false;
    }
}

} // namespace kvo::data
