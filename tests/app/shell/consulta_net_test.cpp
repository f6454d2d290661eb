// The main window: start state, layout and anchors, tab order, links and the catalog's controls.
#include "app/catalog_grid.h"
#include "app/clickable_label.h"
#include "app/consulta_net.h"
#include "app/image_button.h"
#include "app/page_control.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "formaids/focus_helper.h"
#include "formaids/keys_on_form.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/widgets/db_edit.h"
#include "platform/data/widgets/db_lookup_combo_box.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

using test::FakeDesktopServices;

class ConsultaNetTest : public testing::Test {
protected:
    // With the data-server variable unset, every test sees the catalog's own addresses whatever
    // the environment holds; ConsultaNetServer shows that the variable changes them.
    void SetUp() override { qunsetenv(settings::kDataServerVariable); }

    // Shows the window with the consult page and makes the grid's row current.
    void showConsultPage()
    {
        // The window is waited on until it is active, so key clicks and focus checks work on real
        // focus. An ASSERT inside this helper only returns from it, which is why callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.pcConsulta->setCurrentWidget(window.TabSheet1);
    }

    // Clicks the centre of a row's cell the way a user would, so the grid's selection is what
    // moves the dataset. The first visual column is mapped to its logical index because columns
    // can be reordered or hidden.
    void selectRow(int row)
    {
        QTableView* grid = window.cdsgDatos;
        const int column = grid->horizontalHeader()->logicalIndex(0);
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Reads the named field of the dataset's current record as text.
    QString field(const char* name) const { return window.cdsDatos->fieldByName(name)->asString(); }

    FakeDesktopServices desktop;
    TfConsultaNet window;
};

TEST_F(ConsultaNetTest, StartsOnTheAboutPageWithTheFirstSourceAndTheCurrencyFilter)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Peltrix KVO: Consulta de datos en Internet (1.0.3.0)"));
    EXPECT_EQ(window.size(), QSize(790, 579));
    EXPECT_EQ(window.pcConsulta->currentWidget(), window.TabSheet2);
    // The about tab's caption is six spaces.
    EXPECT_EQ(window.pcConsulta->tabBar()->tabText(0), QStringLiteral("      "));
    EXPECT_EQ(window.pcConsulta->tabBar()->tabText(1), QStringLiteral("&Consultar"));
    // recNo counts from 1 while the grid's rows count from 0; both point at the first catalog row.
    EXPECT_EQ(window.cdsDatos->recNo(), 1);
    EXPECT_EQ(window.cdsgDatos->currentIndex().row(), 0);
    EXPECT_EQ(window.dbeID->text(), QStringLiteral("ECB_EC90"));
    EXPECT_EQ(window.dbeArchivo->text(),
              QStringLiteral("http://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist-90d.xml"));
    EXPECT_EQ(window.DBLookupComboBox1->currentText(), QStringLiteral("Fecha - Moneda - Cambio"));
    EXPECT_FALSE(window.gbMoneda->isHidden());
    EXPECT_FALSE(window.ckbFMoneda->isChecked());
    EXPECT_EQ(window.eMoneda->text(), QStringLiteral("USD"));
    EXPECT_FALSE(window.ckbALocal->isChecked());
    EXPECT_FALSE(window.ckbNPEspecial->isChecked());
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    EXPECT_EQ(window.lblSize->text(), QStringLiteral("       "));
    EXPECT_EQ(window.tvDatos->model()->rowCount(), 0); // the tree starts empty
    // With autoEdit off, typing in a record editor does not put the dataset into edit state.
    EXPECT_FALSE(window.dsDatos->autoEdit());

    // isVisibleTo works before the window is shown; isVisible needs the window shown and the page
    // current.
    window.show();
    EXPECT_TRUE(window.gbMoneda->isVisibleTo(window.TabSheet1));
    EXPECT_TRUE(window.btClose->isVisible());
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    EXPECT_TRUE(window.btClose->isVisible()); // in the tab row, on both pages
    EXPECT_TRUE(window.gbMoneda->isVisible());
}

// The window's designed controls, by name.
const char* const kControls[] = {"pcConsulta",
                                 "btClose",
                                 "TabSheet2",
                                 "TabSheet1",
                                 "Panel1",
                                 "iLogo",
                                 "imLogoPeltrix",
                                 "Label34",
                                 "lEmail",
                                 "cdsgDatos",
                                 "Bevel1",
                                 "dbeID",
                                 "DBEdit1",
                                 "dbeArchivo",
                                 "DBEdit13",
                                 "DBLookupComboBox2",
                                 "dbePlano",
                                 "DBEdit4",
                                 "DBLookupComboBox3",
                                 "DBEdit2",
                                 "DBLookupComboBox1",
                                 "Bevel2",
                                 "ckbALocal",
                                 "ckbNPEspecial",
                                 "btProcesarXML",
                                 "btSave",
                                 "gbMoneda",
                                 "ckbFMoneda",
                                 "eMoneda",
                                 "ProgressBar1",
                                 "tvDatos",
                                 "btExpandTV",
                                 "Label1",
                                 "Label7",
                                 "Label2",
                                 "Label6",
                                 "Label4",
                                 "Label3",
                                 "Label5",
                                 "lblSize"};

// Controls that others are laid on by design: the page control (the exit button sits in its tab row),
// the frames around the record editors and the commands, and the tree (its expand button).
bool carriesOthers(const QWidget* w)
{
    // The carriers are matched by exact object name; carriesOthers is only consulted for
    // overlapping siblings.
    static const QStringList carriers{"pcConsulta", "Bevel1", "Bevel2", "tvDatos"};
    return carriers.contains(w->objectName());
}

TEST_F(ConsultaNetTest, ControlsHaveTheirNamesAndCaptions)
{
    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"btClose", "&Salir"},
        {"ckbALocal", "Arc&hivo Local"},
        {"ckbNPEspecial", "No procesado"},
        {"btProcesarXML", "&Procesa XML"},
        {"btSave", "&Guardar en local"},
        {"ckbFMoneda", "Filtrar"},
        {"btExpandTV", "Expandir --&>"},
    };
    // Every designed control must exist somewhere under the window, whatever its parent.
    for (const char* name : kControls)
        EXPECT_NE(window.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    for (const auto& c : captions) {
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // The caption is read through the generic "text" property, so checkboxes and picture
        // buttons are checked alike; "&" marks the mnemonic letter.
        EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.caption)) << c.name;
    }
    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"Label1", "Dato Net"}, {"Label7", "Archivo *@"}, {"Label2", "Tipo Dato"}, {"Label6", "Organismo"},
        {"Label4", "Formato"},  {"Label3", "Procesado"},  {"Label5", "*?"},        {"lblSize", "       "},
    };
    for (const auto& l : labels) {
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(l.name));
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(l.text)) << l.name;
    }
    EXPECT_EQ(window.gbMoneda->title(), QStringLiteral("Filtrar Moneda"));
    EXPECT_EQ(
        window.dbeArchivo->toolTip(),
        QStringLiteral(
            "Pulsa \"Insertar\" para buscar la ruta del archivo y \"Inicio\" para mostrar el archivo."));
    EXPECT_EQ(window.ckbALocal->toolTip(), QStringLiteral("Cargar los datos desde un fichero local"));
    EXPECT_EQ(window.ckbNPEspecial->toolTip(), QStringLiteral("No se procesa de forma especial"));
    // Tooltips and the address label are built from the settings' maker address and email, not
    // stored as fixed text.
    EXPECT_EQ(window.iLogo->toolTip(), settings::makerWebAddress() + QStringLiteral("/peltrixzam.php"));
    EXPECT_EQ(window.imLogoPeltrix->toolTip(), settings::makerWebAddress());
    EXPECT_EQ(window.Label34->text(), settings::makerWebAddress());
    EXPECT_EQ(window.lEmail->text(), settings::makerEmail());
    EXPECT_EQ(window.iLogo->pictureRect(), QRect(5, 3, 120, 120)); // centred, not scaled
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_EQ(window.tvDatos->font().pixelSize(), 13);
    EXPECT_EQ(window.tvDatos->indentation(), 19);
    EXPECT_EQ(window.dbeArchivo->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(window.Label34->palette().color(QPalette::WindowText), QColor(17, 102, 170));
    EXPECT_TRUE(window.Label34->font().bold());
    EXPECT_EQ(window.lblSize->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

// What the user sees of the layout, at the designed size and enlarged: every control inside its parent,
// and clear of the others except where it is laid on a control that carries it, wholly inside that one.
TEST_F(ConsultaNetTest, ControlsLieInsideTheirParentAndClearOfEachOther)
{
    // The window is shown so that the anchors and layout have been applied before geometries are
    // read.
    window.show();
    // The window is checked at its designed size and at a size 100 pixels wider and 60 pixels
    // taller.
    for (const QSize& size : {QSize(790, 579), QSize(890, 639)}) {
        window.resize(size);
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QList<QWidget*> controls;
        for (const char* name : kControls)
            controls << window.findChild<QWidget*>(QString::fromLatin1(name));
        for (QWidget* w : controls) {
            ASSERT_NE(w, nullptr);
            // A geometry is in its parent's coordinates, so it must lie within the rectangle from
            // (0,0) to the parent's size.
            EXPECT_TRUE(QRect(QPoint(), w->parentWidget()->size()).contains(w->geometry()))
                << w->objectName().toStdString();
        }
        // Each pair is seen in both orders; the test is symmetric, so an overlap counts once as a
        // failure for each order.
        for (QWidget* a : controls) {
            for (QWidget* b : controls) {
                // The pages of the page control share their place: one is shown at a time.
                if (a == b || a->parentWidget() != b->parentWidget() || a->isHidden() || b->isHidden() ||
                    !a->geometry().intersects(b->geometry()))
                    continue;
                // An overlap is allowed only when one sibling is a carrier and wholly contains the
                // other, as with the exit button in the tab row.
                const bool aOnB = carriesOthers(b) && b->geometry().contains(a->geometry());
                const bool bOnA = carriesOthers(a) && a->geometry().contains(b->geometry());
                EXPECT_TRUE(aOnB || bOnA)
                    << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(ConsultaNetTest, CaptionsFitTheirControls)
{
    for (QCheckBox* box : {window.ckbALocal, window.ckbNPEspecial, window.ckbFMoneda}) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The room is the style's content rectangle beside the check mark. With TextShowMnemonic,
        // the "&" takes no width when the text is measured.
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QRect text = box->fontMetrics().boundingRect(room, Qt::TextShowMnemonic, box->text());
        EXPECT_LE(text.width(), room.width()) << box->objectName().toStdString();
    }
    for (auto* button : {window.btClose, window.btProcesarXML, window.btSave}) {
        auto* image = qobject_cast<ImageButton*>(button);
        ASSERT_NE(image, nullptr);
        // captionRect is the picture button's own area for text; the caption must fit in it both
        // across and down once it is word-wrapped.
        const QRect room = image->captionRect();
        const QRect text = image->fontMetrics().boundingRect(
            room, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, image->text());
        EXPECT_TRUE(room.contains(text)) << image->objectName().toStdString();
    }
    // Each label of a record editor ends before its editor begins, on the editor's row.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {window.Label1, window.dbeID},    {window.Label7, window.dbeArchivo},
        {window.Label2, window.DBEdit13}, {window.Label6, window.dbePlano},
        {window.Label4, window.DBEdit4},  {window.Label3, window.DBEdit2},
        {window.Label5, window.eMoneda},
    };
    for (const auto& [label, editor] : rows) {
        const QRect l = label->geometry(), e = editor->geometry();
        // Each label must end left of its editor, and its vertical centre must fall within the
        // editor's top and bottom.
        EXPECT_LT(l.right(), e.left()) << label->objectName().toStdString();
        EXPECT_GE(l.center().y(), e.top()) << label->objectName().toStdString();
        EXPECT_LE(l.center().y(), e.bottom()) << label->objectName().toStdString();
    }
    const QString expand = QStringLiteral("Expandir -->");
    // "Expandir -->" is the caption without its "&", and 8 pixels are left as a margin around it.
    EXPECT_LE(window.btExpandTV->fontMetrics().horizontalAdvance(expand) + 8, window.btExpandTV->width());
}

TEST_F(ConsultaNetTest, ControlsKeepTheirDistanceToTheEdgesTheyFollow)
{
    window.show();
    // The geometries are keyed by object name; only the named controls in the cases are looked up
    // afterwards.
    std::map<QString, QRect> before;
    for (QWidget* w : window.findChildren<QWidget*>())
        before[w->objectName()] = w->geometry();
    window.resize(790 + 100, 579 + 60);
    // Returns the change as a QRect of dx, dy, dwidth and dheight, so a default QRect, whose width
    // and height are both 0, means nothing moved.
    auto moved = [&](const char* name) {
        const QString key = QString::fromLatin1(name);
        const QRect now = window.findChild<QWidget*>(key)->geometry();
        const QRect was = before[key];
        return QRect(now.x() - was.x(), now.y() - was.y(), now.width() - was.width(),
                     now.height() - was.height());
    };
    const struct {
        const char* name;
        QRect change; // dx, dy, dwidth, dheight
    } cases[] = {
        {"pcConsulta", {0, 0, 100, 60}}, {"TabSheet1", {0, 0, 100, 60}},
        {"btClose", {0, 0, 0, 0}},       {"Panel1", {0, 0, 100, 60}},
        {"iLogo", {0, 0, 100, 0}},       {"Label34", {0, 0, 100, 0}},
        {"cdsgDatos", {0, 0, 100, 0}},   {"Bevel1", {100, 0, 0, 0}},
        {"dbeArchivo", {100, 0, 0, 0}},  {"DBLookupComboBox1", {100, 0, 0, 0}},
        {"Label3", {100, 0, 0, 0}},      {"btSave", {100, 0, 0, 0}},
        {"gbMoneda", {100, 0, 0, 0}},    {"ckbFMoneda", {0, 0, 0, 0}},
        {"ProgressBar1", {0, 0, 0, 0}},  {"lblSize", {0, 0, 0, 0}},
        {"tvDatos", {0, 0, 100, 60}},    {"btExpandTV", {100, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moved(c.name), c.change);
    }
    // The distance to the right edge is the designed one: the bevel ends at the page's edge.
    EXPECT_EQ(window.TabSheet1->width() - window.Bevel1->geometry().right() - 1, 0);

    // Back to the design size, everything is where it was laid out.
    window.resize(790, 579);
    for (const char* name : {"cdsgDatos", "tvDatos", "Bevel1", "iLogo"})
        EXPECT_EQ(moved(name), QRect()) << name;
}

TEST_F(ConsultaNetTest, SizedToTheirTextLabelsKeepTheirTextOnAResize)
{
    // The transfer label takes the width of each new text; a later resize keeps that width.
    window.show();
    const QPoint place = window.lblSize->pos();
    const QString progress =
        QStringLiteral("Terminado: http://127.0.0.1:8080/stats/eurofxref/eurofxref-hist.xml");
    // adjustSize fits the label's width to its new text, which is longer than the placeholder of
    // seven spaces.
    window.lblSize->setText(progress);
    window.lblSize->adjustSize();
    // The window is enlarged and then brought back: neither resize may move the label or shrink it
    // below its text.
    for (const QSize& size : {QSize(890, 639), QSize(790, 579)}) {
        window.resize(size);
        EXPECT_EQ(window.lblSize->pos(), place);
        EXPECT_GE(window.lblSize->width(), window.lblSize->fontMetrics().horizontalAdvance(progress));
    }
    // A label on the right keeps its distance to the right edge, at its own width.
    const auto toRightEdge = [&] { return window.Label3->parentWidget()->width() - window.Label3->x(); };
    const int distance = toRightEdge();
    window.resize(890, 639);
    EXPECT_EQ(toRightEdge(), distance);
    // The label also keeps its own preferred size rather than being stretched.
    EXPECT_EQ(window.Label3->size(), window.Label3->sizeHint());
}

TEST_F(ConsultaNetTest, TabWalksTheConsultPageInItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    // Starts from the grid and records the focused control after each of 11 Tab presses, reading
    // focusWidget each time because the focus moves.
    auto walk = [&] {
        window.cdsgDatos->setFocus();
        QStringList names;
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    };
    EXPECT_EQ(walk(),
              QStringList({"dbeArchivo", "ckbALocal", "ckbNPEspecial", "btProcesarXML", "btSave",
                           "btFuentesPropias", "ckbFMoneda", "eMoneda", "tvDatos", "btExpandTV", "btClose"}));
    selectRow(3); // an "MDC" row: the currency filter is hidden and skipped
    // With the filter hidden, two stops are skipped, so the walk reaches the page control's tabs
    // and wraps back to the grid.
    EXPECT_EQ(walk(), QStringList({"dbeArchivo", "ckbALocal", "ckbNPEspecial", "btProcesarXML", "btSave",
                                   "btFuentesPropias", "tvDatos", "btExpandTV", "btClose", "pcConsultaTabs",
                                   "cdsgDatos"}));
}

TEST_F(ConsultaNetTest, CurrencyFilterFollowsTheRowAndKeepsItsValuesWhileHidden)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    // The filter is changed before moving rows, so the later checks can see that its values
    // survived while hidden.
    window.ckbFMoneda->setChecked(true);
    window.eMoneda->setText(QStringLiteral("JPY"));

    selectRow(3);
    // The grid's zero-based row 3 is dataset record 4.
    EXPECT_EQ(window.cdsDatos->recNo(), 4);
    EXPECT_EQ(field("ID_PROCESADO_DATO_NET"), QStringLiteral("MDC"));
    EXPECT_FALSE(window.gbMoneda->isVisible());
    // The editors follow the row at once.
    EXPECT_EQ(window.dbeID->text(), QStringLiteral("ECB_ECd99S"));
    EXPECT_EQ(window.DBEdit2->text(), QStringLiteral("MDC"));
    EXPECT_EQ(window.DBLookupComboBox1->currentText(), QStringLiteral("Moneda - Fecha - Cambio"));
    EXPECT_EQ(window.DBLookupComboBox3->currentText(), QStringLiteral("Archivo XML"));
    EXPECT_EQ(window.DBLookupComboBox2->currentText(), QStringLiteral("Cambio de monedas"));

    selectRow(1);
    EXPECT_EQ(window.cdsDatos->recNo(), 2);
    EXPECT_TRUE(window.gbMoneda->isVisible());
    EXPECT_TRUE(window.ckbFMoneda->isChecked());
    EXPECT_EQ(window.eMoneda->text(), QStringLiteral("JPY"));

    // Moving the dataset itself moves the grid and hides the filter again.
    window.cdsDatos->last();
    // last() moves the dataset to its final record, and the grid follows to row 3.
    EXPECT_EQ(window.cdsgDatos->currentIndex().row(), 3);
    EXPECT_FALSE(window.gbMoneda->isVisible());
    EXPECT_TRUE(window.ckbFMoneda->isChecked());
}

TEST_F(ConsultaNetTest, CatalogGridShowsTenColumnsInOrderWithTheirWidths)
{
    QHeaderView* titles = window.cdsgDatos->horizontalHeader();
    QStringList shown;
    QList<int> widths;
    // Columns are read in visual order, and hidden sections are skipped, so only the ten columns
    // the user sees are counted.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (titles->isSectionHidden(logical))
            continue;
        shown << window.cdsgDatos->model()->headerData(logical, Qt::Horizontal).toString();
        widths << titles->sectionSize(logical);
    }
    EXPECT_EQ(shown, QStringList({"Dato a Consultar", "Ruta a Archivo", "Cód.", "TDN", "Tipo de Dato",
                                  "Organismo", "FA", "Formato de Archivo", "PDN", "Procesado"}));
    ASSERT_EQ(widths.size(), 10);
    EXPECT_EQ(widths[0], 350);
    EXPECT_EQ(widths[9], 300);
    // Widths are measured in digit widths plus 4 pixels. With a digit 7 pixels wide, the address
    // column is 250 × 7 + 4 = 1754 pixels.
    const int zero = QFontMetrics(window.cdsgDatos->font()).horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(widths[1], 250 * zero + 4); // the address column, much wider than the grid
    EXPECT_GT(widths[1], window.cdsgDatos->width());
    // A short field takes at least its title's width.
    const int titleWidth =
        QFontMetrics(titles->font()).horizontalAdvance(QStringLiteral("Formato de Archivo")) + 4;
    // A column is as wide as its field's characters or its title plus 4, whichever is larger. With
    // a 7-pixel digit, the field gives 354 pixels.
    EXPECT_EQ(widths[7], std::max(50 * zero + 4, titleWidth));
    EXPECT_EQ(widths[6], std::max(5 * zero + 4,
                                  QFontMetrics(titles->font()).horizontalAdvance(QStringLiteral("FA")) + 4));
    // With Tab navigation inside the grid off, Tab leaves the grid, which the tab-order walk
    // relies on.
    EXPECT_FALSE(window.cdsgDatos->tabKeyNavigation());
}

TEST(CatalogGrid, TitlesUseTheColourOfWindowText)
{
    // A palette where button text and window text differ shows which one the titles take.
    QWidget page;
    QPalette palette = page.palette();
    // Button text and window text get different colours, so the title colour shows which of the
    // two the grid takes.
    palette.setColor(QPalette::ButtonText, QColor(200, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 120));
    page.setPalette(palette);
    // owner is the parent of the catalog objects built here, and it outlives the grid made from
    // them.
    QObject owner;
    const CatalogTables tables = buildCatalog(&owner, settings::dataServer());
    data::DataSource source(tables.cdsDatos);
    // The grid is made a child of the page, so it inherits the page's palette.
    grid::TClientDataSetGrid* grid = createCatalogGrid(&source, &page);
    EXPECT_EQ(grid->TitleFontColor(), QColor(0, 0, 120));
    EXPECT_EQ(grid->TitleFont().pixelSize(), 11);
}

TEST_F(ConsultaNetTest, EditorsDoNotChangeTheReadOnlyCatalog)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    window.DBEdit1->setFocus();
    // The caret moves to the end without selecting, so the typed letters would be appended if the
    // editor accepted them.
    window.DBEdit1->end(false);
    QTest::keyClicks(window.DBEdit1, QStringLiteral("xyz"));
    // After "xyz" and one backspace, an editable field would read "xy" longer; the unchanged text
    // shows no key reached the record.
    QTest::keyClick(window.DBEdit1, Qt::Key_Backspace);
    EXPECT_EQ(window.DBEdit1->text(), QStringLiteral("Cambio del euro 90 últimos días, ECB"));
    EXPECT_EQ(field("DATO_NET"), QStringLiteral("Cambio del euro 90 últimos días, ECB"));

    // Choosing another format (by keyboard or from the list) goes back to the row's own.
    window.DBLookupComboBox3->setFocus();
    // Key_Up would step to the previous entry of an editable selector.
    QTest::keyClick(window.DBLookupComboBox3, Qt::Key_Up);
    EXPECT_EQ(window.DBLookupComboBox3->currentText(), QStringLiteral("Archivo XML"));
    // Emitting activated(0) acts like picking the list's first entry with the mouse.
    emit window.DBLookupComboBox3->activated(0);
    EXPECT_EQ(window.DBLookupComboBox3->currentText(), QStringLiteral("Archivo XML"));
    EXPECT_EQ(field("ID_FORMATO_ARCHIVO"), QStringLiteral("xml"));
    // dsBrowse means nothing put the dataset into edit state.
    EXPECT_EQ(window.cdsDatos->state(), data::dsBrowse);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ConsultaNetTest, LookupSelectorsShowTheirTableButStayClosedOnTheReadOnlyCatalog)
{
    data::DBLookupComboBox* formats = window.DBLookupComboBox3;
    EXPECT_EQ(formats->dropDownRows(), 15);
    // The formats table has 10 rows with two columns, a code and a description.
    ASSERT_EQ(formats->model()->rowCount(), 10);
    ASSERT_EQ(formats->model()->columnCount(), 2);
    EXPECT_EQ(formats->model()->index(2, 0).data().toString(), QStringLiteral("html"));
    EXPECT_EQ(formats->model()->index(2, 1).data().toString(), QStringLiteral("Página web"));
    EXPECT_EQ(window.DBLookupComboBox1->model()->rowCount(), 3);
    EXPECT_EQ(window.DBLookupComboBox2->model()->rowCount(), 1);

    // Nothing can be chosen in the read-only catalog: neither a click, nor the keys that open a list,
    // nor the wheel open the list or change the text, and the selector keeps its place for the focus.
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    for (data::DBLookupComboBox* lookup :
         {window.DBLookupComboBox1, window.DBLookupComboBox2, window.DBLookupComboBox3}) {
        const QString text = lookup->currentText();
        EXPECT_TRUE(lookup->isReadOnly());
        // A click still gives the selector focus, but it must not open its list.
        QTest::mouseClick(lookup, Qt::LeftButton);
        EXPECT_TRUE(lookup->hasFocus());
        // F4, Alt+Down and Space normally open a combo box's list; Down alone normally steps to
        // the next entry.
        for (const auto& [key, modifiers] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_F4, {}}, {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Space, {}}, {Qt::Key_Down, {}}})
            QTest::keyClick(lookup, key, modifiers);
        // A wheel delta of -120 is one notch downward, which would normally step the selection.
        QWheelEvent wheel(QPointF(5, 5), lookup->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(lookup, &wheel);
        EXPECT_FALSE(lookup->view()->isVisible()) << lookup->objectName().toStdString();
        EXPECT_EQ(lookup->currentText(), text) << lookup->objectName().toStdString();
    }
    EXPECT_EQ(window.DBLookupComboBox1->currentText(), QStringLiteral("Fecha - Moneda - Cambio"));
    // ClickFocus keeps these controls out of the Tab walk, while a click still focuses them, as
    // the click above shows.
    for (QWidget* skipped : std::initializer_list<QWidget*>{
             window.dbeID, window.DBEdit1, window.DBEdit13, window.DBLookupComboBox2, window.dbePlano,
             window.DBEdit4, window.DBLookupComboBox3, window.DBEdit2, window.DBLookupComboBox1})
        EXPECT_EQ(skipped->focusPolicy(), Qt::ClickFocus) << skipped->objectName().toStdString();
}

TEST_F(ConsultaNetTest, LinksOpenTheMakersAddressesOrSayWhyNot)
{
    window.show();
    const QString web = settings::makerWebAddress();
    const struct {
        ClickableLabel* control;
        QString address;
        QString failure;
    } cases[] = {
        {window.imLogoPeltrix, web + "/?s=kvo", "Error al mostrar: \"" + web + "/?s=kvo\""},
        {window.Label34, web + "/?s=kvo", "Error al mostrar: \"" + web + "/?s=kvo\""},
        {window.iLogo, web + "/peltrixzam.php?s=kvo",
         "Error al mostrar: \"" + web + "/peltrixzam.php?s=kvo\""},
        {window.lEmail, "mailto:" + settings::makerEmail(),
         "Error al enviar email a: \"mailto:" + settings::makerEmail() + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        desktop.clear();
        // With shellFails false, the fake desktop reports that the address opened.
        desktop.shellFails = false;
        QTest::mouseClick(c.control, Qt::LeftButton);
        ASSERT_EQ(desktop.openedUrls.size(), 1u);
        EXPECT_EQ(desktop.openedUrls[0].toString(), c.address);
        EXPECT_TRUE(desktop.messages.empty());

        desktop.clear();
        // When opening fails, exactly one plain message must name the address that failed.
        desktop.shellFails = true;
        QTest::mouseClick(c.control, Qt::LeftButton);
        EXPECT_EQ(desktop.messageTexts(), QStringList(c.failure));
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Plain);
    }
    desktop.clear();
    // A press that is released outside the control is no click.
    QTest::mousePress(window.iLogo, Qt::LeftButton);
    // The press stays on the logo but the release lands at (-5,-5), outside it, so no address is
    // opened.
    QTest::mouseRelease(window.iLogo, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_TRUE(desktop.openedUrls.empty());
}

TEST_F(ConsultaNetTest, HomeInTheAddressOpensItAndInsertDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    // Grid row 1 is the catalog's second record; its address is what Home must open.
    selectRow(1);
    const QString address = field("RUTA_ARCHIVO");
    // Home opens the address with no modifier, with Shift and with Control alike.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        desktop.clear();
        window.dbeArchivo->setFocus();
        window.dbeArchivo->end(false);
        QTest::keyClick(window.dbeArchivo, Qt::Key_Home, modifiers);
        ASSERT_EQ(desktop.openedUrls.size(), 1u);
        EXPECT_EQ(desktop.openedUrls[0].toString(), address);
        EXPECT_TRUE(desktop.messages.empty());
        if (modifiers == Qt::NoModifier) {
            EXPECT_EQ(window.dbeArchivo->cursorPosition(), 0); // Home still moves the caret
        }
    }

    desktop.clear();
    // Neither Insert nor End opens anything, and neither shows a message.
    QTest::keyClick(window.dbeArchivo, Qt::Key_Insert);
    QTest::keyClick(window.dbeArchivo, Qt::Key_End);
    EXPECT_TRUE(desktop.openedUrls.empty());
    EXPECT_TRUE(desktop.messages.empty());

    desktop.shellFails = true;
    QTest::keyClick(window.dbeArchivo, Qt::Key_Home);
    EXPECT_EQ(desktop.messageTexts(), QStringList("Error al visualizar: \"" + address + "\""));
}

TEST_F(ConsultaNetTest, HomeWithoutAnAddressAsksForARowAndKeepsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    // A filter that matches no record leaves the dataset empty, so the address editor is blank and
    // the currency filter hidden.
    window.cdsDatos->setFilter(QStringLiteral("ID_DATO_NET = 'ninguno'"));
    window.cdsDatos->setFiltered(true);
    ASSERT_EQ(window.dbeArchivo->text(), QString());
    EXPECT_FALSE(window.gbMoneda->isVisible());
    window.dbeArchivo->setFocus();
    // While the message is shown, the hook moves the focus elsewhere; afterwards the focus must be
    // back on the address editor.
    desktop.onMessage = [&](const test::ShownMessage&) { window.ckbALocal->setFocus(); };
    QTest::keyClick(window.dbeArchivo, Qt::Key_Home);
    EXPECT_EQ(desktop.messageTexts(), QStringList("Tienes que asignar primero el registro a visualizar"));
    EXPECT_TRUE(desktop.openedUrls.empty());
    EXPECT_EQ(QApplication::focusWidget(), window.dbeArchivo);
}

TEST_F(ConsultaNetTest, CurrentCatalogRowGivesTheFieldsTheCommandsRead)
{
    // The row's fields come from the dataset's current record.
    retrieval::CatalogRow row = window.currentCatalogRow();
    EXPECT_EQ(row.ID_DATO_NET, QStringLiteral("ECB_EC90"));
    EXPECT_EQ(row.RUTA_ARCHIVO,
              QStringLiteral("http://www.ecb.europa.eu/stats/eurofxref/eurofxref-hist-90d.xml"));
    EXPECT_EQ(row.ID_FORMATO_ARCHIVO, QStringLiteral("xml"));
    EXPECT_EQ(row.ID_PROCESADO_DATO_NET, QStringLiteral("DMC"));
    EXPECT_EQ(row.L_PROCESADO_TEXTO_RTV, QStringLiteral("Cambio 1 Euro"));
    window.cdsDatos->last();
    EXPECT_EQ(window.currentCatalogRow().ID_PROCESADO_DATO_NET, QStringLiteral("MDC"));

    window.cdsDatos->setFilter(QStringLiteral("ID_DATO_NET = 'ninguno'"));
    window.cdsDatos->setFiltered(true);
    row = window.currentCatalogRow();
    // With no current record, the ID and the address have no value, while the processing code
    // still compares equal to an empty string.
    EXPECT_FALSE(row.ID_DATO_NET.has_value());
    EXPECT_FALSE(row.RUTA_ARCHIVO.has_value());
    EXPECT_EQ(row.ID_PROCESADO_DATO_NET, QString());
}

TEST_F(ConsultaNetTest, CarriesTheKeyboardAidAndTheFocusHighlight)
{
    ASSERT_NE(window.KeysOnForm1, nullptr);
    ASSERT_NE(window.PFocusHelper1, nullptr);
    EXPECT_EQ(window.KeysOnForm1->objectName(), QStringLiteral("KeysOnForm1"));
    EXPECT_FALSE(window.KeysOnForm1->CloseOnEscape());
    EXPECT_TRUE(window.KeysOnForm1->EnterAsTab());
    EXPECT_FALSE(window.KeysOnForm1->EnterAsTabInDBGrid());
    EXPECT_TRUE(window.KeysOnForm1->PriorControlOnALTLeft());
    EXPECT_TRUE(window.KeysOnForm1->NextControlOnALTRight());
    EXPECT_EQ(window.PFocusHelper1->Color(), QColor(0, 255, 0));
    EXPECT_EQ(window.PFocusHelper1->Opacity(), 230);
    using namespace formaids;
    // These are the kinds of controls the focus highlight draws around.
    EXPECT_EQ(window.PFocusHelper1->IncludeControls(),
              TIncludeControls({icEdit, icListBox, icComboBox, icDateTimePicker, icButton, icDBLookupComboBox,
                                icRadioGroup}));
    EXPECT_TRUE(window.PFocusHelper1->ExcludeControls().empty());
    EXPECT_EQ(window.PFocusHelper1->Version(), QStringLiteral("1.0.1.0"));

    // Enter moves on in tab order from the address, but not out of the grid.
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    window.dbeArchivo->setFocus();
    // EnterAsTab makes Return move to the next control in tab order.
    QTest::keyClick(window.dbeArchivo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window.ckbALocal);
    // Alt+Right moves to the next control and Alt+Left to the previous one.
    QTest::keyClick(window.ckbALocal, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.ckbNPEspecial);
    QTest::keyClick(window.ckbNPEspecial, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.ckbALocal);
    window.cdsgDatos->setFocus();
    // EnterAsTabInDBGrid is off, so Return leaves the focus in the grid.
    QTest::keyClick(window.cdsgDatos, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window.cdsgDatos);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ConsultaNetTest, ExitClosesTheWindowAndEscapeDoesNot)
{
    window.show();
    // CloseOnEscape is off, so Escape leaves the window open.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.btClose, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ConsultaNetTest, CurrencyCodeIsTypedInUpperCase)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    window.eMoneda->clear();
    window.eMoneda->setFocus();
    // Letters typed in lower case come out in upper case.
    QTest::keyClicks(window.eMoneda, QStringLiteral("gbp"));
    EXPECT_EQ(window.eMoneda->text(), QStringLiteral("GBP"));
}

TEST(ConsultaNetServer, CatalogAddressesUseTheConfiguredServer)
{
    FakeDesktopServices desktop;
    // The variable is set only while the window is built and is removed at once, so later tests
    // see the catalog's own server; the address keeps its path under the new host.
    qputenv(settings::kDataServerVariable, "http://127.0.0.1:8080");
    TfConsultaNet window;
    qunsetenv(settings::kDataServerVariable);
    EXPECT_EQ(window.dbeArchivo->text(),
              QStringLiteral("http://127.0.0.1:8080/stats/eurofxref/eurofxref-hist-90d.xml"));
}

} // namespace
} // namespace kvo::app

namespace kvo::app {
namespace {

// Pixels far from any grey: blue captions and coloured pictures.
int colouredPixels(const QImage& image)
{
    // Counts pixels whose highest and lowest channels differ by more than 60. Pure blue (0,0,255)
    // differs by 255 and counts; a grey such as (128,128,128) differs by 0 and does not.
    int count = 0;
    // Converting to RGB32 gives every source image the same pixel layout before the channels are
    // read.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            count += high - low > 60 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(ConsultaNetTest, CannotBeMadeSmallerThanItsDesignedClientArea)
{
    window.show();
    EXPECT_EQ(window.minimumSize(), QSize(790, 579));
    // A resize below the minimum is held at the designed size; a larger one is taken as asked.
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(790, 579));
    window.resize(900, 700);
    EXPECT_EQ(window.size(), QSize(900, 700));
}

TEST_F(ConsultaNetTest, DisabledWindowGreysThePictureButtonsAndThePageTabs)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    const std::initializer_list<QWidget*> drawn = {window.btProcesarXML, window.btSave, window.btClose,
                                                   window.pcConsulta->tabBar()};
    // While enabled, each picture button and the tab bar must show some colour.
    for (QWidget* w : drawn)
        EXPECT_GT(colouredPixels(w->grab().toImage()), 0) << w->objectName().toStdString();

    // As while a transfer runs: captions and pictures in their disabled form, nothing bright left.
    window.setEnabled(false);
    for (QWidget* w : drawn)
        EXPECT_EQ(colouredPixels(w->grab().toImage()), 0) << w->objectName().toStdString();
    // The buttons keep the window's disabled text colour rather than a colour of their own.
    for (QPushButton* b : {window.btProcesarXML, window.btSave})
        EXPECT_EQ(b->palette().color(QPalette::Disabled, QPalette::ButtonText),
                  window.palette().color(QPalette::Disabled, QPalette::ButtonText));

    window.setEnabled(true);
    // Once enabled again, the picture buttons' caption colour is blue.
    EXPECT_EQ(window.btProcesarXML->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(Qt::blue));
}

TEST_F(ConsultaNetTest, FocusedCatalogGridFramesItsCurrentCellOnly)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    QTableView* grid = window.cdsgDatos;
    grid->setFocus();
    // qWaitFor is used because a focus change may only take effect once events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }));
    const QImage focused = grid->viewport()->grab().toImage();
    window.dbeArchivo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.dbeArchivo->hasFocus(); }));
    const QImage unfocused = grid->viewport()->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());

    // The focus shows as a change of the current cell, and of nothing else.
    const QRect cell = grid->visualRect(grid->currentIndex());
    ASSERT_TRUE(cell.isValid());
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            // The two snapshots are compared pixel by pixel, and each difference is counted inside
            // or outside the current cell.
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                ++(cell.contains(x, y) ? inside : outside);
        }
    }
    // More than twice the cell's height must change. For a cell 20 pixels high, that is over 40
    // pixels, at least as much as its two side edges.
    EXPECT_GT(inside, 2 * cell.height());
    EXPECT_EQ(outside, 0);
}

TEST_F(ConsultaNetTest, TitlesScrolledHalfOutStayOutOfTheCornerCell)
{
    ASSERT_NO_FATAL_FAILURE(showConsultPage());
    QTableView* grid = window.cdsgDatos;
    QHeaderView* titles = grid->horizontalHeader();
    // Sorted by the first three columns, so the titles carry their arrows and key numbers too.
    for (int section = 0; section < 3; ++section) {
        // Each click lands in the middle of a title; Shift adds that column as a further sort key.
        const int x = titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 5));
    }
    // The corner runs from the grid's top left to just left of the titles and down to their bottom
    // edge, in the grid's coordinates.
    const QRect corner(QPoint(0, 0), QPoint(titles->x() - 1, titles->y() + titles->height() - 1));
    const QImage unscrolled = grid->grab(corner).toImage();
    QScrollBar* bar = grid->horizontalScrollBar();
    // A scroll range above 400 makes sure every step of the loop really scrolls.
    ASSERT_GT(bar->maximum(), 400);
    for (int value = 1; value <= 400; ++value) {
        bar->setValue(value);
        // At every scroll step, the corner must look exactly as it did before scrolling.
        ASSERT_EQ(grid->grab(corner).toImage(), unscrolled) << "scrolled by " << value;
    }
}

TEST_F(ConsultaNetTest, CurrencyNodesOfTheTreeHintTheirSpanishName)
{
    retrieval::TreeData tree;
    const auto top = tree.addNode(retrieval::TreeData::NoParent, "Cambio 1 Euro");
    // The code length is 3, so the first three letters of "USD = 1,1789" are the currency code
    // that the hint looks up.
    tree.setCurrencyCodeLength(tree.addNode(top, "USD = 1,1789"), 3);
    // finish is called before the tree is handed to the model.
    tree.finish();
    window.retrieval->treeModel().setTree(std::move(tree));
    const QAbstractItemModel* model = window.tvDatos->model();
    // The index is the first child of the first top-level node, the currency node; its hint is the
    // code, a dash and the Spanish name.
    EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data(Qt::ToolTipRole).toString(),
              QStringLiteral("USD — Dólar estadounidense"));
}

} // namespace
} // namespace kvo::app
