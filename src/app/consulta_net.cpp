/*
 * Builds and runs the program's main window. The window has an about page and a consult page, and
 * the consult page pairs the source catalog with the controls that fetch a document and show it as
 * a tree. The constructor reads the user's own sources, builds the catalog tables and their data
 * source, then the window and the about page. The consult page is built either at once or later by
 * completeWindow, on the first paint or when that page is about to show, whichever comes first.
 * AnchorLayout objects hold every control's design rectangle, and relayout applies them from the
 * top down. The remaining slots open links, open the own-sources dialog and handle the Home key in
 * the address editor.
 */
#include "app/consulta_net.h"

#include "app/catalog_grid.h"
#include "app/clickable_label.h"
#include "app/currency_names.h"
#include "app/fonts.h"
#include "app/fuentes_propias.h"
#include "app/image_button.h"
#include "app/page_control.h"
#include "app/pictures.h"
#include "app/rates_window_loader.h"
#include "app/remembered_settings.h"
#include "app/settings.h"
#include "app/tree_lines_style.h"
#include "app/version.h"
#include "formaids/main_window_aids.h"
#include "platform/data/widgets/db_edit.h"
#include "platform/data/widgets/db_lookup_combo_box.h"
#include "platform/ui/desktop_services.h"
#include "platform/ui/readable_colour.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

namespace kvo::app {

namespace {

// This is the page control's design size. The window layout stretches it on all sides from this
// rectangle.
constexpr QSize kPageControlDesignSize{790, 578};
// Both pages' anchor layouts measure from this size. It is 8 pixels narrower and 38 pixels shorter
// than the page control.
constexpr QSize kPageDesignSize{782, 540};
// kLinkColor is used for the two text links on the about page. kMaroon is used for the
// transfer-size label.
const QColor kLinkColor(17, 102, 170);
const QColor kMaroon(128, 0, 0);

// The check boxes were laid out with their captions close to the indicator ("Filtrar" has 46 pixels).
class CompactCheckBoxStyle : public QProxyStyle {
public:
    // Only the spacing between indicator and caption changes. Every other metric comes from the
    // underlying style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_CheckBoxLabelSpacing)
            return 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Rows of the document tree, all of one height.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    FixedRowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width still comes from the item's content, and every row is 18 pixels high, matching
        // the tree's setUniformRowHeights.
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

// Returns the widget, so that creating and naming a control fit in one assignment.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The widget's palette is copied, changed in one role and set back. Only this widget and its
// children are affected.
void setTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QFrame* raisedFrame(QWidget* parent, const char* name)
{
    // Used for Bevel1 and Bevel2, which are raised boxes behind the upper right group of controls.
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    // A frame only surrounds controls: clicks go through to whatever is under it.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

// An auto-sized label: its design rectangle is its position and the size of its text.
QLabel* autoLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = named(new QLabel(text, parent), name);
    // The layout's addAutoSized keeps this size, so it must be set before the label is added.
    label->adjustSize();
    return label;
}

} // namespace

TfConsultaNet::TfConsultaNet(QWidget* parent, ConsultPage consultPage) : QWidget(parent)
{
    setObjectName(QStringLiteral("fConsultaNet"));
    setWindowTitle(
        QStringLiteral("Peltrix KVO: Consulta de datos en Internet (%1)").arg(QLatin1String(kVersion)));
    // The resize below is only a first guess. Loaded later resizes the window again from the
    // style's metrics.
    setWindowIcon(pictures::windowIcon());
    setFont(formFont());
    resize(kDesignClientSize);
    // Smaller, the grid and the tree lose their room and the labels their words.
    setMinimumSize(kDesignClientSize);
    // The icons are stored in the order of the enumeration, so `ilImagenes[pictures::About]` and
    // similar lookups index by its value. The list must be filled before buildWindow reads it.
    for (int i = 0; i < pictures::kImageCount; ++i)
        ilImagenes << pictures::icon(static_cast<pictures::ImageIndex>(i));

    // A sources file that cannot be used never stops the program: it starts with the shipped rows.
    const QString ownSourcesFile = ownSourcesPath();
    // If the file is unusable, its rows are dropped, but the flag is kept so that the own-sources
    // dialog can be told when it saves.
    OwnSourcesRead own = readOwnSources(ownSourcesFile, ownSourcesRules());
    ownSources_ = std::move(own.rows);
    ownSourcesFileUnusable_ = own.unusable();
    // The tables are created as children of the window, and the window hands out only the
    // pointers.
    const CatalogTables tables = buildCatalog(this, settings::dataServer(), ownSources_);
    cdsDatos = tables.cdsDatos;
    cdsFormato = tables.cdsFormato;
    cdsTipo = tables.cdsTipo;
    cdsProcesado = tables.cdsProcesado;
    dsDatos = named(new data::DataSource(cdsDatos, this), "dsDatos");
    dsDatos->setAutoEdit(false);
    // This is how the currency filter follows the current row.
    connect(dsDatos, &data::DataSource::dataChanged, this, &TfConsultaNet::dsDatosDataChange);

    // The page control and both pages exist before the connection below, which refers to
    // `pcConsulta`.
    buildWindow();
    buildAboutPage();
    const remembered::MainWindow last = remembered::readMainWindow();
    // Shown first, the about page is all of the first paint: the consult page's controls (a third of
    // the start's work) wait for it, unless that page is the one to show.
    if (consultPage == ConsultPage::AfterFirstPaint && last.page != remembered::Page::Consult) {
        // While this pointer is non-null, the consult page is still pending. paintEvent and the
        // last lines of the constructor check it.
        consultPagePending_ = std::make_unique<remembered::MainWindow>(last);
        connect(pcConsulta, &PageControl::pageAboutToShow, this, [this](QWidget* page) {
            if (page == TabSheet1)
                completeWindow();
        });
    } else {
        completeWindow();
    }
    const formaids::MainWindowAids aids = formaids::attachMainWindowAids(this);
    KeysOnForm1 = aids.KeysOnForm1;
    PFocusHelper1 = aids.PFocusHelper1;
    // Loaded runs after the layouts exist, because the resize it makes triggers relayout.
    Loaded();
    // The message appears only once the window is fully built, with the window as its parent.
    if (own.unusable())
        ui::desktop().message(ownSourcesUnusableMessage(ownSourcesFile, own.error), this);

    if (QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // For example, with 1920×1040 available at the origin and an 800×600 window, the window
        // moves to (560, 220).
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    // Window settings are always restored here. Consult page settings are restored here only when
    // the page already exists; otherwise completeWindow restores them after it builds the page.
    restoreWindowSettings(last);
    if (!consultPagePending_)
        restoreConsultPageSettings(last);
}

void TfConsultaNet::completeWindow()
{
    // A non-null `retrieval` means the page is already built, so a second deferred call returns
    // here.
    if (retrieval)
        return;
    buildConsultPage();
    buildTabOrder();
    // The callback reads the current catalog row each time a command needs it, rather than keeping
    // a copy made here.
    retrieval = new retrieval::TRetrieval(
        {this, tvDatos, ProgressBar1, lblSize, ckbALocal, ckbNPEspecial, ckbFMoneda, eMoneda, btExpandTV},
        [this] { return currentCatalogRow(); }, this);
    retrieval->treeModel().setCurrencyHint(currencyHint);
    connect(btProcesarXML, &QPushButton::clicked, this, &TfConsultaNet::btProcesarXMLClick);
    connect(btSave, &QPushButton::clicked, this, &TfConsultaNet::btSaveClick);
    connect(btExpandTV, &QPushButton::clicked, this, &TfConsultaNet::btExpandTVClick);
    connect(btTablaGrafico, &QPushButton::clicked, this, &TfConsultaNet::btTablaGraficoClick);
    // The button's state is recomputed each time a tree is shown, and once now for the empty tree.
    connect(retrieval, &retrieval::TRetrieval::treeShown, this, &TfConsultaNet::updateTablaGrafico);
    updateTablaGrafico();
    // With every control bound, the open catalog notifies its first row: the editors show it and the
    // currency filter appears for a date-first row.
    cdsDatos->refresh();
    // Moving the pointer out clears consultPagePending_, so paintEvent stops queueing
    // completeWindow and the remembered settings are applied only once.
    if (const std::unique_ptr<remembered::MainWindow> last = std::move(consultPagePending_)) {
        // The window has its size already: the new controls take their places for it.
        relayout();
        restoreConsultPageSettings(*last);
    }
}

void TfConsultaNet::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // consultPageQueued_ keeps repeated paints from queueing more than one call. If the page is
    // shown before the timer fires, the queued call returns early.
    if (consultPagePending_ && !consultPageQueued_) {
        consultPageQueued_ = true;
        // Once this paint has reached the screen.
        QTimer::singleShot(0, this, &TfConsultaNet::completeWindow);
    }
}

TfConsultaNet::~TfConsultaNet()
{
    // The catalog tables go before the controls; nothing of the window needs to hear about it.
    dsDatos->disconnect(this);
    // The retrieval commands drive the tree view; they go while it still exists.
    delete retrieval;
    // The pointer is cleared so that nothing reached during member teardown finds a deleted
    // object.
    retrieval = nullptr;
}

void TfConsultaNet::buildWindow()
{
    // Children are placed by their design rectangles within kDesignClientSize and follow the
    // window's size according to their anchors.
    windowLayout_ = std::make_unique<AnchorLayout>(this, kDesignClientSize);
    pcConsulta = named(new PageControl(this), "pcConsulta");
    pcConsulta->resize(kPageControlDesignSize);
    windowLayout_->add(pcConsulta, QRect(QPoint(0, 0), kPageControlDesignSize), kAllSides);

    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet1 = named(new QWidget, "TabSheet1");
    // The about tab has a caption of six blanks, so it shows mainly its icon. It is also the page
    // shown first.
    pcConsulta->addPage(TabSheet2, QStringLiteral("      "), ilImagenes[pictures::About]);
    pcConsulta->addPage(TabSheet1, QStringLiteral("&Consultar"), ilImagenes[pictures::Fetch]);
    pcConsulta->setCurrentWidget(TabSheet2);

    // The exit button lies in the tab row, right of the tabs, so it shows on both pages.
    btClose = named(new ImageButton(ilImagenes[pictures::Exit], QStringLiteral("&Salir"), this), "btClose");
    btClose->setIconSize(QSize(pictures::kImageSize, pictures::kImageSize));
    btClose->setFlat(true);
    windowLayout_->add(btClose, QRect(169, 0, 107, 28), kLeftTop);
    // The button was created after the page control, but raise() still places it above it in the
    // tab row.
    btClose->raise();
    connect(btClose, &QPushButton::clicked, this, &TfConsultaNet::btCloseClick);
}

void TfConsultaNet::buildAboutPage()
{
    TabSheet2->resize(kPageDesignSize);
    aboutLayout_ = std::make_unique<AnchorLayout>(TabSheet2, kPageDesignSize);
    Panel1 = named(new QFrame(TabSheet2), "Panel1");
    Panel1->setFrameStyle(QFrame::NoFrame);
    // The white panel fills the whole about page, and the page's other controls are its children.
    Panel1->setAutoFillBackground(true);
    setTextColor(Panel1, QPalette::Window, Qt::white);
    Panel1->resize(kPageDesignSize);
    aboutLayout_->add(Panel1, QRect(QPoint(0, 0), kPageDesignSize), kAllSides);

    panelLayout_ = std::make_unique<AnchorLayout>(Panel1, kPageDesignSize);
    const QString maker = settings::makerWebAddress();

    iLogo = named(new ClickableLabel(Panel1), "iLogo");
    iLogo->setPicture(pictures::logo());
    iLogo->setCursor(Qt::PointingHandCursor);
    // The tool tip names the page without the `?s=kvo` query that iLogoClick adds when it opens
    // the page.
    iLogo->setToolTip(maker + QStringLiteral("/peltrixzam.php"));
    panelLayout_->add(iLogo, QRect(331, 79, 131, 126), kLeftTopRight);
    connect(iLogo, &ClickableLabel::clicked, this, &TfConsultaNet::iLogoClick);

    imLogoPeltrix = named(new ClickableLabel(Panel1), "imLogoPeltrix");
    imLogoPeltrix->setCursor(Qt::PointingHandCursor);
    imLogoPeltrix->setToolTip(maker);
    panelLayout_->add(imLogoPeltrix, QRect(165, 252, 463, 89), kLeftTopRight);
    connect(imLogoPeltrix, &ClickableLabel::clicked, this, &TfConsultaNet::imLogoPeltrixClick);

    QFont linkFont = formFont();
    linkFont.setBold(true);
    Label34 = named(new ClickableLabel(maker, Panel1), "Label34");
    lEmail = named(new ClickableLabel(settings::makerEmail(), Panel1), "lEmail");
    for (ClickableLabel* link : {Label34, lEmail}) {
        link->setFont(linkFont);
        ui::setFixedTextColour(link, QPalette::WindowText, kLinkColor, false);
        link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        link->setCursor(Qt::PointingHandCursor);
    }
    panelLayout_->add(Label34, QRect(326, 396, 135, 13), kLeftTopRight);
    panelLayout_->add(lEmail, QRect(331, 426, 126, 13), kLeftTopRight);
    // The maker's text link and the logo under it share one handler.
    connect(Label34, &ClickableLabel::clicked, this, &TfConsultaNet::imLogoPeltrixClick);
    connect(lEmail, &ClickableLabel::clicked, this, &TfConsultaNet::lEmailClick);
}

void TfConsultaNet::buildConsultPage()
{
    // This can run after the window has been shown, and relayout then places the new controls.
    QWidget* page = TabSheet1;
    page->resize(kPageDesignSize);
    consultLayout_ = std::make_unique<AnchorLayout>(page, kPageDesignSize);
    AnchorLayout& layout = *consultLayout_;

    // Frames first, so the controls they surround lie above them.
    Bevel1 = raisedFrame(page, "Bevel1");
    layout.add(Bevel1, QRect(245, 1, 537, 169), kTopRight);
    Bevel2 = raisedFrame(page, "Bevel2");
    layout.add(Bevel2, QRect(245, 170, 537, 46), kTopRight);

    cdsgDatos = createCatalogGrid(dsDatos, page);
    cdsgDatos->setObjectName(QStringLiteral("cdsgDatos"));
    layout.add(cdsgDatos, QRect(2, 2, 236, 213), kLeftTopRight);

    // Every editor is bound to one field of dsDatos, anchored to the top and right, and takes
    // focus only on a click.
    auto edit = [&](const char* name, const char* field, const QRect& rect, data::CharCase charCase) {
        auto* e = named(new data::DBEdit(page), name);
        e->setDataSource(dsDatos);
        e->setDataField(QString::fromLatin1(field));
        e->setCharCase(charCase);
        e->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
        layout.add(e, rect, kTopRight);
        return e;
    };
    // `listFields` names the key and the description, separated by ';'. The drop-down shows up to
    // 15 rows.
    auto lookup = [&](const char* name, const char* field, const char* listFields, const QRect& rect) {
        auto* c = named(new data::DBLookupComboBox(page), name);
        c->setDataSource(dsDatos);
        c->setDataField(QString::fromLatin1(field));
        c->setListFields(QString::fromLatin1(listFields));
        c->setDropDownRows(15);
        c->setFocusPolicy(Qt::ClickFocus);
        layout.add(c, rect, kTopRight);
        return c;
    };
    auto label = [&](const char* name, const QString& text, int x, int y) {
        QLabel* l = autoLabel(page, name, text);
        // The label keeps the size its text gave it and moves only with its top right anchor.
        layout.addAutoSized(l, QPoint(x, y), kTopRight);
        return l;
    };
    using data::CharCase;

    Label1 = label("Label1", QStringLiteral("Dato Net"), 250, 18);
    dbeID = edit("dbeID", "ID_DATO_NET", QRect(309, 10, 73, 21), CharCase::Normal);
    DBEdit1 = edit("DBEdit1", "DATO_NET", QRect(385, 10, 392, 21), CharCase::Normal);
    Label7 = label("Label7", QStringLiteral("Archivo *@"), 250, 43);
    dbeArchivo = edit("dbeArchivo", "RUTA_ARCHIVO", QRect(309, 35, 468, 21), CharCase::Normal);
    // This replaces the lambda's ClickFocus, so the address editor is the one editor that Tab
    // reaches, as buildTabOrder expects.
    dbeArchivo->setFocusPolicy(Qt::StrongFocus);
    // A colour for the enabled control only: disabled, its text greys like every other control's.
    ui::setFixedTextColour(dbeArchivo, QPalette::Text, Qt::blue, true);
    dbeArchivo->setToolTip(QStringLiteral(
        "Pulsa \"Insertar\" para buscar la ruta del archivo y \"Inicio\" para mostrar el archivo."));
    connect(dbeArchivo, &data::DBEdit::keyUp, this, &TfConsultaNet::dbeArchivoKeyUp);
    Label2 = label("Label2", QStringLiteral("Tipo Dato"), 250, 69);
    // Upper case matches codes such as "CM" and "DMC". The format editor below uses lower case,
    // matching codes such as "xml".
    DBEdit13 = edit("DBEdit13", "ID_TIPO_DATO_NET", QRect(309, 60, 51, 21), CharCase::Upper);
    DBLookupComboBox2 = lookup("DBLookupComboBox2", "L_TIPO_DATO_NET", "ID_TIPO_DATO_NET;TIPO_DATO_NET",
                               QRect(362, 60, 415, 21));
    Label6 = label("Label6", QStringLiteral("Organismo"), 250, 94);
    dbePlano = edit("dbePlano", "ORGANISMO", QRect(309, 86, 468, 21), CharCase::Normal);
    Label4 = label("Label4", QStringLiteral("Formato"), 250, 127);
    DBEdit4 = edit("DBEdit4", "ID_FORMATO_ARCHIVO", QRect(309, 119, 51, 21), CharCase::Lower);
    DBLookupComboBox3 = lookup("DBLookupComboBox3", "L_FORMATO", "ID_FORMATO_ARCHIVO;FORMATO_ARCHIVO",
                               QRect(362, 119, 415, 21));
    Label3 = label("Label3", QStringLiteral("Procesado"), 250, 152);
    DBEdit2 = edit("DBEdit2", "ID_PROCESADO_DATO_NET", QRect(309, 144, 51, 21), CharCase::Upper);
    DBLookupComboBox1 = lookup("DBLookupComboBox1", "L_PROCESADO_DATO_NET",
                               "ID_PROCESADO_DATO_NET;PROCESADO_DATO_NET", QRect(362, 144, 415, 21));

    ckbALocal = named(new QCheckBox(QStringLiteral("Arc&hivo Local"), page), "ckbALocal");
    ckbALocal->setToolTip(QStringLiteral("Cargar los datos desde un fichero local"));
    layout.add(ckbALocal, QRect(253, 189, 89, 17), kTopRight);
    ckbNPEspecial = named(new QCheckBox(QStringLiteral("No procesado"), page), "ckbNPEspecial");
    ckbNPEspecial->setToolTip(QStringLiteral("No se procesa de forma especial"));
    layout.add(ckbNPEspecial, QRect(346, 189, 89, 17), kTopRight);

    const QSize imageSize(pictures::kImageSize, pictures::kImageSize);
    btProcesarXML = named(new ImageButton(ilImagenes[pictures::Fetch], QStringLiteral("&Procesa XML"), page),
                          "btProcesarXML");
    btSave = named(new ImageButton(ilImagenes[pictures::Save], QStringLiteral("&Guardar en local"), page),
                   "btSave");
    for (QPushButton* button : {btProcesarXML, btSave}) {
        button->setIconSize(imageSize);
        ui::setFixedTextColour(button, QPalette::ButtonText, Qt::blue, true);
    }
    layout.add(btProcesarXML, QRect(439, 178, 98, 33), kTopRight);
    layout.add(btSave, QRect(540, 178, 87, 33), kTopRight);

    gbMoneda = named(new QGroupBox(QStringLiteral("Filtrar Moneda"), page), "gbMoneda");
    layout.add(gbMoneda, QRect(630, 173, 140, 38), kTopRight);
    ckbFMoneda = named(new QCheckBox(QStringLiteral("Filtrar"), gbMoneda), "ckbFMoneda");
    ckbFMoneda->setGeometry(22, 16, 46, 15);
    for (QCheckBox* box : {ckbALocal, ckbNPEspecial, ckbFMoneda}) {
        // Each check box gets its own style object, parented to the box, so the style is deleted
        // together with it.
        auto* compact = new CompactCheckBoxStyle;
        compact->setParent(box);
        box->setStyle(compact);
    }
    Label5 = named(new QLabel(QStringLiteral("*?"), gbMoneda), "Label5");
    Label5->adjustSize();
    Label5->move(78, 20);
    eMoneda = named(new QLineEdit(QStringLiteral("USD"), gbMoneda), "eMoneda");
    // The field accepts upper case only and starts with "USD".
    eMoneda->setValidator(new data::CharCaseValidator(data::CharCase::Upper, eMoneda));
    eMoneda->setGeometry(95, 12, 35, 21);
    // The group stays hidden until a DMC row becomes current (see dsDatosDataChange).
    gbMoneda->hide();

    ProgressBar1 = named(new QProgressBar(page), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout.add(ProgressBar1, QRect(2, 221, 342, 20), kLeftTop);

    // The blanks give the label a width before any transfer is reported. relayout later limits
    // that width.
    lblSize = autoLabel(page, "lblSize", QStringLiteral("       "));
    ui::setFixedTextColour(lblSize, QPalette::WindowText, kMaroon, false);
    layout.addAutoSized(lblSize, QPoint(352, 225), kLeftTop);

    tvDatos = named(new QTreeView(page), "tvDatos");
    tvDatos->setFont(formFont(13));
    tvDatos->setHeaderHidden(true);
    tvDatos->setIndentation(19);
    tvDatos->setUniformRowHeights(true);
    tvDatos->setItemDelegate(new FixedRowHeightDelegate(18, tvDatos));
    tvDatos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connecting lines in the colour of scroll-bar tracks (the palette's mid tone).
    auto* lines = new TreeLinesStyle(tvDatos->palette().color(QPalette::Mid));
    lines->setParent(tvDatos);
    tvDatos->setStyle(lines);
    layout.add(tvDatos, QRect(2, 243, 780, 280), kAllSides);

    btExpandTV = named(new QPushButton(QStringLiteral("Expandir --&>"), page), "btExpandTV");
    layout.add(btExpandTV, QRect(672, 244, 85, 21), kTopRight);
    btExpandTV->raise(); // over the tree's top right corner

    // Left of the expand button, over the tree like it; its caption's accelerator is Alt+T, Ctrl+T too.
    btTablaGrafico = named(new QPushButton(QStringLiteral("&Tabla y gráfico"), page), "btTablaGrafico");
    layout.add(btTablaGrafico, QRect(580, 244, 90, 21), kTopRight);
    btTablaGrafico->raise();
    // In the free strip between the transfer-size label and the tree, at the right.
    btFuentesPropias =
        named(new QPushButton(QStringLiteral("&Fuentes propias..."), page), "btFuentesPropias");
    layout.add(btFuentesPropias, QRect(674, 219, 106, 23), kTopRight);
    connect(btFuentesPropias, &QPushButton::clicked, this, &TfConsultaNet::btFuentesPropiasClick);

    // The shortcut belongs to the whole window, so its handler checks the button first. On the
    // about page, or for a document without rates, it does nothing.
    auto* ctrlT = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(ctrlT, &QShortcut::activated, this, [this] {
        if (btTablaGrafico->isVisible() && btTablaGrafico->isEnabled())
            btTablaGrafico->click();
    });
}

void TfConsultaNet::buildTabOrder()
{
    // The tab bar comes first and the exit button last. Editors with ClickFocus are left out of
    // the order.
    const QList<QWidget*> order = {
        pcConsulta->tabBar(), cdsgDatos,  dbeArchivo, ckbALocal, ckbNPEspecial, btProcesarXML,  btSave,
        btFuentesPropias,     ckbFMoneda, eMoneda,    tvDatos,   btExpandTV,    btTablaGrafico, btClose};
    // Each widget is linked to the next, which gives one chain of 14 stops.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TfConsultaNet::Loaded()
{
    AjustarVentana(styleMetrics(style()));
}

void TfConsultaNet::AjustarVentana(const WindowMetrics& system)
{
    // The stored outer size is that of the design system (26-pixel caption, 4-pixel frame).
    const QSize designOuter = outerSize(kDesignClientSize, WindowMetrics{}, false);
    // The design outer size plus the system's correction gives the outer size. Subtracting this
    // system's frame and caption leaves the client size passed to resize.
    correctedOuterSize_ = designOuter + sizeCorrection(system, false);
    const QSize decoration = outerSize(QSize(0, 0), system, false);
    resize(correctedOuterSize_ - decoration);
}

void TfConsultaNet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TfConsultaNet::relayout()
{
    // The guard stops resize events that arrive before the window and about page layouts exist.
    // The consult page's layout is applied only once that page has been built.
    if (!windowLayout_ || !panelLayout_)
        return;
    // Top down, explicitly: a page that is not shown gets no resize events of its own.
    windowLayout_->apply();
    pcConsulta->layoutPages();
    aboutLayout_->apply();
    panelLayout_->apply();
    if (consultLayout_)
        consultLayout_->apply();
    // The transfer-size label ends before the sources button: a long "Terminado: <address>" is cut
    // there instead of running under it.
    if (lblSize && btFuentesPropias) {
        // For example, with the button at x 674 and the label at x 352, the label may be at most
        // 320 pixels wide, and never less than 0.
        lblSize->setMaximumWidth(std::max(0, btFuentesPropias->x() - lblSize->x() - 2));
        lblSize->adjustSize();
    }
}

retrieval::CatalogRow TfConsultaNet::currentCatalogRow() const
{
    retrieval::CatalogRow row;
    const data::Dataset* sources = dsDatos->dataSet();
    // An inactive or empty catalog gives a default row with no values.
    if (!sources || !sources->active() || sources->isEmpty())
        return row;
    auto value = [&](const char* name) -> std::optional<QString> {
        const data::Field* f = sources->fieldByName(QString::fromLatin1(name));
        // A null field becomes nullopt. Below, four of the fields turn that into an empty string,
        // while the id, name and address keep nullopt.
        return f->isNull() ? std::nullopt : std::optional<QString>(f->asString());
    };
    row.ID_DATO_NET = value("ID_DATO_NET");
    row.DATO_NET = value("DATO_NET");
    row.RUTA_ARCHIVO = value("RUTA_ARCHIVO");
    row.ID_FORMATO_ARCHIVO = value("ID_FORMATO_ARCHIVO").value_or(QString());
    row.ID_PROCESADO_DATO_NET = value("ID_PROCESADO_DATO_NET").value_or(QString());
    row.L_PROCESADO_TEXTO_RTV = value("L_PROCESADO_TEXTO_RTV").value_or(QString());
    row.L_PROCESADO_DATO_NET = value("L_PROCESADO_DATO_NET").value_or(QString());
    return row;
}

void TfConsultaNet::btCloseClick()
{
    close();
}

void TfConsultaNet::openLink(const QString& address, const QString& failurePrefix)
{
    // If opening fails, the message shows the prefix followed by the address in quotes.
    if (!ui::desktop().openUrl(QUrl(address)))
        ui::desktop().message(failurePrefix + QLatin1Char('"') + address + QLatin1Char('"'), this);
}

void TfConsultaNet::imLogoPeltrixClick()
{
    openLink(settings::makerWebAddress() + QStringLiteral("/?s=kvo"), QStringLiteral("Error al mostrar: "));
}

void TfConsultaNet::iLogoClick()
{
    openLink(settings::makerWebAddress() + QStringLiteral("/peltrixzam.php?s=kvo"),
             QStringLiteral("Error al mostrar: "));
}

void TfConsultaNet::lEmailClick()
{
    openLink(QStringLiteral("mailto:") + settings::makerEmail(), QStringLiteral("Error al enviar email a: "));
}

void TfConsultaNet::dsDatosDataChange(kvo::data::Field* /*field*/)
{
    // Notifications can arrive before the consult page is built, and the group box does not exist
    // until then.
    if (!gbMoneda)
        return;
    // Read through the data source: it also notifies when its dataset goes away.
    const data::Dataset* sources = dsDatos->dataSet();
    bool dateFirst = false;
    if (sources && sources->active() && !sources->isEmpty())
        dateFirst =
            sources->fieldByName(QStringLiteral("ID_PROCESADO_DATO_NET"))->asString() == QLatin1String("DMC");
    gbMoneda->setVisible(dateFirst);
}

void TfConsultaNet::updateTablaGrafico()
{
    const retrieval::ShownDocument& shown = retrieval->shownDocument();
    // Both a shown document and one of the two rate modes are needed. A plain tree keeps the
    // button disabled.
    const bool rates = shown.hasContent && (shown.options.mode == retrieval::ConversionMode::DateFirst ||
                                            shown.options.mode == retrieval::ConversionMode::CurrencyFirst);
    btTablaGrafico->setEnabled(rates);
    btTablaGrafico->setToolTip(
        rates ? QStringLiteral("Los cambios del documento en una tabla con su gráfico (Ctrl+T)")
              : QStringLiteral(
                    "Solo para documentos de cambios (Fecha - Moneda - Cambio o Moneda - Fecha - Cambio)"));
}

void TfConsultaNet::btTablaGraficoClick()
{
    const retrieval::ShownDocument& shown = retrieval->shownDocument();
    // This return covers a call made while the button is disabled.
    if (!btTablaGrafico->isEnabled())
        return;
    // Every currency of the document, also when the currency filter limits the tree.
    openRatesWindowOnDemand([this](data::Dataset& rates) { return retrieval->pivotUnfilteredRates(rates); },
                            shown.description, this);
}

void TfConsultaNet::btFuentesPropiasClick()
{
    // The dialog works on a copy of the own sources. It uses the lookup tables for its fields and
    // is told the file path and whether that file was unusable.
    TfFuentesPropias window({.cdsFormato = cdsFormato, .cdsTipo = cdsTipo, .cdsProcesado = cdsProcesado},
                            ownSources_, this);
    window.setSaveTarget(ownSourcesPath(), ownSourcesFileUnusable_);
    if (window.exec() != QDialog::Accepted)
        return;
    // Once the dialog is accepted, its saved list becomes the window's list, the file counts as
    // usable again, and the catalog is refilled with the current source kept where it still
    // exists.
    ownSources_ = window.savedSources();
    ownSourcesFileUnusable_ = false;
    replaceOwnSources(*cdsDatos, settings::dataServer(), ownSources_);
}

void TfConsultaNet::dbeArchivoKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/)
{
    // Only the Home key opens the address. Other keys do nothing here.
    if (key != Qt::Key_Home)
        return;
    const QString text = dbeArchivo->text();
    if (text.isEmpty()) {
        ui::desktop().message(QStringLiteral("Tienes que asignar primero el registro a visualizar"), this);
        dbeArchivo->setFocus();
        return;
    }
    // An address opens with its program; a path of an existing file opens that file.
    QUrl url(text, QUrl::StrictMode);
    // An absolute path of an existing file takes priority over reading the text as an address.
    if (QFileInfo(text).isAbsolute() && QFileInfo::exists(text))
        url = QUrl::fromLocalFile(text);
    // An invalid or relative address, or a failure to open it, gives one message that quotes the
    // text.
    if (!url.isValid() || url.isRelative() || !ui::desktop().openUrl(url))
        ui::desktop().message(QStringLiteral("Error al visualizar: \"") + text + QLatin1Char('"'), this);
}

} // namespace kvo::app
