// The converter: its arithmetic and texts at one day's rates, and its bar in the rates window
// following the table's cursor.
#include "app/converter.h"
#include "app/rates_window.h"
#include "fake_desktop_services.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kvo::app {
namespace {

const QLocale spanish(QLocale::Spanish, QLocale::Spain);

TEST(Converter, ArithmeticAndTextsAtOneDaysRates)
{
    // Units per euro on 3 March 2025; CHF has no rate that day; XAU's stored rate is unusable.
    const RateOf rateOf = [](const QString& c) -> std::optional<double> {
        static const QHash<QString, double> rates = {{"USD", 1.0479}, {"JPY", 157.59}, {"GBP", 0.82735},
                                                     {"ISK", 146.3},  {"KRW", 1530.2}, {"XAU", 0.0}};
        return rates.contains(c) ? std::optional<double>(rates[c]) : std::nullopt;
    };
    const QDate day(2025, 3, 3);
    const struct {
        const char* amount;
        const char* from;
        const char* to;
        const char* first;
        const char* second; // "" when the conversion fails
    } cases[] = {
        // The same currency.
        {"10", "USD", "USD", "10,00 USD = 10,00 USD", "1 USD = 1,0000 USD · cambio del 03/03/2025"},
        // EUR on either side; EUR has two decimals.
        {"1", "EUR", "USD", "1,00 EUR = 1,05 USD", "1 EUR = 1,0479 USD · cambio del 03/03/2025"},
        {"100", "USD", "EUR", "100,00 USD = 95,43 EUR", "1 USD = 0,9543 EUR · cambio del 03/03/2025"},
        // Two currencies other than the euro, grouping typed and shown; no decimals for JPY.
        {"2.500,00", "USD", "JPY", "2.500,00 USD = 375.966 JPY",
         "1 USD = 150,3865 JPY · cambio del 03/03/2025"},
        // A cross rate below 0.01 has six decimals.
        {"1", "JPY", "GBP", "1 JPY = 0,01 GBP", "1 JPY = 0,005250 GBP · cambio del 03/03/2025"},
        // KRW and ISK have no minor unit.
        {"1.234.567", "KRW", "ISK", "1.234.567 KRW = 118.035 ISK",
         "1 KRW = 0,0956 ISK · cambio del 03/03/2025"},
        {"0,5", "EUR", "KRW", "0,50 EUR = 765 KRW", "1 EUR = 1.530,2000 KRW · cambio del 03/03/2025"},
        // Shown rounded as the decimal value reads (the double nearest 1.095 lies just below it).
        {"1,095", "EUR", "EUR", "1,10 EUR = 1,10 EUR", "1 EUR = 1,0000 EUR · cambio del 03/03/2025"},
        // Grouping is optional, but groups are of three.
        {"1234,5", "EUR", "GBP", "1.234,50 EUR = 1.021,36 GBP", "1 EUR = 0,8274 GBP · cambio del 03/03/2025"},
        {"12.34", "EUR", "GBP", "Importe no válido", ""},
        {"1.2345", "EUR", "GBP", "Importe no válido", ""},
        // Zero and negative amounts convert (a credit note is negative); no "-0".
        {"0", "EUR", "JPY", "0,00 EUR = 0 JPY", "1 EUR = 157,5900 JPY · cambio del 03/03/2025"},
        {"-2,5", "EUR", "USD", "-2,50 EUR = -2,62 USD", "1 EUR = 1,0479 USD · cambio del 03/03/2025"},
        {"-0,001", "EUR", "USD", "0,00 EUR = 0,00 USD", "1 EUR = 1,0479 USD · cambio del 03/03/2025"},
        // A missing or unusable rate, on either side, names its currency and the day.
        {"1", "USD", "CHF", "Sin cambio de CHF el 03/03/2025", ""},
        {"1", "CHF", "EUR", "Sin cambio de CHF el 03/03/2025", ""},
        {"1", "XAU", "USD", "Sin cambio de XAU el 03/03/2025", ""},
        // Amounts that cannot be read.
        {"", "EUR", "USD", "Importe no válido", ""},
        {"abc", "EUR", "USD", "Importe no válido", ""},
        {"1e5", "EUR", "USD", "Importe no válido", ""},
        {"1.5", "EUR", "USD", "Importe no válido", ""},
        {"1,2,3", "EUR", "USD", "Importe no válido", ""},
        {"-", "EUR", "USD", "Importe no válido", ""},
        // Fifteen significant digits at most.
        {"123.456.789.012.345", "EUR", "EUR", "123.456.789.012.345,00 EUR = 123.456.789.012.345,00 EUR",
         "1 EUR = 1,0000 EUR · cambio del 03/03/2025"},
        {"1234567890123456", "EUR", "EUR", "Importe no válido", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.from + " -> " + c.to);
        const ConversionResult r = convert(QString::fromUtf8(c.amount), QString::fromLatin1(c.from),
                                           QString::fromLatin1(c.to), day, rateOf, spanish);
        EXPECT_EQ(r.first, QString::fromUtf8(c.first));
        EXPECT_EQ(r.second, QString::fromUtf8(c.second));
        EXPECT_EQ(r.converted, *c.second != '\0');
    }
}

TEST(Converter, ReadsAmountsInTheLocalesForm)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    const struct {
        const QLocale& locale;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {spanish, " 7 ", 7.0},
        {spanish, ",5", 0.5},
        {spanish, "12,", 12.0},
        {spanish, "+1.000", 1000.0},
        {spanish, "0,000000000000001234", 1.234e-15}, // leading zeros are not significant
        {spanish, "1.000,500000000000000", 1000.5},   // nor are trailing decimal zeros
        {spanish, "0.500", std::nullopt},             // no group starts with a zero
        {english, "2,500.75", 2500.75},
        {english, "2.500,75", std::nullopt},
        {french, "2 500,75", 2500.75}, // a plain blank where the locale groups with a no-break one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.locale.name().toStdString());
        const std::optional<double> read = readAmount(QString::fromUtf8(c.text), c.locale);
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.value);
        }
    }
}

// The bar in the rates window, on a small table: the 5th of January has USD and JPY, the 3rd JPY only.
class ConverterBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(spanish);
        retrieval::TreeData tree;
        const auto top = tree.addNode(retrieval::TreeData::NoParent, "Cambio 1 Euro");
        const auto fifth = tree.addNode(top, "2024-01-05");
        tree.addNode(fifth, "USD = 1,0950");
        tree.addNode(fifth, "JPY = 157,5");
        tree.addNode(tree.addNode(top, "2024-01-03"), "JPY = 156,1");
        tree.finish();
        window.reset(
            openRatesWindow(tree, retrieval::ConversionMode::DateFirst, QStringLiteral("x"), nullptr));
        ASSERT_NE(window, nullptr);
        bar = window->gbConvertir;
        ASSERT_NE(bar, nullptr);
    }
    QString result() const { return bar->lbResultado->text(); }

    test::FakeDesktopServices desktop;
    std::unique_ptr<TfTablaGrafico> window;
    ConverterBar* bar = nullptr;
};

TEST_F(ConverterBarTest, StartsFromOneEuroInTheCursorsCurrencyAndFollowsTheCursor)
{
    EXPECT_EQ(bar->objectName(), QStringLiteral("gbConvertir"));
    EXPECT_EQ(bar->title(), QStringLiteral("Convertir"));
    EXPECT_EQ(bar->edImporte->text(), QStringLiteral("1"));
    const QStringList offered = {"EUR", "USD", "JPY"};
    for (QComboBox* selector : {bar->cbDe, bar->cbA}) {
        QStringList items;
        for (int i = 0; i < selector->count(); ++i)
            items << selector->itemText(i);
        EXPECT_EQ(items, offered);
    }
    EXPECT_EQ(bar->cbDe->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(bar->cbA->currentText(), QStringLiteral("USD")); // the cursor's column
    EXPECT_EQ(bar->btIntercambiar->text(), QStringLiteral("⇄"));
    EXPECT_EQ(bar->btIntercambiar->toolTip(), QStringLiteral("Intercambiar monedas"));
    EXPECT_EQ(bar->btCopiarResultado->text(), QStringLiteral("Copiar"));
    EXPECT_EQ(result(), QStringLiteral("1,00 EUR = 1,10 USD\n1 EUR = 1,0950 USD · cambio del 05/01/2024"));

    // Typed amount and currencies recompute at once.
    bar->edImporte->setText(QStringLiteral("1.000"));
    ConverterBar::select(bar->cbDe, QStringLiteral("USD"));
    ConverterBar::select(bar->cbA, QStringLiteral("JPY"));
    EXPECT_EQ(result(),
              QStringLiteral("1.000,00 USD = 143.836 JPY\n1 USD = 143,8356 JPY · cambio del 05/01/2024"));

    // The cursor on the 3rd (no USD that day) through the grid; back on the 5th with a click.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    grid::TClientDataSetGrid& grid = *window->cdsgCambios;
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(result(), QStringLiteral("Sin cambio de USD el 03/01/2024"));
    EXPECT_FALSE(bar->btCopiarResultado->isEnabled());
    const QRect first = grid.visualRect(grid.model()->index(0, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    EXPECT_EQ(result(),
              QStringLiteral("1.000,00 USD = 143.836 JPY\n1 USD = 143,8356 JPY · cambio del 05/01/2024"));
    // Sorted by JPY the 3rd comes first, but the cursor stays on its record.
    grid.TitleClick(grid.Columns()[2]);
    EXPECT_TRUE(result().endsWith(QStringLiteral("05/01/2024")));
    bar->edImporte->setText(QStringLiteral("mil"));
    EXPECT_EQ(result(), QStringLiteral("Importe no válido"));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ConverterBarTest, SwapsCopiesAndIsReachedFromTheKeyboard)
{
    bar->edImporte->setText(QStringLiteral("2.000"));
    ConverterBar::select(bar->cbA, QStringLiteral("JPY"));
    bar->btIntercambiar->click();
    EXPECT_EQ(bar->cbDe->currentText(), QStringLiteral("JPY"));
    EXPECT_EQ(bar->cbA->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(bar->edImporte->text(), QStringLiteral("2.000"));
    EXPECT_EQ(result(),
              QStringLiteral("2.000 JPY = 12,70 EUR\n1 JPY = 0,006349 EUR · cambio del 05/01/2024"));

    QGuiApplication::clipboard()->clear();
    bar->btCopiarResultado->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2.000 JPY = 12,70 EUR"));

    // After the grid in the tab order, in the bar's order; Ctrl+K from anywhere in the window.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->cdsgCambios->setFocus();
    QWidget* w = window->cdsgCambios;
    for (QWidget* expected :
         std::initializer_list<QWidget*>{bar->edImporte, bar->cbDe, bar->btIntercambiar, bar->cbA,
                                         bar->lbResultado, bar->btCopiarResultado}) {
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        EXPECT_EQ(w, expected) << w->objectName().toStdString();
    }
    QTest::keyClick(window->cdsgCambios, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), bar->edImporte);
    EXPECT_EQ(bar->edImporte->selectedText(), QStringLiteral("2.000"));
}

} // namespace
} // namespace kvo::app
