// The whole road through the real window: a catalog row fetched from a local mirror of the data
// server, shown as a tree, expanded; and a local file read through the same command.
#include "app/consulta_net.h"
#include "app/retrieval/retrieval_form.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "http_test_server.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

const QByteArray dailyDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<gesmes:Envelope xmlns:gesmes="http://www.gesmes.org/xml/2002-08-01" xmlns="http://www.ecb.int/vocabulary/2002-08-01/eurofxref">
  <gesmes:subject>Reference rates</gesmes:subject>
  <Cube>
    <Cube time="2026-07-06">
      <Cube currency="USD" rate="1.1776"/>
      <Cube currency="JPY" rate="169.84"/>
    </Cube>
  </Cube>
</gesmes:Envelope>
)";

const QStringList dailyTree = {QStringLiteral("Cambio 1 Euro"), QStringLiteral("  2026-07-06"),
                               QStringLiteral("    USD = 1,1776"), QStringLiteral("    JPY = 169,84")};

// Sets the data server for the windows built while it lives.
struct ScopedDataServer {
    explicit ScopedDataServer(const QUrl& url)
    {
        qputenv(settings::kDataServerVariable, url.toString(QUrl::RemovePath).toUtf8());
    }
    ~ScopedDataServer() { qunsetenv(settings::kDataServerVariable); }
};

TEST(EndToEnd, FetchesTheDailyRowFromTheMirrorShowsAndExpandsIt)
{
    test::HttpTestServer server;
    server.route("/stats/eurofxref/eurofxref-daily.xml", test::HttpTestResponse::ok(dailyDocument));
    ScopedDataServer mirror(server.url(QStringLiteral("/")));
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();

    window.cdsDatos->next(); // "ECB_ECD", the last day
    ASSERT_EQ(window.cdsDatos->fieldByName(QStringLiteral("ID_DATO_NET"))->asString(),
              QStringLiteral("ECB_ECD"));
    window.btProcesarXML->click();

    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("User-Agent"),
              QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_EQ(test::treeLines(*window.tvDatos->model()), dailyTree);
    EXPECT_EQ(desktop.busyDepth, 0);
    EXPECT_TRUE(window.isEnabled());

    window.btExpandTV->click();
    const QModelIndex top = window.tvDatos->model()->index(0, 0);
    EXPECT_TRUE(window.tvDatos->isExpanded(top));
    EXPECT_TRUE(window.tvDatos->isExpanded(window.tvDatos->model()->index(0, 0, top)));
    // Every item of the tree is 18 pixels high, whatever its font asks for.
    for (const QModelIndex& item : {top, window.tvDatos->model()->index(0, 0, top)})
        EXPECT_EQ(window.tvDatos->visualRect(item).height(), 18);
}

TEST(EndToEnd, ReadsALocalFileShownUnderItsPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daily.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dailyDocument);
    }
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.ckbALocal->setChecked(true);
    desktop.openAnswers = {path};
    window.btProcesarXML->click();
    EXPECT_EQ(desktop.openDialogTitles, QStringList{QStringLiteral("Cargar")});
    QStringList expected = dailyTree;
    expected[0] = path;
    EXPECT_EQ(test::treeLines(*window.tvDatos->model()), expected);
}

} // namespace
} // namespace kvo::app
