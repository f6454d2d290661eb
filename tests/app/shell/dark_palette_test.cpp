// Fixed text colours under a dark palette: kept exactly on light palettes, lightened to a readable
// contrast on dark ones, as the controls really draw them; the chart takes the dark theme.
#include "app/clickable_label.h"
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/rates_window.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "fake_desktop_services.h"
#include "grid/dialogs/cds_grid_calculos.h"
#include "platform/data/widgets/db_edit.h"
#include "platform/ui/readable_colour.h"
#include "shared_data.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

using ui::contrastRatio;
using ui::readableOn;

TEST(ReadableColour, LightBackgroundsKeepTheColourDarkOnesGetItLighterInItsHue)
{
    const QColor blue(Qt::blue), maroon(128, 0, 0), link(17, 102, 170), lightBlue(200, 221, 253);
    const QColor white(Qt::white), face(240, 240, 240), dark(53, 53, 53), black(Qt::black);
    const struct {
        QColor fixed, background;
        bool kept;
    } cases[] = {
        {blue, white, true},      {maroon, face, true},    {link, white, true},
        {lightBlue, white, true}, {blue, dark, false},     {maroon, dark, false},
        {link, black, false},     {lightBlue, dark, true}, // already readable there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixed.name().toStdString() + " on " + c.background.name().toStdString());
        const QColor drawn = readableOn(c.fixed, c.background);
        if (c.kept) {
            EXPECT_EQ(drawn, c.fixed);
            continue;
        }
        EXPECT_GE(contrastRatio(drawn, c.background), 4.5);
        EXPECT_NEAR(drawn.hslHueF(), c.fixed.hslHueF(), 0.01);
        EXPECT_GT(drawn.lightnessF(), c.fixed.lightnessF());
        // Lightened no further than the contrast needs (with a small margin for blended glyph edges).
        EXPECT_LT(contrastRatio(drawn, c.background), 5.2);
    }
    // A background too light for any colour to reach the contrast: white, the most there is.
    EXPECT_EQ(readableOn(blue, QColor(120, 120, 120)), QColor(Qt::white));
    EXPECT_EQ(readableOn(maroon, QColor(125, 125, 125)), QColor(Qt::white));
}

// The colour a control draws its text in: the pixel of its picture that differs most from its
// background, among pixels of the expected hue's family (not grey borders).
QColor renderedText(QWidget* widget, const QColor& background)
{
    const QImage image = widget->grab().toImage();
    QColor best = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hslSaturationF() < 0.3f)
                continue;
            if (contrastRatio(c, background) > contrastRatio(best, background))
                best = c;
        }
    return best;
}

class DarkPalette : public testing::Test {
protected:
    void SetUp() override
    {
        saved = QApplication::palette();
        QPalette p;
        p.setColor(QPalette::Window, QColor(53, 53, 53));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Base, QColor(42, 42, 42));
        p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::Button, QColor(53, 53, 53));
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(p);
    }
    void TearDown() override { QApplication::setPalette(saved); }

    QPalette saved;
    test::FakeDesktopServices desktop;
};

TEST_F(DarkPalette, FixedColourTextsAreDrawnReadableAndTheChartIsDark)
{
    TfConsultaNet window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.lblSize->setText(QStringLiteral("Terminado: XXXXXXXX"));
    window.lblSize->adjustSize();
    const struct {
        const char* name;
        QWidget* widget;
        QPalette::ColorRole background;
    } controls[] = {
        {"dbeArchivo", window.dbeArchivo, QPalette::Base},
        {"btProcesarXML", window.btProcesarXML, QPalette::Button},
        {"btSave", window.btSave, QPalette::Button},
        {"lblSize", window.lblSize, QPalette::Window},
    };
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const QColor background = c.widget->palette().color(c.background);
        EXPECT_LT(background.lightnessF(), 0.5);
        const QColor drawn = renderedText(c.widget, background);
        EXPECT_GE(contrastRatio(drawn, background), 4.5) << drawn.name().toStdString();
    }
    // The about page keeps its white panel, and on it the links keep their colour.
    EXPECT_EQ(window.Label34->palette().color(QPalette::WindowText), QColor(17, 102, 170));

    // The rates window: its notice, its chart.
    retrieval::TreeData tree;
    const auto top = tree.addNode(retrieval::TreeData::NoParent, "Cambio 1 Euro");
    tree.addNode(tree.addNode(top, "2024-01-05"), "USD = 1,09");
    tree.addNode(top, "suelto");
    tree.finish();
    std::unique_ptr<TfTablaGrafico> rates(
        openRatesWindow(tree, retrieval::ConversionMode::DateFirst, QStringLiteral("x"), nullptr));
    ASSERT_NE(rates, nullptr);
    ASSERT_FALSE(rates->lblAviso->text().isEmpty());
    const QColor notice = renderedText(rates->lblAviso, rates->lblAviso->palette().color(QPalette::Window));
    EXPECT_GE(contrastRatio(notice, rates->lblAviso->palette().color(QPalette::Window)), 4.5);
    EXPECT_EQ(rates->chCambios->chart()->theme(), QChart::ChartThemeDark);

    // The calculations' names on the grid's dark cells.
    grid_dialogs::TfCDSGridCalculos calc(rates->cdsgCambios);
    calc.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc));
    const QColor cells = calc.cdsgCalculos->Columns()[0]->Color();
    const QColor names = renderedText(calc.cdsgCalculos->viewport(), cells);
    EXPECT_GE(contrastRatio(names, cells), 4.5) << names.name().toStdString();

    // Back to a light palette while the window is open: the fixed colours as they were designed.
    QApplication::setPalette(saved);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.dbeArchivo->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(window.btSave->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_EQ(window.lblSize->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(rates->chCambios->chart()->theme(), QChart::ChartThemeLight);
}

// Not a check: with KVO_SCREENSHOT_DIR set, saves the rates window of a real 90-day document under
// the dark palette as a picture there.
TEST_F(DarkPalette, RatesWindowPicture)
{
    const QString folder = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    if (folder.isEmpty() || test::ecbDataDir().isEmpty())
        GTEST_SKIP() << "KVO_SCREENSHOT_DIR not set or no shared ECB documents";
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    xml::XmlDocument document;
    document.loadFromFile(test::ecbDataDir() + QStringLiteral("/hist90d-2025-04.xml"));
    retrieval::TreeData tree;
    retrieval::ConversionOptions options;
    options.mode = retrieval::ConversionMode::DateFirst;
    retrieval::XmlTreeConversion(document, tree, options)
        .convert(document.root(), tree.addNode(retrieval::TreeData::NoParent, "Cambio 1 Euro"));
    tree.finish();
    std::unique_ptr<TfTablaGrafico> rates(
        openRatesWindow(tree, retrieval::ConversionMode::DateFirst,
                        QStringLiteral("Cambio del euro 90 últimos días, ECB"), nullptr));
    ASSERT_NE(rates, nullptr);
    rates->resize(1100, 560);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rates.get()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rates->grab().save(folder + QStringLiteral("/tabla-grafico-oscuro.png")));
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace kvo::app
