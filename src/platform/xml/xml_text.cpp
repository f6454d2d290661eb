// Encodings through the system's iconv, which also serves libxml2 for the encodings it does not
// carry itself, so the reader and these conversions know the same names.
#include "platform/xml/xml_text.h"

#include "platform/xml/iconv_handle.h"

#include <QRegularExpression>
#include <cerrno>
#include <iconv.h>

namespace kvo::xml {

namespace {

// Adds to the handle a conversion of a whole buffer; get() and ok() come from IconvHandle.
class Iconv : public IconvHandle {
public:
    using IconvHandle::IconvHandle;

    // Converts everything; nothing on an invalid or unrepresentable sequence.
    std::optional<QByteArray> convert(const QByteArray& in)
    {
        QByteArray out;
        // The first guess is twice the input plus 16 bytes, so 10 input bytes get a 36-byte
        // buffer; E2BIG doubles it below.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.constData());
        std::size_t srcLeft = static_cast<std::size_t>(in.size());
        // done counts the output bytes written so far and is worked out again from dstLeft after
        // every call, so a resize keeps them and the next call writes after them.
        std::size_t done = 0;
        // Once all input is converted, one more call with no input lets iconv write what a
        // stateful encoding still holds, such as a shift back to its initial state.
        bool flushing = false;
        while (true) {
            // The destination pointer is taken again on every pass because resizing may move the
            // buffer.
            char* dst = out.data() + done;
            std::size_t dstLeft = static_cast<std::size_t>(out.size()) - done;
            const std::size_t r = flushing ? iconv(get(), nullptr, nullptr, &dst, &dstLeft)
                                           : iconv(get(), &src, &srcLeft, &dst, &dstLeft);
            done = static_cast<std::size_t>(out.size()) - dstLeft;
            if (r != static_cast<std::size_t>(-1)) {
                // iconv counts characters it could only approximate; those are losses too.
                if (!flushing && r > 0)
                    return std::nullopt;
                if (flushing)
                    break;
                flushing = true;
                continue;
            }
            // Output space ran out: src and srcLeft already stand past what was converted, so the
            // loop goes on from there with a larger buffer.
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // Any other error, such as EILSEQ for an invalid sequence or EINVAL for one cut off at
            // the end, gives nothing.
            return std::nullopt;
        }
        // The buffer is cut back to the bytes actually written.
        out.resize(static_cast<qsizetype>(done));
        return out;
    }
};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

bool isKnownEncoding(const QByteArray& name)
{
    // An empty name is turned down before iconv sees it.
    if (name.isEmpty())
        return false;
    // A name counts only when both directions open, since decoding and encoding each need one.
    Iconv a("UTF-8", name.constData());
    Iconv b(name.constData(), "UTF-8");
    return a.ok() && b.ok();
}

std::optional<QByteArray> decodeTextToUtf8(const QByteArray& bytes, const QByteArray& encoding)
{
    if (encoding.isEmpty())
        return std::nullopt;
    Iconv cd("UTF-8", encoding.constData());
    if (!cd.ok())
        return std::nullopt;
    std::optional<QByteArray> utf8 = cd.convert(bytes);
    // A leading byte-order mark is not text (the reader skips a second one as QString::fromUtf8 does).
    if (utf8 && utf8->startsWith("\xEF\xBB\xBF"))
        utf8->remove(0, 3);
    return utf8;
}

std::optional<QString> decodeText(const QByteArray& bytes, const QByteArray& encoding)
{
    const std::optional<QByteArray> utf8 = decodeTextToUtf8(bytes, encoding);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> encodeText(const QString& text, const QByteArray& encoding)
{
    if (encoding.isEmpty())
        return std::nullopt;
    Iconv cd(encoding.constData(), "UTF-8");
    if (!cd.ok())
        return std::nullopt;
    return cd.convert(text.toUtf8());
}

QByteArray declaredEncoding(const QString& text)
{
    // Only the first 512 characters are looked at, turned to UTF-8 so the byte version can scan
    // them.
    return declaredEncoding(text.left(512).toUtf8());
}

QByteArray declaredEncoding(const QByteArray& bytes)
{
    QByteArray head = bytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    // "<?xml" must be followed by whitespace, so "<?xml-stylesheet ...?>" is not taken for a
    // declaration.
    if (!head.startsWith("<?xml") || head.size() < 6 || !isSpace(QChar(head[5])))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    // The search stops at the declaration's "?>", so a later "encoding" in the document is never
    // read.
    head.truncate(end);
    const qsizetype at = head.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < head.size() && isSpace(QChar(head[i])))
        ++i;
    if (i >= head.size() || head[i] != '=')
        return {};
    ++i;
    while (i < head.size() && isSpace(QChar(head[i])))
        ++i;
    if (i >= head.size() || (head[i] != '"' && head[i] != '\''))
        return {};
    // Either quote is allowed and the value runs to the next one of the same kind: encoding =
    // 'latin1' gives latin1.
    const char quote = head[i++];
    const qsizetype close = head.indexOf(quote, i);
    if (close < 0)
        return {};
    return head.mid(i, close - i);
}

namespace {

// The encoding XML's rules choose for a document's bytes, and the bytes without a byte-order mark that
// the decoder would not drop itself.
QByteArray xmlEncodingOf(QByteArray& body)
{
    QByteArray encoding;
    // Byte-order marks are checked first, then the bytes of "<?" in UTF-16 without a mark, and
    // only then the declaration.
    if (body.startsWith("\xEF\xBB\xBF"))
        encoding = "UTF-8";
    else if (body.startsWith("\xFF\xFE"))
        encoding = "UTF-16LE";
    else if (body.startsWith("\xFE\xFF"))
        encoding = "UTF-16BE";
    else if (body.startsWith(QByteArray("<\0?\0", 4)))
        encoding = "UTF-16LE";
    else if (body.startsWith(QByteArray("\0<\0?", 4)))
        encoding = "UTF-16BE";
    else
        encoding = declaredEncoding(body);
    // A document that names nothing is UTF-8, as XML's rules say.
    if (encoding.isEmpty())
        encoding = "UTF-8";
    // Only a UTF-16 mark is cut off here; a UTF-8 one stays in the body for decodeTextToUtf8 to
    // remove.
    if (encoding == "UTF-16LE" && body.startsWith("\xFF\xFE"))
        body.remove(0, 2);
    else if (encoding == "UTF-16BE" && body.startsWith("\xFE\xFF"))
        body.remove(0, 2);
    return encoding;
}

} // namespace

QString decodeXmlBytes(const QByteArray& bytes)
{
    // A copy, since xmlEncodingOf may cut a mark off the bytes it is given.
    QByteArray body = bytes;
    const QByteArray encoding = xmlEncodingOf(body);
    if (auto text = decodeText(body, encoding))
        return *text;
    QString text = QString::fromUtf8(body); // invalid sequences become U+FFFD
    // A U+FEFF left at the start of the fallback text is dropped, as the exact path drops it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::optional<QString> decodeXmlBytesExactly(const QByteArray& bytes, QByteArray* encoding)
{
    QByteArray body = bytes;
    const QByteArray chosen = xmlEncodingOf(body);
    // The encoding chosen is reported even when the bytes then fail to decode in it.
    if (encoding)
        *encoding = chosen;
    return decodeText(body, chosen);
}

QByteArray encodeXmlTextForFile(const QString& text)
{
    QString crlf;
    crlf.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype n = text.size();
    // CR LF, a lone CR and a lone LF each become one CR LF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            crlf += QStringLiteral("\r\n");
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            crlf += QStringLiteral("\r\n");
        } else {
            crlf += c;
        }
    }
    // The last line gets its line break too; empty text stays empty.
    if (!crlf.isEmpty() && !crlf.endsWith(QStringLiteral("\r\n")))
        crlf += QStringLiteral("\r\n");

    // The declaration is read from the normalised text, the text that will be written.
    const QByteArray declared = declaredEncoding(crlf);
    if (declared.isEmpty())
        return crlf.toUtf8();
    if (auto bytes = encodeText(crlf, declared))
        return *bytes;
    // The named encoding cannot hold every character: UTF-8 holds them all, and the declaration must
    // then say so, or the file would read back as other characters.
    if (isKnownEncoding(declared))
        declareUtf8(crlf);
    return crlf.toUtf8();
}

void declareUtf8(QString& text)
{
    // Built once; the pattern is anchored at the text's start and the backreference \2 makes the
    // value close with the quote it opened with, so encoding='latin1' becomes encoding='UTF-8'.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^(<\?xml\s[^?]*?encoding\s*=\s*)(["'])([^"']*)\2)"));
    text.replace(declaration, QStringLiteral("\\1\\2UTF-8\\2"));
}

} // namespace kvo::xml
