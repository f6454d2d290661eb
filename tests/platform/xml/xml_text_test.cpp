// Encodings of documents: bodies decoded by charset or by XML's rules, and text saved so that it
// reads back as the same document.
#include "platform/xml/xml_text.h"

#include "platform/xml/xml_document.h"
#include "xml_model_describe.h"

#include <gtest/gtest.h>

using namespace kvo::xml;

// A failed decode yields an empty result rather than text, both for bytes invalid in the named
// charset and for an unknown charset name.
TEST(XmlText, DecodesByCharsetOrByXmlRules)
{
    EXPECT_EQ(decodeText("\xE9t\xE9", "ISO-8859-1").value(), QStringLiteral("été"));
    EXPECT_EQ(decodeText("\xEF\xBB\xBF\xC3\xA9", "UTF-8").value(), QStringLiteral("é"));
    EXPECT_FALSE(decodeText("\xC3\x28", "UTF-8"));
    EXPECT_FALSE(decodeText("abc", "X-NOPE"));
    EXPECT_TRUE(isKnownEncoding("windows-1252"));
    EXPECT_FALSE(isKnownEncoding("X-NOPE"));

    // Without a charset argument the encoding comes from a byte-order mark or the XML declaration,
    // and otherwise from XML's default.
    EXPECT_EQ(decodeXmlBytes("<a>\xC3\xA9</a>"), QStringLiteral("<a>é</a>"));
    EXPECT_EQ(decodeXmlBytes("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>"),
              QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1'?><a>é</a>"));
    // The explicit length 10 keeps the embedded NUL bytes, where the plain char* constructor would
    // stop at the first one. The two cases are the two UTF-16 byte orders, each with its
    // byte-order mark.
    EXPECT_EQ(decodeXmlBytes(QByteArray("\xFF\xFE<\0a\0/\0>\0", 10)), QStringLiteral("<a/>"));
    EXPECT_EQ(decodeXmlBytes(QByteArray("\xFE\xFF\0<\0a\0/\0>", 10)), QStringLiteral("<a/>"));
    EXPECT_EQ(decodeXmlBytes("\xEF\xBB\xBF<a/>"), QStringLiteral("<a/>"));
    // Bytes that do not decode are marked, not dropped.
    EXPECT_EQ(decodeXmlBytes("<a>\xC3\x28</a>"), QStringLiteral("<a>\uFFFD(</a>"));
}

TEST(XmlText, FileTextEndsEveryLineWithCrLf)
{
    // Lone LF, CRLF and lone CR all become CRLF. A CRLF is added at the end only when it is
    // missing, and empty text stays empty.
    EXPECT_EQ(encodeXmlTextForFile(QStringLiteral("<a>\n<b/>\r\n<c/>\r</a>")),
              QByteArray("<a>\r\n<b/>\r\n<c/>\r\n</a>\r\n"));
    EXPECT_EQ(encodeXmlTextForFile(QStringLiteral("<a/>\n")), QByteArray("<a/>\r\n"));
    EXPECT_EQ(encodeXmlTextForFile(QString()), QByteArray());
}

TEST(XmlText, FileTextUsesTheDeclaredEncodingWhenItHoldsEveryCharacter)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("<a>é€</a>"), "<a>\xC3\xA9\xE2\x82\xAC</a>\r\n"},
        {QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>é</a>"),
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\xE9</a>\r\n"},
        // The euro sign has no code in Latin-1: UTF-8, and the declaration says so.
        {QStringLiteral("<?xml version=\"1.0\" encoding='ISO-8859-1'?>\n<a>é€</a>"),
         "<?xml version=\"1.0\" encoding='UTF-8'?>\r\n<a>\xC3\xA9\xE2\x82\xAC</a>\r\n"},
        {QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>€</a>"),
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>\r\n"},
    };
    // Each case must give exactly the expected bytes and then read back into the same model as the
    // text loaded directly. A declaration rewritten to another encoding must therefore match the
    // bytes that follow it.
    for (const Case& c : cases) {
        const QByteArray bytes = encodeXmlTextForFile(c.text);
        EXPECT_EQ(bytes, c.bytes) << c.text.toStdString();
        XmlDocument original, saved;
        original.loadFromText(c.text);
        saved.loadFromBytes(bytes);
        EXPECT_EQ(kvo::test::describe(saved), kvo::test::describe(original)) << c.text.toStdString();
    }

    // UTF-16 is written with its byte-order mark, which the reader needs.
    const QString utf16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>ñ€</a>");
    XmlDocument saved;
    // For UTF-16 only the root's text is compared, through a full save and reload.
    saved.loadFromBytes(encodeXmlTextForFile(utf16));
    EXPECT_EQ(saved.valueText(saved.root()), QStringLiteral("ñ€"));
}
