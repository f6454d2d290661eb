// The window "Fuentes propias": new rows and their first values, the checks on Aceptar, Cancelar and
// Escape, the data portal's templates, and a large pasted block.
#include "app/catalog.h"
#include "app/consulta_net.h"
#include "app/fuentes_propias.h"
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "modal_dialog.h"
#include "platform/data/dataset.h"
#include "scoped_config_home.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// One row as "ID|DATO_NET|RUTA_ARCHIVO|ID_TIPO_DATO_NET|ORGANISMO|ID_FORMATO_ARCHIVO|ID_PROCESADO_DATO_NET".
QString line(const OwnSource& s)
{
    // The order follows the comment above, and empty fields leave adjacent bars: a row with no
    // ORGANISMO gives "…|CM||xml|…".
    return QStringList{s.ID_DATO_NET, s.DATO_NET,           s.RUTA_ARCHIVO,         s.ID_TIPO_DATO_NET,
                       s.ORGANISMO,   s.ID_FORMATO_ARCHIVO, s.ID_PROCESADO_DATO_NET}
        .join(QLatin1Char('|'));
}

// The order is preserved, so comparing two lists also checks the order of the rows.
QStringList lines(const std::vector<OwnSource>& rows)
{
    QStringList out;
    for (const OwnSource& s : rows)
        out << line(s);
    return out;
}

// The index follows the template menu's order, and callers check the action count before using it.
QAction* menuItem(const TfFuentesPropias& w, int index)
{
    return w.pmPlantillas->actions().at(index);
}

class FuentesPropiasTest : public testing::Test {
protected:
    // The save target is the path inside the temporary config home. Showing the window lets key
    // clicks and visibility checks work.
    std::unique_ptr<TfFuentesPropias> open(const std::vector<OwnSource>& rows = {})
    {
        auto w = std::make_unique<TfFuentesPropias>(tables, rows);
        w->setSaveTarget(ownSourcesPath(), false);
        w->show();
        return w;
    }

    // Members are built in order: the config home exists before any path is asked for, and owner
    // exists before the catalog tables it parents.
    test::ScopedConfigHome config;
    test::FakeDesktopServices desktop;
    QObject owner;
    // No server listens at this address, and nothing in these tests fetches.
    CatalogTables tables = buildCatalog(&owner, QStringLiteral("http://127.0.0.1:8080"));
};

TEST_F(FuentesPropiasTest, NewRowsStartAsCurrencyRatesInXmlAndAceptarSavesThem)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Fuentes propias"));
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->btAceptar->text(), QStringLiteral("&Aceptar"));
    EXPECT_EQ(w->btCancelar->text(), QStringLiteral("&Cancelar"));
    EXPECT_EQ(w->btPlantillas->text(), QStringLiteral("Plantillas del BCE"));
    EXPECT_EQ(w->cdsgFuentes->metaObject()->className(), QByteArray("kvo::grid::TClientDataSetGrid"));
    QStringList stored;
    // Lookup fields are skipped, leaving only the stored columns with their sizes.
    for (const data::Field* f : w->cdsFuentes->fields()) {
        if (!f->isLookup())
            stored << f->fieldName() + QLatin1Char('/') + QString::number(f->size());
    }
    EXPECT_EQ(stored, QStringList({"ID_DATO_NET/16", "DATO_NET/100", "RUTA_ARCHIVO/250", "ID_TIPO_DATO_NET/6",
                                   "ORGANISMO/100", "ID_FORMATO_ARCHIVO/5", "ID_PROCESADO_DATO_NET/6"}));

    // A spreadsheet's cells, the first line with empty cells where the defaults stand, the second with
    // every value.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("P1\tMi fuente\thttps://example.org/p.xml\t\t\t\t\r\n"
                       "P2\tOtra\thttp://example.org/q\tXX\tOrg\thtml\tMDC\r\n"));
    // The first line's empty cells take the defaults CM, xml and NDF, as the expected saved lines
    // show. The second line is kept as typed, and its lookup shows the description of MDC.
    w->cdsgFuentes->PegarLineasDuplicar();
    EXPECT_EQ(w->cdsFuentes->state(), data::dsInsert); // the last pasted row waits to be posted
    EXPECT_EQ(w->cdsFuentes->fieldByName("L_PROCESADO_DATO_NET")->asString(),
              QStringLiteral("Moneda - Fecha - Cambio"));

    // Down on the last row types a new row with the same first values; untouched, it is not saved.
    w->cdsgFuentes->setFocus();
    // The appended row only starts as an insert with the type CM. It is not counted or modified,
    // so Aceptar drops it, and the two expected lines are the only ones saved.
    QTest::keyClick(w->cdsgFuentes, Qt::Key_Down);
    EXPECT_EQ(w->cdsFuentes->state(), data::dsInsert);
    EXPECT_EQ(w->cdsFuentes->recordCount(), 2);
    EXPECT_EQ(w->cdsFuentes->fieldByName("ID_TIPO_DATO_NET")->asString(), QStringLiteral("CM"));
    EXPECT_FALSE(w->cdsFuentes->modified());

    w->btAceptar->click();
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const QStringList expected = {"P1|Mi fuente|https://example.org/p.xml|CM||xml|NDF",
                                  "P2|Otra|http://example.org/q|XX|Org|html|MDC"};
    EXPECT_EQ(lines(w->savedSources()), expected);
    // Reading the written file back gives the same two rows, so the write and the read agree.
    EXPECT_EQ(lines(readOwnSources(ownSourcesPath(), ownSourcesRules()).rows), expected);
}

TEST_F(FuentesPropiasTest, AceptarNamesTheFirstBadRowAndSavesNothing)
{
    const OwnSource good{"A", "a", "http://h/a", "CM", "", "xml", "DMC"};
    auto w = open({good,
                   {"B", "b", "http://h/b", "CM", "", "xml", "NDF"},
                   {"C", "c", "", "CM", "", "xml", "MDC"},
                   {"", "", "", "", "", "", ""}});
    // Only the first bad row is reported, numbered from 1. Row 3 lacks its address; row 4, which
    // is entirely empty, is not named yet.
    w->btAceptar->click();
    EXPECT_EQ(desktop.messageTexts(), QStringList{"Fila 3: falta la dirección (RUTA_ARCHIVO)"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->result(), QDialog::Accepted);
    // The cursor moves to the bad row and the grid selects the missing column, ready for typing.
    EXPECT_EQ(w->cdsFuentes->recNo(), 3);
    ASSERT_TRUE(w->cdsgFuentes->SelectedField());
    EXPECT_EQ(w->cdsgFuentes->SelectedField()->fieldName(), QStringLiteral("RUTA_ARCHIVO"));
    // When any row fails, nothing is written.
    EXPECT_FALSE(QFile::exists(ownSourcesPath()));

    // A pending edit is posted before the checks: the fixed row passes, the next one is named.
    w->cdsFuentes->edit();
    // The edit is left pending. Aceptar posts it before checking, so row 3 passes. Row 4 is then
    // reported for its code, so the code is checked before the address.
    w->cdsFuentes->fieldByName("RUTA_ARCHIVO")->setAsString(QStringLiteral("https://h/c"));
    w->btAceptar->click();
    EXPECT_EQ(desktop.lastMessage(), QStringLiteral("Fila 4: falta el código (ID_DATO_NET)"));
    EXPECT_FALSE(QFile::exists(ownSourcesPath()));
}

TEST_F(FuentesPropiasTest, CancelarAndEscapeDiscardEveryChange)
{
    const OwnSource kept{"A", "a", "http://h/a", "CM", "", "xml", "DMC"};
    // The same discard is checked twice, once with the button and once with the key.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancelar");
        auto w = open({kept});
        w->cdsFuentes->edit();
        w->cdsFuentes->fieldByName("DATO_NET")->setAsString(QStringLiteral("cambiada"));
        if (escape)
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->btCancelar->click();
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->savedSources().empty());
        EXPECT_FALSE(QFile::exists(ownSourcesPath()));
    }
}

TEST_F(FuentesPropiasTest, TemplatesAreAppendedOnce)
{
    // This row's code is the one the second template would add.
    auto w = open({{"ECB_EXR_A", "mine", "http://h/a", "CM", "", "xml", "MDC"}});
    ASSERT_EQ(w->pmPlantillas->actions().size(), 3);
    EXPECT_EQ(menuItem(*w, 0)->text(),
              QStringLiteral("Cambio medio mensual del euro, BCE (portal de datos)"));
    menuItem(*w, 0)->trigger();
    menuItem(*w, 0)->trigger();
    // The first template's second trigger and this one each add nothing and give one message, in
    // trigger order.
    menuItem(*w, 1)->trigger(); // its code is already a row of the list
    EXPECT_EQ(desktop.messageTexts(), QStringList({"La fuente \"ECB_EXR_M\" ya está en la lista",
                                                   "La fuente \"ECB_EXR_A\" ya está en la lista"}));

    // The daily series asks for its currency: three letters, turned to capitals.
    const QString dialog =
        test::runWithModal([&] { menuItem(*w, 2)->trigger(); },
                           [](QWidget* modal) {
                               // The currency dialog's only line edit, and its OK button.
                               auto* edit = modal->findChild<QLineEdit*>();
                               QPushButton* ok =
                                   modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                               QTest::keyClicks(edit, QStringLiteral("us"));
                               // OK stays disabled until three letters are typed.
                               EXPECT_FALSE(ok->isEnabled());
                               QTest::keyClicks(edit, QStringLiteral("d"));
                               // Letters typed in lower case appear in capitals.
                               EXPECT_EQ(edit->text(), QStringLiteral("USD"));
                               ok->click();
                           });
    // runWithModal returns the object name of the currency dialog.
    EXPECT_EQ(dialog, QStringLiteral("idMoneda"));
    // Templates are appended after the existing row in trigger order. The daily code takes the
    // currency as a suffix, and the currency goes into the address key.
    EXPECT_EQ(
        lines(w->rows()),
        QStringList(
            {"ECB_EXR_A|mine|http://h/a|CM||xml|MDC",
             "ECB_EXR_M|Cambio medio mensual del euro, BCE (portal de datos)|"
             "https://data-api.ecb.europa.eu/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata|"
             "CM|Banco Central Europeo|xml|MDC",
             "ECB_EXR_D_USD|Cambio diario del euro frente a una moneda desde 1999, BCE (portal de datos)|"
             "https://data-api.ecb.europa.eu/service/data/EXR/D.USD.EUR.SP00.A?format=structurespecificdata|"
             "CM|Banco Central Europeo|xml|MDC"}));
    // The yearly key builds the same form of address as the monthly one, with frequency letter A.
    EXPECT_EQ(
        dataPortalAddress(yearlyTemplate().key),
        QStringLiteral(
            "https://data-api.ecb.europa.eu/service/data/EXR/A..EUR.SP00.A?format=structurespecificdata"));
}

TEST_F(FuentesPropiasTest, ATenThousandRowPasteIsCheckedThenSavedAndReadBackEqual)
{
    // A spreadsheet's block of plain rows: a code, a description and an address of about 40 characters,
    // the other cells empty.
    QString text;
    for (int i = 1; i <= 10000; ++i) {
        // Row 9000 alone has no address. The others are zero-padded to five digits, so row 42 ends
        // in "00042.xml".
        const QString address =
            i == 9000
                ? QString()
                : QStringLiteral("https://datos.example.org/serie/%1.xml").arg(i, 5, 10, QLatin1Char('0'));
        // Seven cells per line: code, description, address and four empty cells for the defaults.
        text += QStringLiteral("FUENTE%1\tSerie número %1\t%2\t\t\t\t\r\n").arg(i).arg(address);
    }
    QGuiApplication::clipboard()->setText(text);
    auto w = open();
    w->cdsgFuentes->PegarLineasDuplicar();
    w->btAceptar->click();
    // Ten thousand rows are still checked in order, and the first failure, row 9000, is named.
    EXPECT_EQ(desktop.messageTexts(), QStringList{"Fila 9000: falta la dirección (RUTA_ARCHIVO)"});
    EXPECT_EQ(w->cdsFuentes->recNo(), 9000);
    EXPECT_FALSE(QFile::exists(ownSourcesPath()));

    // The row is corrected in place, and Aceptar posts the edit before checking again.
    w->cdsFuentes->edit();
    w->cdsFuentes->fieldByName("RUTA_ARCHIVO")
        ->setAsString(QStringLiteral("https://datos.example.org/serie/09000.xml"));
    w->btAceptar->click();
    // The count stays at one: the second Aceptar shows no new message.
    EXPECT_EQ(desktop.messages.size(), 1u) << desktop.lastMessage().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const std::vector<OwnSource> accepted = w->savedSources();
    ASSERT_EQ(accepted.size(), 10000u);
    EXPECT_EQ(line(accepted[9999]),
              QStringLiteral(
                  "FUENTE10000|Serie número 10000|https://datos.example.org/serie/10000.xml|CM||xml|NDF"));
    // The written file stays within the limit the next start will accept.
    EXPECT_LE(QFileInfo(ownSourcesPath()).size(), kMaxOwnSourcesBytes);
    const OwnSourcesRead saved = readOwnSources(ownSourcesPath(), ownSourcesRules());
    EXPECT_EQ(saved.error, QString());
    EXPECT_TRUE(saved.rows == accepted);

    // The next start shows them after the shipped rows.
    w.reset();
    // The new main window reads the saved file as it is built.
    TfConsultaNet started;
    EXPECT_TRUE(desktop.messages.size() == 1u) << desktop.lastMessage().toStdString();
    EXPECT_TRUE(started.ownSources() == accepted);
    // 10004 records: the 10000 own rows after the four shipped ones.
    EXPECT_EQ(started.cdsDatos->recordCount(), 10004);
}

TEST_F(FuentesPropiasTest, RowsThatWouldPassTheFileLimitStayInTheWindowUntilFewerFit)
{
    // Long addresses: ten thousand of them pass the file's megabyte, so the next start would refuse the
    // file. It is not written and the rows stay in the open window.
    QString text;
    // Each address is at least 122 characters, with 20 for the host part, 100 letters, a slash and
    // the row number, so ten thousand of them exceed a megabyte.
    const QString path = QStringLiteral("https://example.org/") + QString(100, QLatin1Char('p'));
    for (int i = 1; i <= 10000; ++i)
        text += QStringLiteral("S%1\tF\t%2/%1\t\t\t\t\r\n").arg(i).arg(path);
    QGuiApplication::clipboard()->setText(text);
    auto w = open();
    w->cdsgFuentes->PegarLineasDuplicar();
    w->btAceptar->click();
    // The only message is the size refusal. The window stays open and writes nothing.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.lastMessage().contains(QStringLiteral("1 MB como máximo")))
        << desktop.lastMessage().toStdString();
    EXPECT_NE(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->cdsFuentes->recordCount(), 10000);
    EXPECT_FALSE(QFile::exists(ownSourcesPath()));

    // Fewer rows fit, and are saved in their order.
    w->cdsFuentes->setRecNo(5001);
    while (w->cdsFuentes->recordCount() > 5000)
        w->cdsFuentes->deleteRecord();
    // 5000 rows of about 130 bytes fit, so Aceptar saves them with no new message.
    w->btAceptar->click();
    EXPECT_EQ(desktop.messages.size(), 1u) << desktop.lastMessage().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const OwnSourcesRead saved = readOwnSources(ownSourcesPath(), ownSourcesRules());
    EXPECT_EQ(saved.error, QString());
    ASSERT_EQ(saved.rows.size(), 5000u);
    EXPECT_EQ(line(saved.rows[4999]),
              QStringLiteral("S5000|F|") + path + QStringLiteral("/5000|CM||xml|NDF"));
}

} // namespace
} // namespace kvo::app
