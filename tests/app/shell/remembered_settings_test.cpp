// What the program remembers between runs: written when its windows close, read when they are built,
// value by value, in a configuration folder of the test's own (XDG_CONFIG_HOME).
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/rates_window.h"
#include "app/remembered_settings.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "http_test_server.h"
#include "platform/data/widgets/db_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

using FileDialog = ui::DesktopServices::FileDialog;

class RememberedSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv(settings::kDataServerVariable);
    }
    QString file() const { return config.path() + QStringLiteral("/kvo/kvo.ini"); }
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(config.path() + QStringLiteral("/kvo"));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QString code(const TfConsultaNet& w)
    {
        return w.currentCatalogRow().ID_DATO_NET.value_or(QString());
    }
    static retrieval::TreeData ratesTree(const char* second = "JPY = 157,5")
    {
        retrieval::TreeData tree;
        const auto day = tree.addNode(tree.addNode(retrieval::TreeData::NoParent, "x"), "2024-01-05");
        tree.addNode(day, "USD = 1,0950");
        tree.addNode(day, second);
        tree.finish();
        return tree;
    }

    QTemporaryDir config;
    QTemporaryDir files;
};

TEST_F(RememberedSettingsTest, MainWindowComesBackAsItWasLeft)
{
    const QRect geometry(12, 34, 795, 590);
    const QString document = files.filePath(QStringLiteral("daily.xml"));
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<r><Cube time='2024-01-05'><Cube currency='USD' rate='1.09'/></Cube></r>");
    }
    {
        test::FakeDesktopServices desktop;
        TfConsultaNet window;
        // A new user's start.
        EXPECT_EQ(window.pcConsulta->currentWidget(), window.TabSheet2);
        EXPECT_EQ(code(window), QStringLiteral("ECB_EC90"));
        window.setGeometry(geometry);
        window.setWindowState(Qt::WindowMaximized);
        window.pcConsulta->setCurrentWidget(window.TabSheet1);
        window.cdsDatos->setRecNo(3);
        window.ckbFMoneda->setChecked(true);
        window.eMoneda->setText(QStringLiteral("JPY"));
        // Local files and the network are not remembered: each start fetches from the network.
        window.ckbALocal->setChecked(true);
        window.ckbNPEspecial->setChecked(true);
        desktop.openAnswers = {document};
        window.btProcesarXML->click();
        desktop.setDialogFolder(FileDialog::Save, files.path());
        window.btClose->click();
        EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    }
    ASSERT_TRUE(QFile::exists(file()));
    {
        test::FakeDesktopServices desktop;
        TfConsultaNet again;
        EXPECT_EQ(again.geometry(), geometry);
        EXPECT_TRUE(again.isMaximized());
        EXPECT_EQ(again.pcConsulta->currentWidget(), again.TabSheet1);
        EXPECT_EQ(code(again), QStringLiteral("ECB_ECd99"));
        EXPECT_TRUE(again.ckbFMoneda->isChecked());
        EXPECT_EQ(again.eMoneda->text(), QStringLiteral("JPY"));
        EXPECT_FALSE(again.ckbALocal->isChecked());
        EXPECT_FALSE(again.ckbNPEspecial->isChecked());
        // The open dialog starts where the last file was chosen.
        again.ckbALocal->setChecked(true);
        again.btProcesarXML->click();
        EXPECT_EQ(desktop.openDialogFolders, QStringList{files.path()});
        EXPECT_EQ(desktop.dialogFolder(FileDialog::Save), files.path());
    }

    // A code gone from the catalog leaves the first row; a window that would lie off every screen
    // comes back centred, and never smaller than its minimum size.
    {
        QSettings s(file(), QSettings::IniFormat);
        s.setValue(QStringLiteral("MainWindow/catalogRow"), QStringLiteral("ECB_NO_ESTA"));
        s.setValue(QStringLiteral("MainWindow/x"), 40000);
        s.setValue(QStringLiteral("MainWindow/width"), 100);
        s.setValue(QStringLiteral("MainWindow/maximized"), false);
    }
    TfConsultaNet moved;
    EXPECT_EQ(code(moved), QStringLiteral("ECB_EC90"));
    EXPECT_EQ(moved.pcConsulta->currentWidget(), moved.TabSheet1);
    EXPECT_FALSE(moved.isMaximized());
    EXPECT_EQ(moved.size(), QSize(790, 590));
    const QRect screen = moved.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(moved.geometry().center())) << moved.geometry().x();
}

TEST_F(RememberedSettingsTest, RatesWindowsShareTheirSizeAndConverter)
{
    test::FakeDesktopServices desktop;
    {
        std::unique_ptr<TfTablaGrafico> window(
            openRatesWindow(ratesTree(), retrieval::ConversionMode::DateFirst, QStringLiteral("a"), nullptr));
        ASSERT_NE(window, nullptr);
        window->resize(900, 500);
        window->gbConvertir->edImporte->setText(QStringLiteral("2.500,5"));
        ConverterBar::select(window->gbConvertir->cbDe, QStringLiteral("JPY"));
        ConverterBar::select(window->gbConvertir->cbA, QStringLiteral("USD"));
        window->close();
    }
    std::unique_ptr<TfTablaGrafico> again(
        openRatesWindow(ratesTree(), retrieval::ConversionMode::DateFirst, QStringLiteral("b"), nullptr));
    EXPECT_EQ(again->size(), QSize(900, 500));
    EXPECT_EQ(again->gbConvertir->edImporte->text(), QStringLiteral("2.500,5"));
    EXPECT_EQ(again->gbConvertir->cbDe->currentText(), QStringLiteral("JPY"));
    EXPECT_EQ(again->gbConvertir->cbA->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(again->gbConvertir->lbResultado->text(),
              QStringLiteral("2.501 JPY = 17,38 USD\n1 JPY = 0,006952 USD · cambio del 05/01/2024"));
    // A document without JPY: that selector starts as a new one would (EUR), the other keeps USD.
    std::unique_ptr<TfTablaGrafico> other(openRatesWindow(
        ratesTree("GBP = 0,86"), retrieval::ConversionMode::DateFirst, QStringLiteral("c"), nullptr));
    EXPECT_EQ(other->gbConvertir->cbDe->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(other->gbConvertir->cbA->currentText(), QStringLiteral("USD"));
}

TEST_F(RememberedSettingsTest, BrokenFilesAreIgnoredValueByValue)
{
    const struct {
        const char* name;
        QByteArray content;
        std::optional<remembered::Page> page; // what is still read
        std::optional<QString> from;
    } cases[] = {
        {"binary", QByteArray("\x00\xff\xfe[\x01=\x02\n\xc3", 9), std::nullopt, std::nullopt},
        {"wrong kinds",
         "[MainWindow]\nx=a\ny=1.5\nwidth=@Rect(1 2 3 4)\nheight=\nmaximized=quizas\n"
         "page=consult, about\ncatalogRow=\ncurrencyFilter=2\ncurrency=usd\n"
         "[RatesWindow]\nwidth=ancho\nheight=500\nfrom=usd\nto=EURO\namount=1e5\n",
         std::nullopt, std::nullopt},
        {"out of range",
         "[MainWindow]\nx=99999999999\ny=0\nwidth=-800\nheight=600\npage=3\n"
         "[Dialogs]\nopenFolder=relative/folder\nsaveFolder=/no/such/folder\n"
         "[RatesWindow]\nwidth=0\nheight=0\nfrom=\"USD\\n\"\n",
         std::nullopt, std::nullopt},
        {"some values good", "[MainWindow]\nwidth=abc\npage=consult\n[RatesWindow]\nfrom=JPY\nto=12\n",
         remembered::Page::Consult, QStringLiteral("JPY")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        const remembered::MainWindow m = remembered::readMainWindow();
        EXPECT_FALSE(m.geometry.has_value());
        EXPECT_FALSE(m.maximized);
        EXPECT_EQ(m.page, c.page);
        EXPECT_FALSE(m.catalogRow.has_value());
        EXPECT_FALSE(m.currencyFilter.has_value());
        EXPECT_FALSE(m.currency.has_value());
        EXPECT_EQ(m.openFolder, QString());
        EXPECT_EQ(m.saveFolder, QString());
        const remembered::RatesWindow r = remembered::readRatesWindow();
        EXPECT_FALSE(r.size.has_value());
        EXPECT_EQ(r.from, c.from);
        EXPECT_FALSE(r.to.has_value());
        EXPECT_FALSE(r.amount.has_value());
    }
    // The program starts on such a file as a new one would.
    writeFile(cases[1].content);
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    EXPECT_EQ(window.pcConsulta->currentWidget(), window.TabSheet2);
    EXPECT_EQ(code(window), QStringLiteral("ECB_EC90"));
    EXPECT_FALSE(window.ckbFMoneda->isChecked());
    EXPECT_EQ(window.eMoneda->text(), QStringLiteral("USD"));
    EXPECT_EQ(window.size(), TfConsultaNet::kDesignClientSize);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(RememberedSettingsTest, SavingThatFailsSaysSoInOneLineAndNothingElse)
{
    // Two ways a folder refuses files whoever runs the test: the settings file is a folder, and the
    // configuration folder is a file.
    QDir().mkpath(file());
    QFile plain(files.filePath(QStringLiteral("no-es-carpeta")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& home : {config.path(), plain.fileName()}) {
        SCOPED_TRACE(home.toStdString());
        qputenv("XDG_CONFIG_HOME", home.toUtf8());
        test::FakeDesktopServices desktop;
        testing::internal::CaptureStderr();
        {
            TfConsultaNet window;
            window.pcConsulta->setCurrentWidget(window.TabSheet1);
            window.close();
        }
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_NE(error.find("no se pudieron guardar los ajustes"), std::string::npos) << error;
        EXPECT_TRUE(desktop.messages.empty());
    }
}

// The whole road: fetch, open the rates window, convert, close; start again and find it all.
TEST_F(RememberedSettingsTest, ProgramStartsAgainWhereTheUserLeftIt)
{
    test::HttpTestServer server;
    server.route(
        "/stats/eurofxref/eurofxref-daily.xml",
        test::HttpTestResponse::ok("<r><Cube><Cube time='2025-03-03'><Cube currency='USD' rate='1.0479'/>"
                                   "<Cube currency='JPY' rate='157.59'/></Cube></Cube></r>"));
    qputenv(settings::kDataServerVariable,
            server.url(QStringLiteral("/")).toString(QUrl::RemovePath).toUtf8());
    const QString converted =
        QStringLiteral("2.500,00 USD = 375.966 JPY\n1 USD = 150,3865 JPY · cambio del 03/03/2025");
    auto openRates = [](TfConsultaNet& window) -> TfTablaGrafico* {
        window.btProcesarXML->click();
        window.btTablaGrafico->click();
        const QList<TfTablaGrafico*> opened = window.findChildren<TfTablaGrafico*>();
        return opened.size() == 1 ? opened[0] : nullptr;
    };
    test::FakeDesktopServices desktop;
    {
        TfConsultaNet window;
        window.show();
        window.pcConsulta->setCurrentWidget(window.TabSheet1);
        window.cdsDatos->setRecNo(2); // ECB_ECD, the last day
        TfTablaGrafico* rates = openRates(window);
        ASSERT_NE(rates, nullptr) << desktop.lastMessage().toStdString();
        rates->gbConvertir->edImporte->setText(QStringLiteral("2.500"));
        ConverterBar::select(rates->gbConvertir->cbDe, QStringLiteral("USD"));
        ConverterBar::select(rates->gbConvertir->cbA, QStringLiteral("JPY"));
        EXPECT_EQ(rates->gbConvertir->lbResultado->text(), converted);
        window.close(); // the rates window closes with it and remembers its converter
        EXPECT_FALSE(rates->isVisible());
    }
    TfConsultaNet window;
    window.show();
    EXPECT_EQ(window.pcConsulta->currentWidget(), window.TabSheet1);
    EXPECT_EQ(code(window), QStringLiteral("ECB_ECD"));
    TfTablaGrafico* rates = openRates(window);
    ASSERT_NE(rates, nullptr) << desktop.lastMessage().toStdString();
    EXPECT_EQ(rates->gbConvertir->cbDe->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(rates->gbConvertir->cbA->currentText(), QStringLiteral("JPY"));
    EXPECT_EQ(rates->gbConvertir->lbResultado->text(), converted);
    EXPECT_EQ(server.requests().size(), 2);
    qunsetenv(settings::kDataServerVariable);
}

// The program paints its about page first and builds the consult page after that paint. However the
// user reaches that page (waiting, turning to it at once, closing before the paint), it comes complete
// and with what was remembered; a window left on the consult page is built whole before it shows.
TEST_F(RememberedSettingsTest, ConsultPageBuiltAfterTheFirstPaintKeepsWhatWasRemembered)
{
    using ConsultPage = TfConsultaNet::ConsultPage;
    test::FakeDesktopServices desktop;
    remembered::MainWindow left;
    left.page = remembered::Page::About;
    left.geometry = QRect(20, 30, 900, 650); // larger than designed: the controls move and grow
    left.catalogRow = QStringLiteral("ECB_ECd99");
    left.currencyFilter = true;
    left.currency = QStringLiteral("JPY");
    ASSERT_TRUE(remembered::writeMainWindow(left, file()));
    auto expectRemembered = [](const TfConsultaNet& window) {
        ASSERT_NE(window.retrieval, nullptr);
        EXPECT_EQ(code(window), QStringLiteral("ECB_ECd99"));
        EXPECT_EQ(window.DBEdit1->text(),
                  window.cdsDatos->fieldByName(QStringLiteral("DATO_NET"))->asString());
        EXPECT_TRUE(window.ckbFMoneda->isChecked());
        EXPECT_EQ(window.eMoneda->text(), QStringLiteral("JPY"));
    };
    TfConsultaNet whole;
    whole.show();
    {
        TfConsultaNet window(nullptr, ConsultPage::AfterFirstPaint);
        EXPECT_EQ(window.cdsgDatos, nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.retrieval != nullptr; }));
        expectRemembered(window);
        window.pcConsulta->setCurrentWidget(window.TabSheet1);
        whole.pcConsulta->setCurrentWidget(whole.TabSheet1);
        // Placed as in a window built whole, for the size the window has, and in the same tab order.
        for (const char* name : {"cdsgDatos", "dbeArchivo", "gbMoneda", "tvDatos", "btFuentesPropias"}) {
            const auto* placed = window.findChild<QWidget*>(QString::fromLatin1(name));
            const auto* reference = whole.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(placed, nullptr) << name;
            EXPECT_EQ(placed->geometry(), reference->geometry()) << name;
            EXPECT_EQ(placed->isVisible(), reference->isVisible()) << name;
            EXPECT_EQ(placed->nextInFocusChain()->objectName(), reference->nextInFocusChain()->objectName())
                << name;
        }
    }
    {
        // Turned to before the first paint: the page shows complete.
        TfConsultaNet window(nullptr, ConsultPage::AfterFirstPaint);
        window.show();
        window.pcConsulta->setCurrentWidget(window.TabSheet1);
        expectRemembered(window);
        EXPECT_TRUE(window.cdsgDatos->isVisible());
        EXPECT_TRUE(window.gbMoneda->isVisible()); // the first row reads rates by date
    }
    {
        // Closed before the first paint: what was remembered is written back, not lost.
        TfConsultaNet window(nullptr, ConsultPage::AfterFirstPaint);
        window.close();
        const remembered::MainWindow kept = remembered::readMainWindow(file());
        EXPECT_EQ(kept.page, remembered::Page::About);
        EXPECT_EQ(kept.catalogRow, QStringLiteral("ECB_ECd99"));
        EXPECT_EQ(kept.currencyFilter, true);
        EXPECT_EQ(kept.currency, QStringLiteral("JPY"));
    }
    left.page = remembered::Page::Consult;
    ASSERT_TRUE(remembered::writeMainWindow(left, file()));
    TfConsultaNet onConsult(nullptr, ConsultPage::AfterFirstPaint);
    EXPECT_EQ(onConsult.pcConsulta->currentWidget(), onConsult.TabSheet1);
    expectRemembered(onConsult);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
}

} // namespace
} // namespace kvo::app
