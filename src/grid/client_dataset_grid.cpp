// Construction, properties, the table-tools menu and the column helpers of TClientDataSetGrid.
#include "grid/client_dataset_grid.h"

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"

#include <QActionGroup>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>

namespace kvo::grid {

// Both arrow colours start as the same sky blue. The menu is built here, so DBPopUpMenu is set
// from construction unless a host replaces it.
TClientDataSetGrid::TClientDataSetGrid(QWidget* owner) : TDBGrid(owner)
{
    arrowShade_ = skyBlue();
    arrowHighlight_ = skyBlue();
    buildMenu();
}

TClientDataSetGrid::~TClientDataSetGrid()
{
    // A settings file that could not be read is left as it is: writing over it would lose it.
    if (!configFile_.isEmpty() && !configUnreadable_) {
        // The grid goes away whatever happens; a settings file that cannot be written is reported.
        try {
            SaveSettings(configFile_);
        } catch (const std::exception& e) {
            showError(e);
        }
    }
}

// ---- the table-tools menu ----

void TClientDataSetGrid::runMenuCommand(const std::function<void()>& command)
{
    guarded(command);
}

void TClientDataSetGrid::buildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("DBPopUpMenu"));
    menu_->setSeparatorsCollapsible(false);

    // A shortcut is only shown beside its caption (after a tab): the grid's own key handling runs those
    // keys, so the menu must not register them for dispatch.
    auto item = [this](QMenu* parent, const QString& caption, const QString& shortcut,
                       void (TClientDataSetGrid::*op)()) {
        QAction* a = parent->addAction(shortcut.isEmpty() ? caption : caption + QLatin1Char('\t') + shortcut);
        // A null operation leaves the action unconnected, so the caller wires it itself, as the
        // Multiselección item does.
        if (op)
            connect(a, &QAction::triggered, this,
                    [this, op] { runMenuCommand([this, op] { (this->*op)(); }); });
        return a;
    };
    auto sub = [this](const QString& caption) {
        QMenu* m = menu_->addMenu(caption);
        m->setSeparatorsCollapsible(false);
        return m;
    };
    // ExclusiveOptional allows at most one of the four to be checked, and lets a second click
    // uncheck it, leaving none. The captions are the keys setPrefValue compares, so renaming one
    // here breaks that mapping.
    auto radioGroup = [this](QMenu* parent, void (TClientDataSetGrid::*handler)(QAction*)) {
        auto* group = new QActionGroup(parent);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (const char* caption : {"Guardar", "Guardar en GENERAL", "Borrar", "Borrar en GENERAL"}) {
            QAction* a = parent->addAction(QString::fromUtf8(caption));
            a->setCheckable(true);
            group->addAction(a);
            // The menu has already toggled the item (and cleared its group) when the handler runs.
            connect(a, &QAction::triggered, this,
                    [this, a, handler] { runMenuCommand([this, a, handler] { (this->*handler)(a); }); });
        }
    };

    using G = TClientDataSetGrid;
    // The order of these calls is the order of the menu: top-level items, submenus and separators
    // as they are added.
    item(menu_, QStringLiteral("Copiar nombre de campos \"copiables\" a portapapeles"), {},
         &G::CopiarNombresCampos);
    QMenu* m = sub(QStringLiteral("Copiar a portapapeles con nombre de campo"));
    item(m, QStringLiteral("Linea actual"), {}, &G::CopiarLineaNameDuplicar);
    item(m, QStringLiteral("Lineas seleccionadas"), {}, &G::CopiarLineasSelNameDuplicar);
    item(m, QStringLiteral("Todas las lineas"), {}, &G::CopiarLineasNameDuplicar);
    item(menu_, QStringLiteral("Pegar lineas desde portapapeles por nombre de campo"), {},
         &G::PegarLineasPorNombreCampo);
    menu_->addSeparator();
    m = sub(QStringLiteral("Copiar a portapapeles"));
    item(m, QStringLiteral("Linea actual"), {}, &G::CopiarLineaDuplicar);
    item(m, QStringLiteral("Lineas seleccionadas"), {}, &G::CopiarLineasSelDuplicar);
    item(m, QStringLiteral("Todas las lineas"), {}, &G::CopiarLineasDuplicar);
    item(menu_, QStringLiteral("Pegar lineas desde portapapeles"), {}, &G::PegarLineasDuplicar);
    menu_->addSeparator();
    m = sub(QStringLiteral("Copiar rejilla"));
    item(m, QStringLiteral("Selección"), {}, &G::CopyGridSelToClipBoard);
    item(m, QStringLiteral("Todo"), QStringLiteral("Ctrl+Alt+C"), &G::CopyGridToClipBoard);
    m = sub(QStringLiteral("Copiar tabla"));
    item(m, QStringLiteral("Selección"), {}, &G::CopyDataSetSelToClipBoard);
    item(m, QStringLiteral("Todo"), QStringLiteral("Ctrl+Shift+C"), &G::CopyDataSetToClipBoard);
    menu_->addSeparator();
    item(menu_, QStringLiteral("Buscar en campo seleccionado..."), QStringLiteral("Ctrl+B"),
         &G::BuscarEnCampoSel);
    item(menu_, QStringLiteral("Arrastrar valor de campo seleccionado..."), {}, &G::ArrastrarValorCampoSel);
    m = sub(QStringLiteral("Borrar registros"));
    item(m, QStringLiteral("Actual"), QStringLiteral("Ctrl+Del"), &G::BorrarRegistro);
    item(m, QStringLiteral("Seleccionados"), {}, &G::BorrarRegistrosSel);
    item(m, QStringLiteral("Todos"), {}, &G::BorrarRegistros);
    menu_->addSeparator();
    m = sub(QStringLiteral("Preferencias de Columnas"));
    item(m, QStringLiteral("Menú de configuración"), QStringLiteral("Ctrl+Alt+F"), &G::Preferencias);
    radioGroup(m, &G::PrefColumnasClick);
    m = sub(QStringLiteral("Preferencias de Ordenado"));
    radioGroup(m, &G::PrefOrdenadoClick);
    menu_->addSeparator();
    item(menu_, QStringLiteral("Mostrar cálculos de selección"), {}, &G::Calculos);
    // The handler below flips the menu's automatic toggle back before MultiseleccionClick reads
    // the state. Unchecked item clicked: the menu checks it, the handler unchecks it, and
    // MultiseleccionClick then sees it unchecked, turns multiselect on and checks it.
    QAction* multi = item(menu_, QStringLiteral("Multiselección"), {}, nullptr);
    multi->setCheckable(true);
    connect(multi, &QAction::triggered, this, [this, multi] {
        // This item checks itself by what the grid does, not by the menu's automatic toggle.
        {
            // The blocker keeps the reverting setChecked from emitting toggled or changed signals
            // to anyone listening on the action.
            const QSignalBlocker block(multi);
            multi->setChecked(!multi->isChecked());
        }
        runMenuCommand([this, multi] { MultiseleccionClick(multi); });
    });
}

void TClientDataSetGrid::popupMenuAtCursor()
{
    // menu_ may be null after setDBPopUpMenu(nullptr); then a request shows nothing.
    if (menu_)
        menu_->popup(QCursor::pos());
}

void TClientDataSetGrid::MultiseleccionClick(QAction* Sender)
{
    if (!Sender)
        return;
    // The item's check state is taken as the current multiselect state, and both are flipped
    // together, so they stay in step.
    if (Sender->isChecked()) {
        setOptions(Options() & ~GridOptions(dgMultiSelect));
        Sender->setChecked(false);
    } else {
        setOptions(Options() | dgMultiSelect);
        Sender->setChecked(true);
    }
}

// ---- properties ----

void TClientDataSetGrid::setShowBoolean(bool v)
{
    showBoolean_ = v;
    // Only the data area is repainted, since the value changes how cells are drawn, not the
    // header.
    viewport()->update();
}

void TClientDataSetGrid::setSavePrefOrder(qint8 v)
{
    savePrefOrder_ = v;
    // Assigns without comparing, so setting the same value still repaints the header and buttons.
    repaintFixed();
}

void TClientDataSetGrid::setArrowShade(const QColor& c)
{
    arrowShade_ = c;
    repaintFixed();
}

void TClientDataSetGrid::setArrowHighlight(const QColor& c)
{
    arrowHighlight_ = c;
    repaintFixed();
}

// Updates the header's viewport and every direct child widget that inherits QAbstractButton,
// matched by class name. Widgets nested deeper are not reached.
void TClientDataSetGrid::repaintFixed()
{
    horizontalHeader()->viewport()->update();
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->inherits("QAbstractButton"))
            w->update();
}

void TClientDataSetGrid::setConfigFile(const QString& fileName)
{
    configFile_ = fileName;
    configUnreadable_ = false;
    // The flag is raised around LoadSettings: if the load throws, it stays true, the exception
    // reaches the caller, and the destructor then does not save over the file. configFile_ is
    // already set in that case.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName)) {
        configUnreadable_ = true;
        LoadSettings(fileName);
        configUnreadable_ = false;
    }
}

// ---- column helpers ----

void TClientDataSetGrid::GetAvailableColumns(NamedList<data::Field>& ColumnList, bool VisibleOnly) const
{
    // The list is cleared first and stays empty without a dataset; each entry pairs a field's
    // display name with the field, in field order.
    ColumnList.Clear();
    const data::Dataset* ds = DataSet();
    if (!ds)
        return;
    for (data::Field* f : ds->fields())
        if (!VisibleOnly || f->visible())
            ColumnList.AddObject(f->displayName(), f);
}

void TClientDataSetGrid::GetActiveColumns(NamedList<TColumn>& ColumnList) const
{
    ColumnList.Clear();
    // Entries follow column order, so entry i names Columns()[i].
    for (int i = 0; i < Columns().Count(); ++i) {
        TColumn* c = Columns()[i];
        const data::Field* f = c->Field();
        // A column bound to no field is listed by the name it was given.
        ColumnList.AddObject(f ? f->displayName() : c->FieldName(), c);
    }
}

int TClientDataSetGrid::FindFieldColumn(const data::Field* Value) const
{
    // Fields are compared by pointer, and the first matching column index wins. That index counts
    // data columns only, without ColOffset.
    if (!Value)
        return -1;
    for (int i = 0; i < Columns().Count(); ++i)
        if (Columns()[i]->Field() == Value)
            return i;
    return -1;
}

// ---- preference choices ----

void TClientDataSetGrid::setPrefValue(QAction* Sender, qint8& target)
{
    // A checked item yields its code and an unchecked one yields 0. For example, "Borrar en
    // GENERAL" checked gives -2, and the same item clicked again (now unchecked) gives 0. A
    // caption matching none leaves target unchanged.
    const QString caption = Sender->text();
    const bool checked = Sender->isChecked();
    if (caption == QStringLiteral("Guardar"))
        target = checked ? 1 : 0;
    else if (caption == QStringLiteral("Guardar en GENERAL"))
        target = checked ? 2 : 0;
    else if (caption == QStringLiteral("Borrar"))
        target = checked ? -1 : 0;
    else if (caption == QStringLiteral("Borrar en GENERAL"))
        target = checked ? -2 : 0;
}

void TClientDataSetGrid::PrefColumnasClick(QAction* Sender)
{
    if (!Sender)
        return;
    // -13 is the lock a host sets. The menu has already checked the clicked item, so unchecking it
    // makes the refusal visible.
    if (savePrefColumn_ == -13) {
        ui::desktop().message(
            QStringLiteral("Modificación de preferencias de columnas en rejilla bloqueada!!"), this);
        if (Sender->isChecked())
            Sender->setChecked(false);
        return; // the refusal ends the click: no further message, nothing else changes
    }
    setPrefValue(Sender, savePrefColumn_);
}

void TClientDataSetGrid::PrefOrdenadoClick(QAction* Sender)
{
    if (!Sender)
        return;
    // Sort preferences are locked by TitleSort being off, not by a special value.
    if (!titleSort_) {
        ui::desktop().message(
            QStringLiteral("Modificación de preferencias de ordenado en rejilla bloqueada!!"), this);
        if (Sender->isChecked())
            Sender->setChecked(false);
        return;
    }
    // The value goes through a local and setSavePrefOrder so the header and buttons are repainted;
    // column preferences are written directly, with no repaint.
    qint8 v = savePrefOrder_;
    setPrefValue(Sender, v);
    setSavePrefOrder(v);
}

} // namespace kvo::grid
