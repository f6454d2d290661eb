/*
 * Builds spreadsheet text in memory and writes it through QSaveFile. spreadsheetCsv writes the
 * header of field names, then one line per row the dataset reports while active, with each field's
 * valueText. Every item goes through quoted, and the joined text is encoded as UTF-8 after three
 * leading bytes. writeFileAtomically is independent of the dataset and takes any bytes.
 */
#include "app/csv_export.h"

#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace kvo::app {

namespace {

QString quoted(const QString& item)
{
    // Only ";", a double quote, CR and LF force quotes. A comma, the decimal separator here, never
    // does.
    if (!item.contains(QLatin1Char(';')) && !item.contains(QLatin1Char('"')) &&
        !item.contains(QLatin1Char('\n')) && !item.contains(QLatin1Char('\r')))
        return item;
    QString escaped = item;
    // Quotes are doubled and the item is enclosed: Di "sí" becomes "Di ""sí""".
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString numberText(double v)
{
    // The shortest text that reads back as the same number, in fixed notation, with a decimal comma.
    QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
    // With 'f' there is never an exponent: 0.1 becomes "0,1" and 1e-7 becomes "0,0000001".
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString valueText(const data::Field& f, int row)
{
    if (f.isNullAt(row))
        return {};
    const data::FieldType type = f.dataType();
    if (data::isFloatType(type))
        return numberText(f.asFloatAt(row));
    if (data::isIntegerType(type))
        return f.asVariantAt(row).toString();
    const QVariant v = f.asVariantAt(row);
    if (type == data::ftDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (type == data::ftDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (type == data::ftBoolean)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return f.asStringAt(row);
}

} // namespace

QByteArray spreadsheetCsv(const data::Dataset& dataset, const QList<data::Field*>& fields)
{
    const QString eol = QStringLiteral("\r\n");
    QString text;
    QStringList items;
    for (const data::Field* f : fields)
        items << quoted(f->fieldName());
    text += items.join(QLatin1Char(';')) + eol;
    // An inactive dataset gives the header line alone.
    const int rows = dataset.active() ? dataset.recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        items.clear();
        for (const data::Field* f : fields)
            items << quoted(valueText(*f, row));
        text += items.join(QLatin1Char(';')) + eol;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Any failed step returns errorString before commit, and a short write also counts as a
    // failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace kvo::app
