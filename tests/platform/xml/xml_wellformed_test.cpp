// Well-formedness: the reader accepts exactly what libxml2 itself accepts with its default limits,
// across a table of small documents and a sweep of truncated and mutated ones, and never crashes.
#include "platform/xml/xml_document.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libxml/parser.h>

using kvo::xml::XmlDocument;
using kvo::xml::XmlError;

namespace {

// libxml2's own verdict: a plain parse, no network, no messages on the console.
bool libxmlAccepts(const QByteArray& bytes)
{
    // A null encoding lets libxml2 detect it from the bytes. XML_PARSE_NONET keeps entries such as
    // the missing.dtd one from reaching the network, and the two other flags silence console
    // output.
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), "doc.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Only a null result counts as rejection; a document parsed with warnings still counts as
    // accepted.
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

bool readerAccepts(const QByteArray& bytes)
{
    XmlDocument doc;
    // Acceptance means loadFromBytes returned. A rejection must be an XmlError with a non-empty
    // message; any other exception escapes and fails the test.
    try {
        doc.loadFromBytes(bytes);
        return true;
    } catch (const XmlError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return false;
    }
}

// Every kind of markup the reader deals with, in a few lines.
const QByteArray sample =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE g:Envelope [<!ENTITY co \"Banco &amp; Co\"><!ENTITY m \"<i a='1'>x</i>\">"
    "<!ATTLIST Cube extra CDATA #IMPLIED>]>\n"
    "<!-- prolog -->\n"
    "<g:Envelope xmlns:g=\"http://www.gesmes.org/xml/2002-08-01\" xmlns=\"urn:e\">\n"
    "  <g:subject>Reference rates &co; &#x20AC;</g:subject>\n"
    "  <Cube><Cube time='2013-07-19'><Cube currency=\"USD\" rate=\"1.3129\"/>"
    "<Cube currency='JPY' rate='130.3'/></Cube></Cube>\n"
    "  <note>mixed <b>bold</b> &m; <![CDATA[<raw> & ]]> <?pi href=\"x\"?><!-- c --></note>\n"
    "  <día año=\"ñ\">cañón</día>\n"
    "</g:Envelope>\n<!-- epilog -->\n";

} // namespace

TEST(XmlWellFormed, AgreesWithLibxmlOnSmallDocuments)
{
    // There is no fixed expected verdict: each entry passes when the reader and libxml2 agree, so
    // libxml2 decides what is right.
    const QByteArray docs[] = {
        "<a/>",
        "<a></a>",
        "<?xml version='1.0'?><a/>",
        "<?xml version='1.0' standalone='yes'?><a/>",
        "<a b='1' c=\"2\"/>",
        "<a>&lt;&#x10FFFF;&#65;</a>",
        "<!DOCTYPE a [<!ELEMENT a ANY>]><a/>",
        "<p:a xmlns:p='u'/>",
        "<p:a/>",
        "<a p:b='1'/>",
        "<a><![CDATA[]]]]></a>",
        "<a>]]</a>",
        "<a\n\tb = '1'\n/>",
        "\xEF\xBB\xBF<a/>",
        "<a>\xF0\x9F\x98\x80</a>",
        "<?xml version='1.1'?><a/>",
        "<!DOCTYPE a SYSTEM 'missing.dtd'><a/>",
        "<!DOCTYPE a [<!ENTITY % p 'x'>]><a/>",
        "<a xmlns=''/>",
        "<a><!----></a>",
        "<a><?p?></a>",
        // not well-formed
        "",
        " ",
        "<a>",
        "<a></b>",
        "<a b='1' b='2'/>",
        "<a b=1/>",
        "<a>&undefined;</a>",
        "<a>&#0;</a>",
        "<a>\x01</a>",
        "<a/><b/>",
        "text<a/>",
        "<a><!-- -- --></a>",
        "<a>]]></a>",
        "<a b='<'/>",
        "<?xml version='1.0'?><?xml version='1.0'?><a/>",
        "<a><?xml x?></a>",
        "<1a/>",
        "<a>&#xD800;</a>",
        "<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>",
        "<a>\xC3\x28</a>",
        "<a",
        "<a b='1",
        "<a><b></a></b>",
        "<?xml version='1.0' encoding='X-NOPE'?><a/>",
        "<a>&amp</a>",
        "<a/>junk",
        "<!DOCTYPE a><!DOCTYPE a><a/>",
        "<a><![CDATA[x]></a>",
        "<a b='&#0;'/>",
        "<a xmlns:='u'/>",
    };
    for (const QByteArray& d : docs)
        EXPECT_EQ(readerAccepts(d), libxmlAccepts(d)) << "document: " << d.toStdString();
}

TEST(XmlWellFormed, TruncationsAndMutationsNeverCrashAndAgreeWithLibxml)
{
    // The intact sample must pass first, or every truncation and mutation would be compared
    // against a broken baseline.
    ASSERT_TRUE(readerAccepts(sample));
    int accepted = 0;
    // Every prefix is tried, from empty up to one byte short of the full sample.
    for (qsizetype n = 0; n < sample.size(); ++n) {
        const QByteArray cut = sample.left(n);
        const bool ok = readerAccepts(cut);
        accepted += ok;
        EXPECT_EQ(ok, libxmlAccepts(cut)) << "truncated at " << n;
    }
    // A fixed seed replays the same 3000 mutations on every run, so a reported failure can be
    // reproduced.
    QRandomGenerator random(20130719);
    // The length is given because the alphabet holds a NUL byte, which would end a plain C string.
    const QByteArray alphabet("<>&;'\"/!?[]-=# :x\x00\xff\xc3\n", 22);
    for (int i = 0; i < 3000; ++i) {
        QByteArray m = sample;
        // One to three edits are made. Each overwrites one byte with an alphabet byte, removes 1
        // to 4 bytes, or inserts a copy of up to 8 bytes taken from elsewhere in the document.
        const int edits = 1 + static_cast<int>(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint32>(m.size())));
            switch (random.bounded(3)) {
            case 0:
                m[at] =
                    alphabet[static_cast<qsizetype>(random.bounded(static_cast<quint32>(alphabet.size())))];
                break;
            case 1: m.remove(at, 1 + static_cast<qsizetype>(random.bounded(4))); break;
            default:
                m.insert(at,
                         m.mid(static_cast<qsizetype>(random.bounded(static_cast<quint32>(m.size()))), 8));
            }
            // Removals can empty the document; a single "<" keeps m.size() above zero, so the next
            // edit still has an offset to pick.
            if (m.isEmpty())
                m = "<";
        }
        const bool ok = readerAccepts(m);
        accepted += ok;
        EXPECT_EQ(ok, libxmlAccepts(m)) << "mutation " << i << ": " << m.toStdString();
    }
    // The sweep must accept at least one truncated or mutated document, so the agreement is not
    // tested on rejections alone.
    EXPECT_GT(accepted, 0);
}
