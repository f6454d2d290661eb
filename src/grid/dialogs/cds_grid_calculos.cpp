// The calculations dialog: its result table, its grid and the one pass per summarised field.
#include "grid/dialogs/cds_grid_calculos.h"

#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kvo::grid_dialogs {

namespace {

// Text fields of the result table hold at most this many characters.
constexpr int kTextSize = 100;

struct Totals {
    qint64 count = 0;
    double sum = 0;
    double maximum = 0;
    double minimum = 0;

    void add(double v)
    {
        maximum = v > maximum ? v : maximum;
        minimum = v < minimum ? v : minimum;
        sum += v;
        ++count;
    }
};

bool summarised(const data::Field* f)
{
    return f && f->dataType() == data::ftFloat &&
           (f->fieldKind() == data::fkData || f->fieldKind() == data::fkCalculated ||
            f->fieldKind() == data::fkInternalCalc);
}

// Every record the dataset presents (its filter applied), in its order. Null reads as 0. The dataset ends
// at its end, on its last record.
Totals overAllRecords(data::Dataset& ds, const data::Field& f)
{
    Totals t;
    ds.first();
    t.maximum = t.minimum = f.asFloat();
    for (; !ds.eof(); ds.next())
        t.add(f.asFloat());
    return t;
}

// The selected rows, in the order they were selected; the dataset ends on the last of them.
Totals overSelectedRows(data::Dataset& ds, const data::Field& f, const grid::TBookmarkList& rows)
{
    Totals t;
    ds.gotoBookmark(rows.Items(0));
    t.maximum = t.minimum = f.asFloat();
    for (int i = 0; i < rows.Count(); ++i) {
        ds.gotoBookmark(rows.Items(i));
        t.add(f.asFloat());
    }
    return t;
}

} // namespace

TfCDSGridCalculos::TfCDSGridCalculos(grid::TClientDataSetGrid* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("fCDSGridCalculos"));
    setWindowTitle(QStringLiteral("Cálculos"));
    resize(697, 429);
    if (QScreen* s = AOwner ? AOwner->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The grid first: children go in the order they came, so the grid never outlives its data.
    cdsgCalculos = new grid::TClientDataSetGrid(this);
    cdsgCalculos->setObjectName(QStringLiteral("cdsgCalculos"));

    cdsCalculos = new data::Dataset(this);
    cdsCalculos->setObjectName(QStringLiteral("cdsCalculos"));
    const auto text = [this](const char* name, const char* label) {
        cdsCalculos->addField(QLatin1String(name), data::ftString, kTextSize)
            ->setDisplayLabel(QString::fromUtf8(label));
    };
    const auto amount = [this](const char* name, const char* label) {
        data::Field* f = cdsCalculos->addField(QLatin1String(name), data::ftFloat);
        f->setDisplayLabel(QString::fromUtf8(label));
        f->setDisplayFormat(QStringLiteral("#,0.00"));
    };
    text("NOMBRE", "Nombre campo");
    text("ETIQUETA", "Etiqueta campo");
    cdsCalculos->addField(QStringLiteral("CANTIDAD"), data::ftInteger)
        ->setDisplayLabel(QStringLiteral("Cantidad"));
    amount("SUMA", "Suma");
    amount("MEDIA", "Media");
    amount("MAXIMO", "Máximo");
    amount("MINIMO", "Mínimo");
    cdsCalculos->open();

    dsCalculos = new data::DataSource(cdsCalculos, this);
    dsCalculos->setObjectName(QStringLiteral("dsCalculos"));

    cdsgCalculos->setArrowShade(grid::skyBlue());
    cdsgCalculos->setArrowHighlight(grid::skyBlue());
    cdsgCalculos->setDataSource(dsCalculos);
    grid::TColumns& columns = cdsgCalculos->Columns();
    columns.BeginUpdate();
    columns.Clear(); // its own columns, not one per field
    const auto column = [&columns](const char* field, int width, bool highlighted) {
        grid::TColumn* c = columns.Add();
        c->setFieldName(QLatin1String(field));
        c->setWidth(width);
        if (highlighted) {
            QFont f = c->Font();
            f.setBold(true);
            c->setFont(f);
            c->setFontColor(QColor(200, 221, 253));
            QFont title = c->Title().Font();
            title.setBold(true);
            c->Title().setFont(title);
        }
    };
    column("ETIQUETA", 100, true);
    column("NOMBRE", 200, true);
    column("CANTIDAD", 50, false);
    for (const char* field : {"SUMA", "MEDIA", "MAXIMO", "MINIMO"})
        column(field, 70, false);
    columns.EndUpdate();

    btCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    btCerrar->setObjectName(QStringLiteral("btCerrar"));
    btCerrar->setDefault(true);
    connect(btCerrar, &QPushButton::clicked, this, &QDialog::accept);

    // The grid follows all four edges, the button the right and bottom ones.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(cdsgCalculos, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btCerrar);
    layout->addLayout(buttons);
    btCerrar->setFocus();

    FormCreate();
}

TfCDSGridCalculos::~TfCDSGridCalculos() = default;

void TfCDSGridCalculos::FormCreate()
{
    // The grid summarised is the dialog's owner.
    cdsgOwner = qobject_cast<grid::TClientDataSetGrid*>(parentWidget());
    data::Dataset* ds = cdsgOwner ? cdsgOwner->DataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    const grid::TColumns& columns = cdsgOwner->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const data::Field* f = columns[i]->Field();
        if (!summarised(f))
            continue;
        // No control follows the walk; both come back on every way out.
        data::DisabledControls offOwner(*ds);
        data::DisabledControls offResults(*cdsCalculos);
        const grid::TBookmarkList& rows = cdsgOwner->SelectedRows();
        const Totals t = rows.Count() == 0 ? overAllRecords(*ds, *f) : overSelectedRows(*ds, *f, rows);

        cdsCalculos->append();
        cdsCalculos->fieldByName(QStringLiteral("NOMBRE"))->setAsString(f->fieldName().left(kTextSize));
        cdsCalculos->fieldByName(QStringLiteral("ETIQUETA"))->setAsString(f->displayLabel().left(kTextSize));
        cdsCalculos->fieldByName(QStringLiteral("CANTIDAD"))->setAsInteger(t.count);
        cdsCalculos->fieldByName(QStringLiteral("SUMA"))->setAsFloat(t.sum);
        if (t.count != 0)
            cdsCalculos->fieldByName(QStringLiteral("MEDIA"))->setAsFloat(t.sum / double(t.count));
        cdsCalculos->fieldByName(QStringLiteral("MAXIMO"))->setAsFloat(t.maximum);
        cdsCalculos->fieldByName(QStringLiteral("MINIMO"))->setAsFloat(t.minimum);
        cdsCalculos->post();
    }
}

void TfCDSGridCalculos::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the close button, like Enter does: the dialog always closes the same way.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCerrar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kvo::grid_dialogs
