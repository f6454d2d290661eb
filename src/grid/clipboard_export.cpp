// The grid's clipboard exports: the grid's columns or every field of the table, of every record or of
// the selected rows, as delimited text with a header line of field names.
#include "grid/client_dataset_grid.h"
#include "grid/clipboard_text.h"
#include "grid/table_text.h"
#include "platform/data/field.h"

namespace kvo::grid {

namespace {

// Every column in column order (hidden ones too; a field shown twice is written twice). A column bound
// to no field has no value to give and is left out of the header and the lines alike.
QList<data::Field*> gridFields(const TClientDataSetGrid& grid)
{
    QList<data::Field*> fields;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (data::Field* f = grid.Columns()[i]->Field(); f && isClipboardKind(f->dataType()))
            fields.append(f);
    return fields;
}

// Every field of the dataset in field order, calculated and lookup fields included.
QList<data::Field*> tableFields(const data::Dataset& ds)
{
    QList<data::Field*> fields;
    for (data::Field* f : ds.fields())
        if (isClipboardKind(f->dataType()))
            fields.append(f);
    return fields;
}

const QString kDataNotActive = QStringLiteral("Los datos no estan activos");

} // namespace

void TClientDataSetGrid::CopyGridToClipBoard()
{
    data::Dataset& ds = checkedDataSet(*this, kDataNotActive);
    putUtf8TextOnClipBoard(recordsText(*this, ds, gridFields(*this), true, RecordSet::All, DelimClipBoard()));
}

void TClientDataSetGrid::CopyGridSelToClipBoard()
{
    data::Dataset& ds = checkedDataSet(*this, kDataNotActive);
    putUtf8TextOnClipBoard(
        recordsText(*this, ds, gridFields(*this), true, RecordSet::Selected, DelimClipBoard()));
}

void TClientDataSetGrid::CopyDataSetToClipBoard()
{
    data::Dataset& ds = checkedDataSet(*this, QStringLiteral("Dataset no activo"));
    putUtf8TextOnClipBoard(recordsText(*this, ds, tableFields(ds), true, RecordSet::All, DelimClipBoard()));
}

void TClientDataSetGrid::CopyDataSetSelToClipBoard()
{
    data::Dataset& ds = checkedDataSet(*this, kDataNotActive);
    putUtf8TextOnClipBoard(
        recordsText(*this, ds, tableFields(ds), true, RecordSet::Selected, DelimClipBoard()));
}

} // namespace kvo::grid
