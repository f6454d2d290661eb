// Filter expressions from text to tree: the tokens, then a recursive-descent parser that types each
// node and reports a malformed text with its position.
#include "platform/data/filter_parser.h"

#include "platform/data/dataset_p.h"
#include "platform/data/number_format.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace kvo::data {

namespace {

using Val = FilterValue;
using Op = FilterOp;
using Cmp = FilterCmp;
using Type = FilterType;

// ---------------------------------------------------------------------------------------------------
// Tokens

enum class Tok : unsigned char { End, Ident, Bracketed, String, Number, LParen, RParen, Comma, Op, Minus };

// One lexed token. [pos, end) is its span in the text, and the parser resumes lexing at `end`.
struct Token {
    Tok kind = Tok::End;
    int pos = 0; // 0-based start
    // One past the token's last character.
    int end = 0;
    QString text; // identifier, string contents, operator
    double number = 0;
    // Set when the number has neither a fraction nor an exponent and fits in qint64; then
    // `integer` holds it exactly. `number` always holds the double reading.
    bool integral = false;
    qint64 integer = 0;
    bool date = false; // an unquoted date "2024/01/31": `integer` holds it in milliseconds
};

// Every parse error goes through here as a DatabaseError whose message shows a 1-based position,
// so position 0 is reported as 1.
[[noreturn]] void fail(int pos, const QString& what)
{
    throw DatabaseError(
        QStringLiteral("Error en la expresión de filtro en la posición %1: %2").arg(pos + 1).arg(what));
}

// Unicode letters count, so accented names are identifiers; digits are allowed only after the
// first character.
bool identStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Keeps no cursor: lex() takes a start position and returns the next token without consuming it,
// so the parser can peek ahead and re-lex from any position. It refers to the text, which must
// outlive it.
class Lexer {
public:
    Lexer(const QString& text, QChar localeDecimal) : s_(text), n_(int(text.size())), decimal_(localeDecimal)
    {
    }

    // `commaIsDecimal`: whether the locale's decimal comma may continue a number here (not inside a
    // function's argument list, where the comma separates arguments).
    Token lex(int pos, bool commaIsDecimal) const
    {
        while (pos < n_ && s_[pos].isSpace())
            ++pos;
        const QChar c = pos < n_ ? s_[pos] : QChar();
        if (pos >= n_)
            return single(Tok::End, pos, 0);
        if (c == u'(' || c == u')' || c == u',')
            return single(c == u'(' ? Tok::LParen : c == u')' ? Tok::RParen : Tok::Comma, pos, 1);
        // A minus is always a token of its own. '-5' is Minus then Number 5, folded later by the
        // parser's negated().
        if (c == u'-')
            return single(Tok::Minus, pos, 1);
        // '!' is accepted only as part of '!='; lexOperator rejects it alone.
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!')
            return lexOperator(pos);
        if (c == u'\'')
            return lexString(pos);
        if (c == u'[')
            return lexBracketed(pos);
        // A number may start with its decimal mark, as in '.5', or ',5' with a comma locale
        // outside function arguments.
        if (c.isDigit() || (isDecimal(pos, commaIsDecimal) && pos + 1 < n_ && s_[pos + 1].isDigit()))
            return lexNumber(pos, commaIsDecimal);
        if (identStart(c))
            return lexIdent(pos);
        fail(pos, QStringLiteral("carácter no válido \"%1\"").arg(c));
    }

private:
    static Token single(Tok kind, int pos, int length)
    {
        Token t;
        t.kind = kind;
        t.pos = pos;
        t.end = pos + length;
        return t;
    }

    // A '.' always, or the locale's decimal mark where it cannot be an argument separator.
    bool isDecimal(int i, bool commaIsDecimal) const
    {
        // With a comma-decimal locale, '1,5' is one number at top level, but inside a function's
        // arguments the comma separates them. A locale mark other than a comma counts everywhere.
        return s_[i] == u'.' || (s_[i] == decimal_ && (commaIsDecimal || decimal_ != u','));
    }

    Token lexOperator(int pos) const
    {
        const QChar c = s_[pos];
        int e = pos + 1;
        // Two-character operators are any of = < > ! followed by '=', or '<>'. So '==', '<=',
        // '>=', '!=' and '<>' each lex as one token.
        if (e < n_ && (s_[e] == u'=' || (c == u'<' && s_[e] == u'>')))
            ++e;
        Token t = single(Tok::Op, pos, e - pos);
        t.text = s_.mid(pos, e - pos);
        if (t.text == u"!")
            fail(pos, QStringLiteral("carácter no válido \"!\""));
        return t;
    }

    // 'text', with '' for a quote inside.
    Token lexString(int pos) const
    {
        // For example, 'it''s' yields the text it's.
        QString value;
        int i = pos + 1;
        for (;;) {
            // An unterminated text is reported at its opening quote.
            if (i >= n_)
                fail(pos, QStringLiteral("falta la comilla de cierre del texto"));
            if (s_[i] == u'\'') {
                if (i + 1 < n_ && s_[i + 1] == u'\'') {
                    value += u'\'';
                    i += 2;
                    continue;
                }
                break;
            }
            value += s_[i++];
        }
        // The span includes both quotes.
        Token t = single(Tok::String, pos, i + 1 - pos);
        t.text = value;
        return t;
    }

    // [field name], which may hold spaces.
    Token lexBracketed(int pos) const
    {
        // The first ']' closes the name, so a bracketed name cannot contain ']'. '[ Nombre ]'
        // reads as Nombre after trimming.
        const int close = int(s_.indexOf(u']', pos + 1));
        if (close < 0)
            fail(pos, QStringLiteral("falta el corchete de cierre del nombre de campo"));
        Token t = single(Tok::Bracketed, pos, close + 1 - pos);
        t.text = s_.mid(pos + 1, close - pos - 1).trimmed();
        if (t.text.isEmpty())
            fail(pos, QStringLiteral("nombre de campo vacío"));
        return t;
    }

    Token lexIdent(int pos) const
    {
        int i = pos + 1;
        while (i < n_ && identPart(s_[i]))
            ++i;
        Token t = single(Tok::Ident, pos, i - pos);
        t.text = s_.mid(pos, i - pos);
        return t;
    }

    // The search dialog writes dates unquoted, year first: FECHA = 2024/01/31. `digitsEnd` is where the
    // year's digits end, at the first '/'.
    Token lexDate(int pos, int digitsEnd) const
    {
        // Takes the run of digits and slashes and parses it as yyyy/M/d, so 2024/1/31 and
        // 2024/01/31 both parse. The value is the Julian day times kMsPerDay, the scale the
        // evaluator uses for stored dates.
        int e = digitsEnd + 1;
        while (e < n_ && (s_[e].isDigit() || s_[e] == u'/'))
            ++e;
        const QDate d = QDate::fromString(s_.mid(pos, e - pos), QStringLiteral("yyyy/M/d"));
        // An impossible date such as 2024/02/30 fails, as does a date followed directly by a
        // letter or underscore.
        if (!d.isValid() || (e < n_ && identPart(s_[e])))
            fail(pos, QStringLiteral("fecha mal formada \"%1\"").arg(s_.mid(pos, e - pos)));
        Token t = single(Tok::Number, pos, e - pos);
        t.date = true;
        t.integer = d.toJulianDay() * kMsPerDay;
        return t;
    }

    int skipDigits(int i) const
    {
        while (i < n_ && s_[i].isDigit())
            ++i;
        return i;
    }

    // An exponent ("e5", "E-3") at `i`: where it ends, or `i` when there is none.
    int skipExponent(int i) const
    {
        if (i >= n_ || (s_[i] != u'e' && s_[i] != u'E'))
            return i;
        int j = i + 1;
        if (j < n_ && (s_[j] == u'+' || s_[j] == u'-'))
            ++j;
        // An 'e' without digits after its optional sign is not an exponent. lexNumber then rejects
        // it as a letter after a number, as in '2e'.
        return j < n_ && s_[j].isDigit() ? skipDigits(j) : i;
    }

    Token lexNumber(int pos, bool commaIsDecimal) const
    {
        int i = skipDigits(pos);
        // Digits directly followed by '/' make a date.
        if (i < n_ && s_[i] == u'/' && s_[pos] != u'.' && s_[pos] != decimal_)
            return lexDate(pos, i);
        bool fraction = false;
        if (i + 1 < n_ && isDecimal(i, commaIsDecimal) && s_[i + 1].isDigit()) {
            fraction = true;
            i = skipDigits(i + 1);
        } else if (i < n_ && s_[i] == u'.' && !(i + 1 < n_ && s_[i + 1].isDigit())) {
            ++i; // "2." is 2
        }
        const int mantissaEnd = i;
        i = skipExponent(i);
        const bool exponent = i != mantissaEnd;
        // A letter right after a number, as in '12abc', is an error rather than a number followed
        // by a field name.
        if (i < n_ && identStart(s_[i]))
            fail(i, QStringLiteral("número mal formado"));
        QString digits = s_.mid(pos, i - pos);
        digits.replace(decimal_, u'.');
        Token t = single(Tok::Number, pos, i - pos);
        bool ok = false;
        // An integer is kept exact when it fits in qint64. Otherwise, for example with 20 digits,
        // toLongLong fails and the token stays a double.
        if (!fraction && !exponent) {
            t.integer = digits.toLongLong(&ok);
            t.integral = ok;
        }
        t.number = digits.toDouble(&ok);
        if (!ok)
            fail(pos, QStringLiteral("número mal formado"));
        return t;
    }

    const QString& s_;
    int n_;
    QChar decimal_;
};

bool keyword(const Token& t, const char* word)
{
    // Only identifiers match, so a bracketed [AND] is a field name, and the comparison ignores
    // letter case.
    return t.kind == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isReserved(const Token& t)
{
    // These words cannot be used as field names without brackets.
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
    // Maps data types onto the parser's coarse types; every other type, large objects included,
    // counts as Text.
    const FieldType t = f->dataType();
    if (t == ftBoolean)
        return Type::Bool;
    if (isNumericType(t))
        return Type::Number;
    if (t == ftDate || t == ftTime || t == ftDateTime)
        return Type::Stamp;
    return Type::Text;
}

// ---------------------------------------------------------------------------------------------------
// Parser: or := and {OR and}; and := not {AND not}; not := NOT not | cmp;
// cmp := operand [ (=|<>|!=|<|>|<=|>=) operand | [NOT] LIKE operand | IS [NOT] NULL ];
// operand := -operand | number | 'text' | NULL | TRUE | FALSE | field | [field] | FUNC(args) | (or)

class Parser {
public:
    // The lexer uses the first character of the locale's decimal point, or '.' when the locale
    // gives none. The first token is lexed at once, so tok_ always holds the current token.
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
        // Any token left after the OR chain is an error, with its own message for a stray ')'.
        if (tok_.kind != Tok::End)
            fail(tok_.pos, tok_.kind == Tok::RParen ? QStringLiteral("sobra un paréntesis de cierre")
                                                    : QStringLiteral("se esperaba el final de la expresión"));
        // The root must be a condition: a comparison, a boolean field, TRUE, FALSE or NULL passes,
        // while a bare text field such as NOMBRE does not.
        if (root->type != Type::Bool && root->type != Type::Any)
            fail(0, QStringLiteral("la expresión no es una condición"));
        return root;
    }

private:
    // The decimal comma is allowed only outside function arguments, that is, when argDepth_ is 0.
    void advanceTo(int pos) { tok_ = lex_.lex(pos, argDepth_ == 0); }
    void advance() { advanceTo(tok_.end); }

    std::unique_ptr<FilterNode> parseOr()
    {
        // Parentheses and function arguments re-enter parseOr, so each of them counts one nesting
        // level here.
        const DepthGuard guard(this);
        return parseChain(Op::Or, "OR", &Parser::parseAnd);
    }

    std::unique_ptr<FilterNode> parseAnd() { return parseChain(Op::And, "AND", &Parser::parseNot); }

    // A chain of ORs (or ANDs) becomes one node with a child per term, not a nest of pairs: a long
    // list of alternatives written by code must not cost a stack frame per term when evaluated or freed.
    std::unique_ptr<FilterNode> parseChain(Op op, const char* word,
                                           std::unique_ptr<FilterNode> (Parser::*term)())
    {
        auto left = (this->*term)();
        std::unique_ptr<FilterNode> chain;
        while (keyword(tok_, word)) {
            const int pos = tok_.pos;
            advance();
            auto right = (this->*term)();
            // The chain built so far, or else the first term, and then the new term must each be
            // Bool or Any. For example, 'A = 1 AND NOMBRE' fails at the AND's position.
            requireCondition(chain ? *chain : *left, pos);
            requireCondition(*right, pos);
            if (!chain) {
                chain = makeNode(op, Type::Bool);
                chain->kids.push_back(std::move(left));
            }
            chain->kids.push_back(std::move(right));
        }
        // A single term is returned as it is, with no wrapping node.
        return chain ? std::move(chain) : std::move(left);
    }

    // Nesting (parentheses, NOT, signs, function calls) is limited, so that a pathological text ends
    // in a clear error instead of exhausting the stack of the parser or of the evaluation.
    static constexpr int kMaxDepth = 256;
    // Raises depth_ on entry and lowers it when the scope ends; entering past kMaxDepth fails at
    // the current token.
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
        // NOT NOT x nests, and each NOT counts toward the depth limit.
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

    static Cmp comparisonOf(const Token& op)
    {
        const QString& o = op.text;
        if (o == u"=" || o == u"==")
            return Cmp::Eq;
        if (o == u"<>" || o == u"!=")
            return Cmp::Ne;
        if (o == u"<")
            return Cmp::Lt;
        if (o == u">")
            return Cmp::Gt;
        if (o == u"<=")
            return Cmp::Le;
        if (o == u">=")
            return Cmp::Ge;
        fail(op.pos, QStringLiteral("operador no válido \"%1\"").arg(o));
    }

    std::unique_ptr<FilterNode> parseComparison()
    {
        // At most one comparison per operand pair: 'a = b = c' ends after 'a = b', and parseAll
        // rejects the leftover '='.
        auto left = parseOperand();
        if (tok_.kind == Tok::Op) {
            const Token opTok = tok_;
            advance();
            auto right = parseOperand();
            auto n = makeNode(Op::Cmp, Type::Bool);
            n->cmp = comparisonOf(opTok);
            // Coerced both ways, so either side may be the literal. With a numeric CANTIDAD, both
            // '5' = CANTIDAD and CANTIDAD = '5' turn '5' into the Real 5.
            coerceLiteral(*left, *right);
            coerceLiteral(*right, *left);
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(right));
            return n;
        }
        bool negate = false;
        // NOT after an operand is allowed only as NOT LIKE.
        if (keyword(tok_, "NOT")) {
            advance();
            if (!keyword(tok_, "LIKE"))
                fail(tok_.pos, QStringLiteral("se esperaba LIKE después de NOT"));
            negate = true;
        }
        if (keyword(tok_, "LIKE")) {
            advance();
            auto pattern = parseOperand();
            auto n = makeNode(Op::Like, Type::Bool);
            n->negate = negate;
            // Only a text constant is compiled here. A pattern from a field or function, or a
            // number, is compiled per record by the evaluator.
            if (pattern->op == Op::Const && pattern->constant.kind == Val::Text) {
                n->likeCompiled = true;
                n->like = compileLike(pattern->constText);
            }
            n->kids.push_back(std::move(left));
            n->kids.push_back(std::move(pattern));
            return n;
        }
        if (keyword(tok_, "IS")) {
            advance();
            auto n = makeNode(Op::IsNull, Type::Bool);
            // IS NOT NULL sets negate; IS must be followed by NULL.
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
        // A bare operand; its type decides later whether it may stand as a condition.
        return left;
    }

    // A text literal compared with a number, date or boolean operand is read as that kind at once, so
    // a wrong literal is reported with its position instead of silently matching nothing.
    void coerceLiteral(FilterNode& literal, const FilterNode& other)
    {
        // Only text constants are changed; field references and other literals are left alone.
        if (literal.op != Op::Const || literal.constant.kind != Val::Text)
            return;
        const QString text = QString::fromStdString(literal.constText);
        switch (other.type) {
        case Type::Number: {
            bool ok = false;
            const double v = textToFloat(text, d_->numberLocale, &ok);
            if (!ok)
                fail(literalPos_.value(&literal), QStringLiteral("\"%1\" no es un número").arg(text));
            // The whole value is reset so nothing from the text reading remains in it.
            literal.constant = Val{};
            literal.constant.kind = Val::Real;
            literal.constant.r = v;
            literal.type = Type::Number;
            break;
        }
        case Type::Stamp: {
            const QString t = text.trimmed();
            QDateTime dt;
            // Formats are tried in order, each date-only first and then with ' HH:mm:ss'.
            // '31/01/2024' fails the first two and matches dd/MM/yyyy at midnight; '2024-01-31
            // 08:30:00' matches the second with its time.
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
                packed = packDateTime(dt);
            } else if (const QTime tm = QTime::fromString(t, QStringLiteral("H:mm:ss")); tm.isValid()) {
                // A bare time becomes milliseconds since midnight; for example, '8:30' gives
                // 8*3600000 + 30*60000 = 30600000.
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
        // Each operand, sign and parenthesised group counts one level, so '-----5' uses six.
        const DepthGuard guard(this);
        const Token t = tok_;
        switch (t.kind) {
        case Tok::Minus: advance(); return negated(parseOperand(), t.pos);
        case Tok::Number: advance(); return numberNode(t);
        case Tok::String: {
            advance();
            auto n = makeNode(Op::Const, Type::Text);
            n->constText = t.text.toStdString();
            n->constant.kind = Val::Text;
            // Remembered so that coerceLiteral can report a wrong literal at its own position.
            literalPos_.insert(n.get(), t.pos);
            return n;
        }
        case Tok::LParen: {
            advance();
            auto inner = parseOr();
            if (tok_.kind != Tok::RParen)
                fail(tok_.pos, QStringLiteral("falta el paréntesis de cierre"));
            advance();
            // The inner node is returned as it is, so parentheses leave no node in the tree.
            return inner;
        }
        case Tok::Bracketed: advance(); return fieldNode(t);
        case Tok::Ident: return parseWord(t);
        case Tok::End: fail(t.pos, QStringLiteral("la expresión termina antes de tiempo"));
        case Tok::RParen: fail(t.pos, QStringLiteral("se esperaba un valor o un campo y aparece \")\""));
        default: fail(t.pos, QStringLiteral("se esperaba un valor o un campo"));
        }
    }

    // -operand: a number literal changes its sign at once; anything else must yield a number.
    static std::unique_ptr<FilterNode> negated(std::unique_ptr<FilterNode> inner, int pos)
    {
        // A literal is negated in place, so '-5' and '-(5)' are both the Int constant -5.
        if (inner->op == Op::Const && inner->constant.kind == Val::Int) {
            inner->constant.i = -inner->constant.i;
            return inner;
        }
        if (inner->op == Op::Const && inner->constant.kind == Val::Real) {
            inner->constant.r = -inner->constant.r;
            return inner;
        }
        // A text, date or boolean operand is refused. NULL (Any) passes and evaluates to null.
        if (inner->type != Type::Number && inner->type != Type::Any)
            fail(pos, QStringLiteral("el signo menos necesita un número"));
        auto n = makeNode(Op::Neg, Type::Number);
        n->kids.push_back(std::move(inner));
        return n;
    }

    static std::unique_ptr<FilterNode> numberNode(const Token& t)
    {
        // An unquoted date becomes a Stamp constant.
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

    // NULL, TRUE, FALSE, a function call or a field name.
    std::unique_ptr<FilterNode> parseWord(const Token& t)
    {
        if (keyword(t, "NULL")) {
            advance();
            // NULL has type Any, so it fits wherever a condition or value is expected.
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
        // Peeks at the next token without consuming it. An identifier followed by '(' is a
        // function call; otherwise it is a field name, so a field named UPPER can be used without
        // brackets if no '(' follows.
        const Token next = lex_.lex(t.end, argDepth_ == 0);
        if (next.kind == Tok::LParen)
            return parseFunction(t);
        advance();
        return fieldNode(t);
    }

    std::unique_ptr<FilterNode> fieldNode(const Token& t)
    {
        const Field* f = d_->q->findField(t.text);
        // An unknown name is reported at its own position.
        if (!f)
            fail(t.pos, QStringLiteral("el campo \"%1\" no existe").arg(t.text));
        auto n = makeNode(Op::FieldRef, typeOfField(f));
        n->field = f;
        return n;
    }

    std::unique_ptr<FilterNode> parseFunction(const Token& name)
    {
        // Function names are matched regardless of letter case.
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
        // Every function yields Text, so UPPER(x) cannot stand alone as a condition but can be
        // compared or matched with LIKE; argument types are not checked.
        auto n = makeNode(op, Type::Text);
        // Raised before lexing past '(' so commas inside are separators: under a comma locale,
        // SUBSTRING(NOMBRE, 1,5) has the arguments 1 and 5.
        ++argDepth_;
        advanceTo(name.end); // at "("
        advance();
        if (tok_.kind == Tok::RParen)
            fail(tok_.pos, QStringLiteral("faltan los argumentos de %1").arg(upper));
        for (;;) {
            // Each argument is a full expression and may itself contain AND, OR or further calls.
            n->kids.push_back(parseOr());
            if (tok_.kind == Tok::Comma) {
                advance();
                continue;
            }
            if (tok_.kind != Tok::RParen)
                fail(tok_.pos, QStringLiteral("falta el paréntesis de cierre de %1").arg(upper));
            break;
        }
        // UPPER, LOWER and TRIM take exactly one argument; SUBSTRING takes two or three.
        if (int(n->kids.size()) < minArgs || int(n->kids.size()) > maxArgs)
            fail(name.pos, QStringLiteral("número de argumentos incorrecto para %1").arg(upper));
        // Lowered before lexing past ')' so the next token follows the outer context's decimal
        // rule.
        --argDepth_;
        advance();
        return n;
    }

    const QString& text_;
    Lexer lex_;
    const DatasetPrivate* d_;
    Token tok_;
    // Greater than zero while inside a function's argument list.
    int argDepth_ = 0;
    // Current nesting level, checked by DepthGuard against kMaxDepth.
    int depth_ = 0;
    // Keyed by node address, which stays the same while the node's unique_ptr is moved into the
    // tree.
    QHash<const FilterNode*, int> literalPos_;
};

} // namespace

std::unique_ptr<FilterNode> parseFilter(const QString& text, const DatasetPrivate* dataset)
{
    // A fresh parser for each text; a malformed text throws DatabaseError instead of returning.
    return Parser(text, dataset).parseAll();
}

} // namespace kvo::data
