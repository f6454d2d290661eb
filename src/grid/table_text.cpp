#include "grid/table_text.h"

#include "grid/clipboard_text.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"
#include "platform/user_error.h"

#include <cstring>

namespace kvo::grid {

data::Dataset& checkedDataSet(const TDBGrid& grid, const QString& notActiveMessage)
{
    data::Dataset* ds = grid.DataSet();
    if (!ds)
        throw UserError(QStringLiteral("Dataset no especificado"));
    if (!ds->active())
        throw UserError(notActiveMessage);
    return *ds;
}

bool isClipboardKind(data::FieldType type)
{
    using namespace data;
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftDataSet: return false;
    default: return true;
    }
}

bool isCopiableField(const data::Field* field)
{
    return isClipboardKind(field->dataType()) && field->fieldKind() == data::fkData && !field->readOnly() &&
           !field->providerFlags().testFlag(data::pfInKey) && field->tag() == 0;
}

QList<data::Field*> copiableFields(const data::Dataset& ds)
{
    QList<data::Field*> fields;
    for (data::Field* f : ds.fields())
        if (isCopiableField(f))
            fields.append(f);
    return fields;
}

namespace {

constexpr char kQuote = '"';

// Appends `text` quoted, inner quotes doubled.
void appendQuotedUtf8(QByteArray& out, QByteArrayView text)
{
    out += kQuote;
    for (const char c : text) {
        out += c;
        if (c == kQuote)
            out += kQuote;
    }
    out += kQuote;
}

void appendHeader(QByteArray& text, const QList<data::Field*>& fields, QByteArrayView delimiter)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += delimiter;
        appendQuotedUtf8(text, trimRightBlanks(fields[i]->fieldName()).toUtf8());
    }
    text += "\r\n";
}

void appendRecord(QByteArray& text, const QList<data::Field*>& fields, QByteArrayView delimiter)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The value is written first and then, in place, trimmed (bytes of code 32 or below are those
        // characters in UTF-8), moved right behind the delimiter and its opening quote with its own
        // quotes doubled, and closed: one step of growth per value.
        const qsizetype start = text.size();
        fields[i]->appendAsUtf8(text);
        const char* value = text.constData();
        qsizetype end = text.size();
        while (end > start && static_cast<unsigned char>(value[end - 1]) <= 32)
            --end;
        const bool hasQuote = QByteArrayView(value + start, end - start).contains(kQuote);
        qsizetype quotes = 0;
        if (hasQuote)
            for (qsizetype k = start; k < end; ++k)
                quotes += value[k] == kQuote;
        const qsizetype lead = (i > 0 ? delimiter.size() : 0) + 1;
        text.resize(end + lead + quotes + 1);
        char* p = text.data();
        qsizetype w = end + lead + quotes;
        p[w] = kQuote;
        if (!hasQuote) {
            std::memmove(p + start + lead, p + start, std::size_t(end - start));
            w = start + lead;
        } else {
            for (qsizetype r = end - 1; r >= start; --r) {
                p[--w] = p[r];
                if (p[r] == kQuote)
                    p[--w] = kQuote;
            }
        }
        p[--w] = kQuote;
        if (i > 0) {
            w -= delimiter.size();
            std::memcpy(p + w, delimiter.data(), std::size_t(delimiter.size()));
        }
    }
    text += "\r\n";
}

} // namespace

QByteArray recordsText(TDBGrid& grid, data::Dataset& ds, const QList<data::Field*>& fields, bool withHeader,
                       RecordSet records, QChar delimiter)
{
    const QByteArray delim = QString(delimiter).toUtf8();
    QByteArray text;
    if (withHeader)
        appendHeader(text, fields, delim);
    if (records == RecordSet::Current) {
        appendRecord(text, fields, delim);
        return text;
    }
    // Released in reverse order: back to the starting record while the controls are still off, then
    // the controls (one refresh), then the cursor.
    const ui::BusyCursor busy;
    const data::DisabledControls quiet(ds);
    const data::BookmarkGuard back(ds);
    ds.first();
    if (records == RecordSet::All) {
        // Room for the lines to come, guessed from the first one, so the text grows in few steps.
        const qsizetype headerSize = text.size();
        if (!ds.eof()) {
            appendRecord(text, fields, delim);
            text.reserve(headerSize + (text.size() - headerSize) * qsizetype(ds.recordCount()) * 11 / 10);
            ds.next();
        }
        while (!ds.eof()) {
            appendRecord(text, fields, delim);
            ds.next();
        }
    } else {
        const QList<data::Bookmark> selected = grid.SelectedRows().List();
        for (const data::Bookmark& b : selected) {
            ds.gotoBookmark(b);
            appendRecord(text, fields, delim);
        }
    }
    return text;
}

} // namespace kvo::grid
