// Tables as the text files Spanish spreadsheets open directly: UTF-8 with a byte-order mark, ";"
// between fields, decimal comma, dates as dd/mm/yyyy, a header line of field names, CR LF.
#pragma once

#include "platform/data/dataset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kvo::app {

// The header line and every record the dataset presents, in its current order, with the given fields.
// Numbers are written in full (no display format, no grouping), a null as an empty field; a field
// that holds ";", a double quote or a line break is enclosed in double quotes with its quotes doubled.
QByteArray spreadsheetCsv(const data::Dataset& dataset, const QList<data::Field*>& fields);

// Writes bytes to a file in one piece: aside first and renamed over the target, so a failure never
// leaves a half file. The error's text on failure, nothing on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kvo::app
