// The reader against the W3C XML conformance suite: every well-formed XML 1.0 document of the suite is
// read, every not-well-formed one that libxml2 itself refuses is refused, and no document crashes it.
// The suite is fetched by scripts/test into the build tree (or named by KVO_XMLCONF_DIR); without it
// the test skips.
#include "platform/xml/xml_document.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using kvo::xml::XmlDocument;
using kvo::xml::XmlError;

namespace {

QString suiteDir()
{
    const QByteArray env = qgetenv("KVO_XMLCONF_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef KVO_XMLCONF_DIR
    return QStringLiteral(KVO_XMLCONF_DIR);
#else
    return {};
#endif
}

struct Case {
    std::string id, type, entities, version, recommendation, edition, path;
};

std::string prop(xmlNodePtr node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// The catalog nests TESTCASES groups, each of which may add a relative xml:base to the path of its
// documents; the bases are relative to the suite's xmlconf folder, not to the flattened catalog.
void collect(xmlNodePtr node, const std::string& base, std::vector<Case>& out)
{
    for (xmlNodePtr n = node->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(n->name);
        if (name == "TESTCASES") {
            xmlChar* b = xmlGetNsProp(n, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE);
            const std::string more = b ? reinterpret_cast<const char*>(b) : "";
            xmlFree(b);
            collect(n, base + more, out);
        } else if (name == "TEST") {
            out.push_back(Case{prop(n, "ID"), prop(n, "TYPE"), prop(n, "ENTITIES"), prop(n, "VERSION"),
                               prop(n, "RECOMMENDATION"), prop(n, "EDITION"), base + prop(n, "URI")});
        }
    }
}

// Why a case is left out, or an empty string when it is run. The reader is an XML 1.0 reader (fifth
// edition rules, as libxml2 has them) that never loads anything from outside the document.
std::string skipReason(const Case& c)
{
    if (c.version == "1.1" || c.recommendation == "XML1.1" || c.recommendation == "NS1.1")
        return "XML 1.1";
    if (!c.edition.empty() && c.edition.find('5') == std::string::npos)
        return "only editions 1-4 of XML 1.0 (fifth edition rules differ)";
    if (!c.entities.empty() && c.entities != "none")
        return "needs external entities or an external DTD";
    return {};
}

// Well-formed documents the reader refuses on purpose, with the reason. Keep it short: anything
// else the reader refuses among the suite's well-formed documents is a fault of the reader.
const std::map<std::string, std::string> deliberateRefusals = {};

// libxml2's own verdict with the reader's options: entities substituted, no network, and (since a
// reader exists in this process) the reader's loader that refuses every external entity.
bool libxmlAccepts(const QByteArray& bytes, const std::string& url)
{
    xmlDocPtr doc =
        xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), url.c_str(), nullptr,
                      XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

bool readerAccepts(const QString& path, std::string* message)
{
    XmlDocument doc;
    try {
        doc.loadFromFile(path);
        return true;
    } catch (const XmlError& e) {
        *message = e.message().toStdString();
        return false;
    }
}

void discardMessage(void*, const char*, ...)
{
}

std::string joined(const std::vector<std::string>& ids)
{
    std::string s;
    for (const std::string& id : ids)
        s += (s.empty() ? "" : " ") + id;
    return s;
}

} // namespace

TEST(XmlConformance, W3cSuite)
{
    const QString dir = suiteDir();
    const QString catalog = dir + QStringLiteral("/cleaned/xmlconf-flattened.xml");
    if (dir.isEmpty() || !QFileInfo::exists(catalog))
        GTEST_SKIP() << "W3C XML conformance suite not found at \"" << dir.toStdString()
                     << "\" (scripts/test fetches it with npm; KVO_XMLCONF_DIR may name another copy)";

    XmlDocument warmUp; // installs the reader's libxml2 settings before the first reference parse
    // Validity remarks (redeclared attributes and the like) go to libxml2's generic channel, from the
    // reader's parse and the reference one alike; they say nothing about well-formedness.
    xmlSetGenericErrorFunc(nullptr, discardMessage);
    struct RestoreChannel {
        ~RestoreChannel() { xmlSetGenericErrorFunc(nullptr, nullptr); }
    } restoreChannel;
    QElapsedTimer timer;
    timer.start();

    std::vector<Case> cases;
    {
        // From memory: the reader's entity loader, now installed, refuses files named by URL.
        QFile file(catalog);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << catalog.toStdString();
        const QByteArray bytes = file.readAll();
        xmlDocPtr cat = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), "catalog.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(cat, nullptr) << "unreadable catalog " << catalog.toStdString();
        collect(xmlDocGetRootElement(cat), "", cases);
        xmlFreeDoc(cat);
    }
    // A catalog read wrongly (or a suite cut short) would make every check below pass vacuously.
    ASSERT_GT(cases.size(), 2000u);

    const QString docRoot = dir + QStringLiteral("/xmlconf/");
    std::map<std::string, int> skipped;
    int run = 0, passed = 0, wfAccepted = 0, notWfRefused = 0, stricterThanLibxml = 0, errorCases = 0;
    std::vector<std::string> disagreements, libxmlGaps, missing;
    std::set<std::string> excludedSeen;

    for (const Case& c : cases) {
        const QString path = docRoot + QString::fromStdString(c.path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            missing.push_back(c.id);
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        std::string message;
        const bool reader = readerAccepts(path, &message);
        const bool libxml = libxmlAccepts(bytes, path.toStdString());
        // A case left out still goes through both parsers: whatever its verdict, it must not crash.
        const std::string reason = skipReason(c);
        if (!reason.empty()) {
            ++skipped[reason];
            continue;
        }
        ++run;

        if (c.type == "valid" || c.type == "invalid") {
            // Validity is not the reader's concern: both kinds are well-formed.
            if (reader) {
                ++passed;
                ++wfAccepted;
            } else if (deliberateRefusals.count(c.id)) {
                ++passed;
                excludedSeen.insert(c.id);
            } else {
                disagreements.push_back(c.id + " (" + c.type + ", refused: " + message + ")");
            }
        } else if (c.type == "not-wf") {
            if (!reader) {
                ++passed;
                ++notWfRefused;
            } else if (libxml) {
                ++passed; // libxml2 accepts it as well: a gap of libxml2, not of the reader
                libxmlGaps.push_back(c.id);
            } else {
                disagreements.push_back(c.id + " (not-wf, refused by libxml2, read by the reader)");
            }
            if (!reader && libxml)
                ++stricterThanLibxml;
        } else {
            // "error" cases: a processor may or may not report them; only surviving them counts.
            ++passed;
            ++errorCases;
        }
    }

    std::printf("W3C XML conformance suite: %zu cases in the catalog, %d run, %d passed, %zu disagree, "
                "%zu documents missing (%.2f s)\n",
                cases.size(), run, passed, disagreements.size(), missing.size(),
                static_cast<double>(timer.elapsed()) / 1000.0);
    std::printf("  well-formed (valid + invalid) read: %d; not-wf refused: %d (%d of them accepted by "
                "libxml2); error cases survived: %d\n",
                wfAccepted, notWfRefused, stricterThanLibxml, errorCases);
    for (const auto& [reason, count] : skipped)
        std::printf("  skipped (read for crashes only), %s: %d\n", reason.c_str(), count);
    std::printf("  not-wf accepted by libxml2 itself (known libxml2 gaps, %zu): %s\n", libxmlGaps.size(),
                joined(libxmlGaps).c_str());

    EXPECT_TRUE(missing.empty()) << "catalogued documents not found: " << joined(missing);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " cases disagree:\n  " << [&] {
        std::string s;
        for (const std::string& d : disagreements)
            s += d + "\n  ";
        return s;
    }();
    for (const auto& [id, why] : deliberateRefusals)
        EXPECT_TRUE(excludedSeen.count(id))
            << id << " is excluded (" << why << ") but the reader now reads it, or it is no longer run";
}
