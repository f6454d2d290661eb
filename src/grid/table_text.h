// What the grid's clipboard copies share: the dataset checks, which fields a copy carries, and the
// walk that turns records into delimited lines. Internal to the grid library.
#pragma once

#include "grid/db_grid.h"
#include "platform/data/dataset.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kvo::grid {

// The grid's dataset. Raises "Dataset no especificado" without a data source or dataset, and
// notActiveMessage when the dataset is closed.
data::Dataset& checkedDataSet(const TDBGrid& grid, const QString& notActiveMessage);

// Large objects and nested tables never go to the clipboard (a wide memo does).
bool isClipboardKind(data::FieldType type);
// A stored, writable field of a clipboard kind, without the key flag and with tag 0: what the row
// copies carry and the positional paste fills.
bool isCopiableField(const data::Field* field);
QList<data::Field*> copiableFields(const data::Dataset& ds);

enum class RecordSet { Current, All, Selected };

// The text of a copy, in UTF-8: a header line of field names (when withHeader), then one line per record
// of the set, every line ended by CR LF. All and Selected walk the records with the hourglass, the
// dataset's controls disabled, and come back to the record they started from on every way out.
QByteArray recordsText(TDBGrid& grid, data::Dataset& ds, const QList<data::Field*>& fields, bool withHeader,
                       RecordSet records, QChar delimiter);

} // namespace kvo::grid
