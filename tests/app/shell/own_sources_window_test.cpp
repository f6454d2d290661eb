// Own sources in the main window: the catalog after a start with a sources file, a file that cannot be
// used, the button that opens the sources window, and the catalog after accepting it.
#include "app/consulta_net.h"
#include "app/fuentes_propias.h"
#include "app/page_control.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "modal_dialog.h"
#include "platform/data/widgets/db_edit.h"
#include "platform/data/widgets/db_lookup_combo_box.h"
#include "scoped_config_home.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

// Two own rows in the attribute-per-field form. PORTAL_M is on the portal's host, and OTRO is on
// another host with an empty publisher and the mode DMC.
const QByteArray kTwoRows = R"(<?xml version="1.0" encoding="UTF-8"?>
<fuentes>
  <fuente ID_DATO_NET="PORTAL_M" DATO_NET="Medias mensuales"
    RUTA_ARCHIVO="https://data-api.ecb.europa.eu/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata"
    ID_TIPO_DATO_NET="CM" ORGANISMO="Banco Central Europeo" ID_FORMATO_ARCHIVO="xml" ID_PROCESADO_DATO_NET="MDC"/>
  <fuente ID_DATO_NET="OTRO" DATO_NET="Otro organismo" RUTA_ARCHIVO="https://example.org/datos.xml"
    ID_TIPO_DATO_NET="CM" ORGANISMO="" ID_FORMATO_ARCHIVO="xml" ID_PROCESADO_DATO_NET="DMC"/>
</fuentes>
)";

// Sets the data server variable for the object's lifetime. The destructor unsets it rather than
// restoring any earlier value.
struct ScopedDataServer {
    explicit ScopedDataServer(const char* server) { qputenv(settings::kDataServerVariable, server); }
    ~ScopedDataServer() { qunsetenv(settings::kDataServerVariable); }
};

// Reads one field of every record by index with asStringAt.
QStringList column(data::Dataset* table, const char* field)
{
    QStringList values;
    for (int r = 0; r < table->recordCount(); ++r)
        values << table->fieldByName(field)->asStringAt(r);
    return values;
}

TEST(OwnSourcesWindow, OwnRowsFollowTheShippedOnesReadOnlyAndWorkLikeThem)
{
    test::ScopedConfigHome config;
    config.write(QStringLiteral("fuentes.xml"), kTwoRows);
    test::FakeDesktopServices desktop;
    // The data server that own rows on the portal's host are pointed to.
    ScopedDataServer mirror("http://127.0.0.1:9");
    TfConsultaNet window;
    window.show();
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();

    data::Dataset* d = window.cdsDatos;
    // The four shipped rows come first, then the own rows in the file's order. Codes keep the case
    // written in the file.
    EXPECT_EQ(column(d, "ID_DATO_NET"),
              QStringList({"ECB_EC90", "ECB_ECD", "ECB_ECd99", "ECB_ECd99S", "PORTAL_M", "OTRO"}));
    // The data server takes the portal's address too, path and query kept; another host stays.
    EXPECT_EQ(column(d, "RUTA_ARCHIVO").mid(4),
              QStringList({"http://127.0.0.1:9/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata",
                           "https://example.org/datos.xml"}));
    // The own source keeps the portal address as written. Only the catalog row is rewritten to the
    // data server.
    EXPECT_EQ(
        window.ownSources().at(0).RUTA_ARCHIVO,
        QStringLiteral(
            "https://data-api.ecb.europa.eu/service/data/EXR/M..EUR.SP00.A?format=structurespecificdata"));

    // Read-only like the shipped rows; the record editors, lookups and the currency filter follow them.
    d->setRecNo(5);
    // Record numbers count from 1 here, so 5 is PORTAL_M. edit() throws because the catalog is
    // read-only.
    EXPECT_THROW(d->edit(), data::DatabaseError);
    EXPECT_EQ(window.dbeID->text(), QStringLiteral("PORTAL_M"));
    EXPECT_EQ(window.DBLookupComboBox1->currentText(), QStringLiteral("Moneda - Fecha - Cambio"));
    // For PORTAL_M the currency group is hidden, while for OTRO, just below, it is shown.
    EXPECT_FALSE(window.gbMoneda->isVisible());
    d->setRecNo(6);
    EXPECT_EQ(window.dbePlano->text(), QString());
    EXPECT_TRUE(window.gbMoneda->isVisible());
    // currentCatalogRow gives the address as an optional, and for OTRO it is the file's own
    // address.
    EXPECT_EQ(window.currentCatalogRow().RUTA_ARCHIVO.value_or(QString()),
              QStringLiteral("https://example.org/datos.xml"));
}

TEST(OwnSourcesWindow, AnUnusableFileIsReportedOnceAndKeptAsBakWhenTheWindowIsAccepted)
{
    test::ScopedConfigHome config;
    // Cut at 200 bytes, the text ends inside the first row's attributes, so it is not well formed.
    const QByteArray broken = kTwoRows.left(200);
    config.write(QStringLiteral("fuentes.xml"), broken);
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    window.show();
    // Exactly one message, shown during construction, before any dialog is opened.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.lastMessage().contains(config.file(QStringLiteral("fuentes.xml"))));
    EXPECT_TRUE(desktop.lastMessage().contains(QStringLiteral("no es un documento XML bien formado")));
    // The file is refused as a whole, so only the four shipped rows remain in the catalog.
    EXPECT_EQ(window.cdsDatos->recordCount(), 4);
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml")), broken);

    // Cancelled: still nothing written.
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    // With no handler the dialog is shut without accepting; the returned object name shows the
    // sources window did open.
    EXPECT_EQ(test::runWithModal([&] { window.btFuentesPropias->click(); }),
              QStringLiteral("TfFuentesPropias"));
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml")), broken);
    EXPECT_FALSE(QFile::exists(config.file(QStringLiteral("fuentes.xml.bak"))));

    // Accepted with a template: the broken file is kept beside the new one.
    test::runWithModal([&] { window.btFuentesPropias->click(); },
                       [](QWidget* modal) {
                           auto* sources = qobject_cast<TfFuentesPropias*>(modal);
                           ASSERT_TRUE(sources);
                           // The template adds one row, ECB_EXR_M, which is the only own row after
                           // accepting.
                           sources->addTemplate(monthlyTemplate());
                           sources->btAceptar->click();
                       });
    // Accepting reloads the catalog without reporting the old file again.
    EXPECT_EQ(desktop.messages.size(), 1u) << desktop.lastMessage().toStdString();
    EXPECT_EQ(config.read(QStringLiteral("fuentes.xml.bak")), broken);
    EXPECT_EQ(column(window.cdsDatos, "ID_DATO_NET").mid(4), QStringList{"ECB_EXR_M"});
    // The reloaded catalog stays read-only.
    EXPECT_TRUE(window.cdsDatos->readOnly());
    EXPECT_EQ(readOwnSources(ownSourcesPath(), ownSourcesRules()).rows.size(), 1u);
}

TEST(OwnSourcesWindow, TheButtonSitsInTheFreeStripAfterSave)
{
    test::ScopedConfigHome config;
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
    // The window's minimum size is the tightest layout the button must still fit in.
    window.resize(window.minimumSize());
    window.show();
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    QPushButton* button = window.btFuentesPropias;
    EXPECT_EQ(button->objectName(), QStringLiteral("btFuentesPropias"));
    EXPECT_EQ(button->text(), QStringLiteral("&Fuentes propias..."));
    const QRect r = button->geometry();
    // Below the frames of the commands, above the tree's top edge, at the right.
    EXPECT_GT(r.top(), window.Bevel2->geometry().bottom());
    EXPECT_LE(r.bottom(), window.tvDatos->geometry().top() - 1);
    EXPECT_EQ(r.right(), window.tvDatos->geometry().right() - 2);
    // The longest size text the label can show, grown to its full width with adjustSize. Every
    // visible direct child of the page except the two bevels must then stay clear of the button.
    window.lblSize->setText(QStringLiteral("Descargados 123.456.789 de 123.456.789 bytes"));
    window.lblSize->adjustSize();
    for (QWidget* other : window.TabSheet1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isVisible() && other != window.Bevel1 && other != window.Bevel2) {
            EXPECT_FALSE(r.intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
    // Anchored top and right: a wider, taller window keeps its distance to the right edge.
    const int fromRight = window.TabSheet1->width() - r.right();
    window.resize(window.width() + 100, window.height() + 50);
    EXPECT_EQ(window.TabSheet1->width() - button->geometry().right(), fromRight);
    EXPECT_EQ(button->geometry().top(), r.top());
    // Tab moves from btSave straight to the button.
    EXPECT_EQ(window.btSave->nextInFocusChain(), button);
}

} // namespace
} // namespace kvo::app
