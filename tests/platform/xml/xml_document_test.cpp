// The reader's element model, its loads from file, bytes and text, and its failures.
#include "xml_model_describe.h"

#include "http_test_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvo::test::describe;
using kvo::xml::XmlDocument;
using kvo::xml::XmlError;

namespace {

std::string modelOf(const char* text)
{
    XmlDocument doc;
    doc.loadFromBytes(QByteArray(text));
    return describe(doc);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QString loadError(XmlDocument& doc, const QByteArray& bytes)
{
    try {
        doc.loadFromBytes(bytes);
    } catch (const XmlError& e) {
        return e.message();
    }
    return {};
}

// The load's message (empty when it loaded) and how long it took.
struct TimedLoad {
    QString message;
    qint64 ms;
};

TimedLoad timedLoad(XmlDocument& doc, const QByteArray& bytes)
{
    QElapsedTimer t;
    t.start();
    QString message = loadError(doc, bytes);
    return {message, t.elapsed()};
}

} // namespace

struct ModelCase {
    const char* what;
    const char* xml;
    const char* model;
};

TEST(XmlDocumentModel, GivesTheElementModel)
{
    const ModelCase cases[] = {
        {"prefixes split off names; namespace declarations are attributes in document order",
         R"(<p:Envelope a="1" xmlns:p="urn:p" xmlns="urn:d" p:b="2"><p:subject>Rates</p:subject></p:Envelope>)",
         R"(Envelope[a=1,p=urn:p,xmlns=urn:d,b=2]{subject"Rates"})"},
        {"a value is the whole text, white space and references included",
         "<a><b> x &amp; &lt;y&gt; &#65;&#x42; &apos;&quot; </b><c>\n\t</c><d/><e></e></a>",
         "a{b\" x & <y> AB '\" \";c\"\n\t\";d;e}"},
        {"mixed content: runs of text are items, white-space-only runs are dropped",
         "<a>  <b/>  text one <!--note--> <![CDATA[<raw>]]>\n<?pi href=\"s.css\" type='t'?> tail</a>",
         R"(a{b;#text"  text one ";#comment"note";#cdata"<raw>";?pi[href=s.css,type=t];#text" tail"})"},
        {"a CDATA section alone is a child, not a value", "<a><![CDATA[x]]></a>", R"(a{#cdata"x"})"},
        {"the prolog and what follows the root are not shown",
         "<?xml version='1.0'?><!--c--><?pi x='1'?><!DOCTYPE a><a>v</a><!--after-->", R"(a"v")"},
        {"attribute values are normalised and resolved; repeated local names all appear",
         "<a x:n=\"1\" y:n=\"tab\there&#10;\" z=\"&amp;&#x20AC;\"/>", "a[n=1,n=tab here\n,z=&€]"},
        {"internal entities expand, also with markup and inside values",
         "<!DOCTYPE a [<!ENTITY e \"<b>in</b>\"><!ENTITY t \"tt\">]><a k=\"&t;\">x&t;y&e;&e;</a>",
         R"(a[k=tt]{#text"xtty";b"in";b"in"})"},
        {"a processing instruction without pseudo-attributes has a name only", "<a><?target free text?></a>",
         "a{?target}"},
        {"non-ASCII text survives", "<a n=\"día\">cañón €</a>", R"(a[n=día]"cañón €")"},
        {"repeated attributes keep their own names and values around white space that is dropped",
         "<a> <r c=\"USD\" v=\"1.5\"/>\n<r c=\"USD\" v=\"USD\"/> <r d=\"USD\" c=\"USDX\"/><r c=\"USD\" "
         "c2=\"\"/></a>",
         "a{r[c=USD,v=1.5];r[c=USD,v=USD];r[d=USD,c=USDX];r[c=USD,c2=]}"},
    };
    for (const ModelCase& c : cases)
        EXPECT_EQ(modelOf(c.xml), c.model) << c.what;
}

// Over a thousand names, most with one same value, and values of every length up to a few hundred bytes,
// each element twice: what the document keeps in one byte, in more, and once for equal attributes all
// come back as they were, whatever the names.
TEST(XmlDocumentModel, ManyNamesAndLongValuesComeBackWhole)
{
    std::string xml = "<a>";
    std::string expected = "a{";
    for (int copy = 0; copy < 2; ++copy) {
        xml += "<e";
        expected += copy ? ";e[" : "e[";
        for (int i = 0; i < 1500; ++i) {
            const std::string name = "n" + std::to_string(i);
            const std::string value =
                i % 5 == 0 ? std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26))
                           : std::string("same");
            xml += " " + name + "=\"" + value + "\"";
            expected += (i ? "," : "") + name + "=" + value;
        }
        xml += ">text</e>";
        expected += "]\"text\"";
    }
    xml += "</a>";
    expected += "}";
    EXPECT_EQ(modelOf(xml.c_str()), expected);
}

// Short attributes equal to an earlier one share its record, found by a hash: tens of thousands of
// values of every short length that differ from many others in a few bytes only (at the start, at the
// end, or in length), under two names, so that unequal records meet in the table; each is read back as
// written.
TEST(XmlDocumentModel, ShortAttributesThatDifferInAFewBytesStayApart)
{
    const std::string base = "abcdefghijklmnopq";
    std::string xml = "<a>";
    std::string expected = "a{";
    for (std::size_t length = 0; length <= 17; ++length) {
        for (int k = 0; k < 2500; ++k) {
            std::string value = base.substr(0, length);
            const std::string digits = std::to_string(10000 + k).substr(1, std::min<std::size_t>(length, 4));
            value.replace(k % 2 ? 0 : length - digits.size(), digits.size(), digits);
            const std::string name = k % 3 ? "x" : "y";
            xml += "<e " + name + "=\"" + value + "\"/>";
            expected += (length || k ? ";e[" : "e[") + name + "=" + value + "]";
        }
    }
    xml += "</a>";
    expected += "}";
    EXPECT_EQ(modelOf(xml.c_str()), expected);
}

// Items with and without values mixed over a few hundred items: each keeps its own.
TEST(XmlDocumentModel, ValuesStayWithTheirItemsInLargeDocuments)
{
    std::string xml = "<a>";
    std::string expected = "a{";
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        expected += i ? ";" : "";
        switch (i % 5) {
        case 0: xml += "<e/>", expected += "e"; break;
        case 1: xml += "<e>v" + n + "</e>", expected += "e\"v" + n + "\""; break;
        case 2: xml += "<!--c" + n + "-->", expected += "#comment\"c" + n + "\""; break;
        case 3: xml += "<e><f>w" + n + "</f></e>", expected += "e{f\"w" + n + "\"}"; break;
        default: xml += "t" + n, expected += "#text\"t" + n + "\""; break;
        }
    }
    xml += "</a>";
    expected += "}";
    EXPECT_EQ(modelOf(xml.c_str()), expected);
}

// What a start tag gives: attribute order with namespace declarations among them, what an internal
// document type does and does not do to attributes, prefixes, values resolved from references, and the
// exact message (with its place) of each fault of a start tag. The check before a save must say the same.
TEST(XmlDocumentModel, StartTagsGiveTheirAttributesAndFaultsAsWritten)
{
    struct Case {
        const char* what;
        std::string xml;
        std::string model;
        const char* message; // empty when the document loads
    };
    const std::string longValue(20000, 'v');
    // Many attributes with a declaration among them, and the model that gives.
    std::string manyXml = "<a";
    std::string manyModel = "a[";
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        manyXml += (i == 700 ? " xmlns:p=\"u\" a" : " a") + n + "=\"" + n + "\"";
        manyModel += (i == 700 ? "p=u,a" : "a") + n + "=" + n + (i < 1499 ? "," : "]");
    }
    manyXml += "/>";
    const QString declarationsText =
        QStringLiteral("<a x=\"é\" xmlns=\"urn:d\" y=\"2\"><b xmlns:p=\"urn:p\" p:z=\"ñ\"/></a>");
    const std::string utf16 =
        std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(declarationsText.utf16()),
                                                 static_cast<std::size_t>(declarationsText.size()) * 2);
    const Case cases[] = {
        {"namespace declarations keep their place among the other attributes",
         R"(<a x="1" xmlns="urn:d" y="2" xmlns:p="urn:p" p:z="3"><p:b xmlns:q="urn:q" q:w="4"/>)"
         R"(<c xmlns:r="urn:r"/><d k="v" xmlns:s="urn:s"/></a>)",
         "a[x=1,xmlns=urn:d,y=2,p=urn:p,z=3]{b[q=urn:q,w=4];c[r=urn:r];d[k=v,s=urn:s]}", ""},
        {"a start tag longer than a read of the input",
         "<a x=\"" + longValue + "\" xmlns:p=\"u\" y=\"&amp;" + longValue + "\" xmlns=\"d\"/>",
         "a[x=" + longValue + ",p=u,y=&" + longValue + ",xmlns=d]", ""},
        {"a start tag of many attributes", manyXml, manyModel, ""},
        {"declarations among attributes in UTF-16", utf16, "a[x=é,xmlns=urn:d,y=2]{b[p=urn:p,z=ñ]}", ""},
        {"declarations among attributes in Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a x=\"\xE9\" xmlns:p=\"u\" y=\"\xF1\"/>",
         "a[x=é,p=u,y=ñ]", ""},
        {"the internal subset neither adds defaults nor normalises declared types",
         R"(<!DOCTYPE a [<!ATTLIST a d CDATA "def" t NMTOKENS #IMPLIED i ID #IMPLIED>]>)"
         R"(<a t="  x   y  " i=" id1 " n="  m  n "/>)",
         "a[t=  x   y  ,i= id1 ,n=  m  n ]", ""},
        {"nor default namespace declarations or fixed values",
         R"(<!DOCTYPE a [<!ATTLIST a xmlns:q CDATA "urn:q" xmlns CDATA "urn:d">)"
         R"(<!ATTLIST b e (one|two) "two" f CDATA #FIXED "fixed">]><a x="1"><b/><b e="one" f="fixed"/></a>)",
         "a[x=1]{b;b[e=one,f=fixed]}", ""},
        {"the xml prefix, and its declaration, are attributes like the others",
         R"(<a xml:lang="es" xml:space="preserve" xmlns:xml="http://www.w3.org/XML/1998/namespace"/>)",
         "a[lang=es,space=preserve,xml=http://www.w3.org/XML/1998/namespace]", ""},
        {"references, tabs and line ends in values, an empty value, a reference in a declaration",
         "<!DOCTYPE a [<!ENTITY e \"ent\">]><a v=\"a&amp;b&#x9;c&e;&#233;\" w=\"tab\tnl\ncr\r\nend\" u=\"\" "
         "xmlns:p=\"urn:&e;\"/>",
         "a[v=a&b\tcenté,w=tab nl cr end,u=,p=urn:ent]", ""},
        {"references decoded without a document type, between values taken as written",
         "<a v=\"a&amp;b&#x9;c&#233;\" w=\"tab\tnl\ncr\r\nend\" u=\"plain\" xmlns:p=\"urn:&lt;&gt;\" "
         "e=\"\"/>",
         "a[v=a&b\tcé,w=tab nl cr end,u=plain,p=urn:<>,e=]", ""},
        {"elements from an entity, declarations and all",
         "<!DOCTYPE a [<!ENTITY e \"<p:b xmlns:p='urn' x='1' xmlns='d'/>\">]><a xmlns:p='u'>t&e;&e;<c/></a>",
         R"(a[p=u]{#text"t";b[p=urn,x=1,xmlns=d];b[p=urn,x=1,xmlns=d];c})", ""},
        {"undeclared prefixes, an empty declaration, names with odd colons",
         R"(<p:a q:b="1" xmlns:r=""><a:b:c/><x:/><:d :e="2" f:="3"/></p:a>)", "a[b=1,r=]{b:c;;d[e=2,=3]}",
         ""},
        {"declarations of reserved prefixes",
         "<a xmlns:p=\"u\">\n<p:b p:y=\"1\" xmlns:p=\"u\" xmlns:xmlns=\"z\" xmlns:xml=\"w\"/></a>",
         "a[p=u]{b[y=1,p=u,xmlns=z,xml=w]}", ""},
        {"one name in two namespaces bound to one URI",
         "<a>\n<b xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/></a>", "a{b[p=u,q=u,x=1,x=2]}", ""},
        {"a repeated attribute", "<a>\n<b y=\"0\" x=\"1\" x=\"2\" z=\"3\"/></a>", "a\"\n\"",
         "El atributo x está repetido en la misma etiqueta (línea 2, columna 21)"},
        {"a repeated prefixed attribute", "<a>\n<b p:x=\"1\" p:x=\"2\"/></a>", "a\"\n\"",
         "El atributo p:x está repetido en la misma etiqueta (línea 2, columna 19)"},
        {"a repeated namespace declaration", "<a>\n<b xmlns:p=\"u\" xmlns:p=\"v\"/></a>", "a\"\n\"",
         "El atributo xmlns:p está repetido en la misma etiqueta (línea 2, columna 27)"},
        {"a repeated default namespace", "<a>\n<b xmlns=\"u\" xmlns=\"v\"/></a>", "a\"\n\"",
         "El atributo xmlns está repetido en la misma etiqueta (línea 2, columna 23)"},
        {"an attribute without a value", "<a>\n<b x/></a>", "a\"\n\"",
         "El atributo x no tiene valor (línea 2, columna 5)"},
        {"a \"<\" in a value", "<a>\n<b x=\"<\"/></a>", "a\"\n\"/>\"",
         "El valor de un atributo contiene un \"<\" (línea 2, columna 7)"},
        {"a value without quotes", "<a>\n<b x=1/></a>", "a\"\n1/>\"",
         "El valor de un atributo debe ir entre comillas (línea 2, columna 6)"},
        {"an undefined entity in a value", "<a>\n<b x=\"&nope;\"/></a>", "a\"\n\"",
         "La entidad &nope; no está definida (línea 2, columna 13)"},
        {"no space between attributes", "<a>\n<b x=\"1\"y=\"2\"/></a>", "a\"\n\"",
         "Documento XML mal formado: attributes construct error (línea 2, columna 9)"},
        {"an end tag of another prefix", "<p:a xmlns:p=\"u\">\n<p:b>t</q:b></p:a>", R"(a[p=u]{b"t"})",
         "La etiqueta de cierre </q:b> no corresponde a la etiqueta abierta <p:b> (línea 2, columna 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = QByteArray::fromStdString(c.xml);
        XmlDocument doc;
        const QString message = loadError(doc, bytes);
        EXPECT_EQ(message.toStdString(), c.message);
        EXPECT_EQ(describe(doc), c.model);
        EXPECT_EQ(XmlDocument::wellFormednessError(bytes).value_or(QString()), message);
    }
}

TEST(XmlDocumentModel, ParseErrorKeepsWhatWasReadAndNamesThePosition)
{
    XmlDocument doc;
    const QString message = loadError(doc, "<a>\n<b>one</b>\n<c x='1'>two</c>\n<d>three</e></a>");
    EXPECT_TRUE(message.contains(QStringLiteral("(línea 4, columna"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("La etiqueta de cierre </e> no corresponde a la etiqueta abierta <d>")))
        << message.toStdString();
    EXPECT_EQ(describe(doc), R"(a{b"one";c[x=1]"two";d"three"})");

    // Nothing read: nothing held.
    EXPECT_FALSE(loadError(doc, "").isEmpty());
    EXPECT_EQ(doc.root(), XmlDocument::None);
    EXPECT_FALSE(loadError(doc, "garbage").isEmpty());
    EXPECT_EQ(doc.root(), XmlDocument::None);
}

TEST(XmlDocumentModel, EachLoadReplacesTheDocument)
{
    XmlDocument doc;
    doc.loadFromBytes("<first><x/></first>");
    doc.loadFromBytes("<second/>");
    EXPECT_EQ(describe(doc), "second");
    doc.clear();
    EXPECT_EQ(doc.root(), XmlDocument::None);
}

TEST(XmlDocumentFile, DecodesByByteOrderMarkThenDeclaration)
{
    QTemporaryDir dir;
    XmlDocument doc;

    // UTF-16 little-endian with its mark.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("<a>cañón €</a>");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    doc.loadFromFile(writeFile(dir, "u16.xml", utf16));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("cañón €"));

    // UTF-8 with its mark.
    doc.loadFromFile(writeFile(dir, "u8.xml", "\xEF\xBB\xBF<a>\xC3\xB1</a>"));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("ñ"));

    // The declaration names ISO-8859-1.
    doc.loadFromFile(writeFile(dir, "l1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("é"));

    // No declaration: the system's encoding (UTF-8), so a lone Latin-1 byte is an error.
    EXPECT_THROW(doc.loadFromFile(writeFile(dir, "bad.xml", "<a>\xE9</a>")), XmlError);

    try {
        doc.loadFromFile(writeFile(dir, "unk.xml", "<?xml version=\"1.0\" encoding=\"X-NOPE\"?><a/>"));
        FAIL() << "an unknown encoding loaded";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("X-NOPE"))) << e.what();
    }
}

// A file is read whole in one go: one larger than several large pages, with a part of one at its end,
// reads as its bytes do; so do a small one and an empty one (a fault of the document either way).
TEST(XmlDocumentFile, FilesOfEverySizeReadAsTheirBytes)
{
    QTemporaryDir dir;
    std::string big = "<a>";
    for (int i = 0; big.size() < (std::size_t{5} << 20) + 12345; ++i)
        big +=
            "<d t=\"" + std::to_string(i) + "\"><r c=\"USD\" v=\"1." + std::to_string(i % 977) + "\"/></d>";
    big += "<last/></a>";
    const QByteArray files[] = {QByteArray::fromStdString(big), QByteArray("<small x=\"1\">text</small>"),
                                QByteArray()};
    for (const QByteArray& bytes : files) {
        const QString path = writeFile(dir, QStringLiteral("f.xml"), bytes);
        XmlDocument fromFile;
        XmlDocument fromBytes;
        QString fileError;
        QString bytesError;
        try {
            fromFile.loadFromFile(path);
        } catch (const XmlError& e) {
            fileError = e.message();
        }
        bytesError = loadError(fromBytes, bytes);
        EXPECT_EQ(fileError, bytesError) << bytes.size();
        EXPECT_EQ(describe(fromFile), describe(fromBytes)) << bytes.size();
        EXPECT_EQ(fromFile.itemCount(), fromBytes.itemCount()) << bytes.size();
    }
}

TEST(XmlDocumentFile, MissingFileEmptiesTheDocumentAndNamesThePath)
{
    XmlDocument doc;
    doc.loadFromBytes("<old/>");
    try {
        doc.loadFromFile(QStringLiteral("/nonexistent/dir/doc.xml"));
        FAIL() << "a missing file loaded";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("No se puede abrir el archivo \"/nonexistent/dir/doc.xml\"")))
            << e.what();
    }
    EXPECT_EQ(doc.root(), XmlDocument::None);
}

TEST(XmlDocumentText, DeclarationIsNotAppliedAgainButMustBeKnown)
{
    XmlDocument doc;
    doc.loadFromText(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é€</a>"));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("é€"));
    doc.loadFromText(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>ñ</a>"));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("ñ"));
    doc.loadFromText(QString(QChar(0xFEFF)) + QStringLiteral("<a>bom</a>"));
    EXPECT_EQ(doc.valueText(doc.root()), QStringLiteral("bom"));
    try {
        doc.loadFromText(QStringLiteral("<?xml version=\"1.0\" encoding=\"X-NOPE\"?><a/>"));
        FAIL() << "an unknown encoding loaded";
    } catch (const XmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("La codificación X-NOPE no está admitida (línea 1)"));
    }
    EXPECT_EQ(doc.root(), XmlDocument::None);
}

TEST(XmlDocumentText, ADeclaredCharsetWinsOverTheDocumentsOwnDeclaration)
{
    const QByteArray latin1Declared =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xC3\xB1\">\xC3\xA9\xE2\x82\xAC</a>";
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray charset;
        const char* model; // null when the charset does not take the bytes
    };
    const Case cases[] = {
        {"UTF-8 bytes declared ISO-8859-1 inside", latin1Declared, "UTF-8", "a[n=ñ]\"é€\""},
        {"the charset's name in any case, with a byte-order mark", "\xEF\xBB\xBF<a>bom</a>", "utf8",
         "a\"bom\""},
        {"bytes that are no UTF-8", "<a>\xE9</a>", "UTF-8", nullptr},
        {"Latin-1 bytes declared UTF-8 inside", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>",
         "ISO-8859-1", "a\"é\""},
        {"an unknown charset", "<a/>", "X-NOPE", nullptr},
        {"UTF-16 with two byte-order marks", QByteArray("\xFF\xFE\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 20),
         "UTF-16LE", "a\"é\""},
        {"bytes that are not valid in the charset", "<a>\x81</a>", "Shift_JIS", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDocument doc;
        doc.loadFromBytes("<previous/>");
        const bool taken = doc.loadFromDeclaredCharset(c.bytes, c.charset);
        EXPECT_EQ(taken, c.model != nullptr);
        EXPECT_EQ(describe(doc), c.model ? c.model : "previous");
    }
    // The UTF-8 bytes read as they are give what their decoded text gives.
    XmlDocument bytes;
    XmlDocument text;
    ASSERT_TRUE(bytes.loadFromDeclaredCharset(latin1Declared, "UTF-8"));
    text.loadFromText(QString::fromUtf8(latin1Declared));
    EXPECT_EQ(describe(bytes), describe(text));
    // An encoding nobody knows is still the document's fault.
    try {
        bytes.loadFromDeclaredCharset("<?xml version=\"1.0\" encoding=\"X-NOPE\"?><a/>", "UTF-8");
        FAIL() << "an unknown encoding loaded";
    } catch (const XmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("La codificación X-NOPE no está admitida (línea 1)"));
    }
}

TEST(XmlDocumentSafety, EntityExpansionIsBoundedAndFast)
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">";
    }
    // In content, in an attribute, and the quadratic form (one big entity referenced many times).
    const QByteArray inContent = laughs + "]><r>&l9;</r>";
    const QByteArray inAttribute = laughs + "]><r a=\"&l9;\"/>";
    const QByteArray quadratic = "<!DOCTYPE r [<!ENTITY x \"" + QByteArray(100000, 'A') + "\">]><r>" +
                                 QByteArray("&x;").repeated(5000) + "</r>";
    for (const QByteArray& bomb : {inContent, inAttribute, quadratic}) {
        XmlDocument doc;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(loadError(doc, bomb).isEmpty());
        // An unbounded expansion would run for hours; the bound leaves room for a loaded machine and a
        // sanitizer build (all three took 3 to 6 s together on a machine busy with parallel builds).
        EXPECT_LT(t.elapsed(), 30000);
    }
}

TEST(XmlDocumentSafety, NeverLoadsExternalEntitiesOrDocumentTypes)
{
    QTemporaryDir dir;
    const QString secret = writeFile(dir, "secret.txt", "SECRET-CONTENT");
    const QByteArray fileUrl = QUrl::fromLocalFile(secret).toEncoded();

    kvo::test::HttpTestServer server;
    server.route("/e.dtd", kvo::test::HttpTestResponse::ok("<!ENTITY n \"NET-CONTENT\">", "text/plain"));
    server.route("/e.txt", kvo::test::HttpTestResponse::ok("NET-CONTENT", "text/plain"));
    const QByteArray netDtd = server.url("/e.dtd").toEncoded();
    const QByteArray netText = server.url("/e.txt").toEncoded();

    const QByteArray docs[] = {
        "<!DOCTYPE a [<!ENTITY f SYSTEM \"" + fileUrl + "\">]><a>[&f;]</a>",
        "<!DOCTYPE a [<!ENTITY f SYSTEM \"" + netText + "\">]><a>[&f;]</a>",
        "<!DOCTYPE a SYSTEM \"" + netDtd + "\"><a>[x]</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + netDtd + "\"> %p;]><a>[x]</a>",
        "<!DOCTYPE a SYSTEM \"" + fileUrl + "\"><a>[x]</a>",
    };
    for (const QByteArray& bytes : docs) {
        XmlDocument doc;
        loadError(doc, bytes);
        EXPECT_EQ(describe(doc).find("CONTENT"), std::string::npos) << bytes.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(XmlDocumentSafety, DeepNestingLoads)
{
    const int depth = 200000;
    const QByteArray deep = QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
    XmlDocument doc;
    doc.loadFromBytes(deep);
    ASSERT_EQ(doc.itemCount(), static_cast<std::size_t>(depth));
    EXPECT_EQ(doc.value(depth - 1), "x");
    EXPECT_EQ(doc.firstChild(0), 1);
}

TEST(XmlDocumentSafety, AnElementWithTooManyAttributesIsRefusedPromptly)
{
    const auto element = [](const char* name, int attributes) {
        QByteArray e = QByteArray("<") + name;
        for (int i = 0; i < attributes; ++i)
            e += " a" + QByteArray::number(i) + "=\"v\"";
        return e + "/>";
    };
    const QRegularExpression refused(QStringLiteral(
        "^Documento XML mal formado: demasiados atributos en un elemento \\(línea 2, columna \\d+\\)$"));
    struct Case {
        const char* what;
        QByteArray xml;
        bool loads;
    };
    const Case cases[] = {
        {"at the limit, then a small element", "<r>\n" + element("b", 10000) + element("c", 3) + "</r>",
         true},
        {"one past the limit", "<r>\n" + element("b", 10001) + "</r>", false},
        // 1.5 MB: libxml2 alone spends seconds comparing these names.
        {"a hundred thousand", "<r>\n" + element("b", 100000) + "</r>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDocument doc;
        const auto [message, ms] = timedLoad(doc, c.xml);
        // The refusal comes within a tenth of a second here; the bound leaves room for a busy machine.
        EXPECT_LT(ms, 3000);
        if (c.loads) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            ASSERT_EQ(doc.itemCount(), 3u);
            EXPECT_EQ(doc.attributeCount(1), 10000);
            EXPECT_EQ(doc.attributeCount(2), 3);
        } else {
            EXPECT_TRUE(refused.match(message).hasMatch()) << message.toStdString();
            // What came before the element stays, as after any malformed part.
            ASSERT_EQ(doc.itemCount(), 1u);
            EXPECT_EQ(doc.name(0), "r");
        }
    }
}

// The hardest documents of each kind end promptly, read or refused. The full-size ones (256 MB) are
// timed by bench/worst-xml-documents.py; these are the smallest that cross each limit.
TEST(XmlDocumentSafety, TheHardestDocumentsEndPromptly)
{
    // The root, a comment, a text and 1,999,997 other elements: as many items as a document may have.
    const QByteArray atTheLimit = "<r>" + QByteArray("<a/>").repeated(1999996) + "<!---->x<a/>";
    struct Case {
        const char* what;
        QByteArray xml;
        const char* refusal; // empty when the document is read
        std::size_t items;   // what is kept
        std::size_t rootValueBytes;
    };
    const Case cases[] = {
        {"one text node of 32 MB", "<r>" + QByteArray(32 << 20, 'x') + "</r>", "", 1, 32 << 20},
        {"four million references in one text", "<r>" + QByteArray("&lt;").repeated(4000000) + "</r>", "", 1,
         4000000},
        {"two million items", atTheLimit + "</r>", "", 2000000, 0},
        {"one comment more", atTheLimit + "<!----></r>", "demasiados elementos \\(línea 1, columna \\d+\\)",
         2000000, 0},
        {"nesting past 200,000 levels", QByteArray("\n<a>").repeated(200001),
         "demasiados niveles de anidamiento \\(línea 200002, columna \\d+\\)", 200000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDocument doc;
        const auto [message, ms] = timedLoad(doc, c.xml);
        // Each takes two seconds at most here, with the machine busy; the bound leaves room for a
        // sanitizer build.
        EXPECT_LT(ms, 20000);
        if (*c.refusal == 0)
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        else
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Documento XML mal formado: ") +
                                           QString::fromUtf8(c.refusal) + "$")
                            .match(message)
                            .hasMatch())
                << message.toStdString();
        ASSERT_EQ(doc.itemCount(), c.items);
        // The check before a save applies the same limits.
        EXPECT_EQ(XmlDocument::wellFormednessError(c.xml).value_or(QString()), message);
        if (c.rootValueBytes > 0) {
            EXPECT_EQ(doc.value(0).size(), c.rootValueBytes);
            EXPECT_EQ(doc.value(0).back(), c.xml.at(3) == '&' ? '<' : 'x');
        }
    }
}
