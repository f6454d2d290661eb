// Row copy and paste through the clipboard: records copied as positional lines (values of the copiable
// fields) or as named lines (a first line of field names), and pasted back as new records.
#include "grid/client_dataset_grid.h"
#include "grid/clipboard_text.h"
#include "grid/table_text.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"
#include "platform/user_error.h"

namespace kvo::grid {

namespace {

const QString kNotActive = QStringLiteral("Dataset no activo");

void copyRows(TClientDataSetGrid& grid, bool withHeader, RecordSet records)
{
    data::Dataset& ds = CheckedDataSet(grid, kNotActive);
    PutUtf8TextOnClipBoard(
        RecordsText(grid, ds, CopiableFields(ds), withHeader, records, grid.DelimClipBoard()));
}

// The selected-rows copies say so when nothing is selected, before looking at the dataset at all.
bool anySelected(TClientDataSetGrid& grid)
{
    if (grid.SelectedRows().Count() > 0)
        return true;
    ui::desktop().information(QStringLiteral("No hay registros seleccionados!!"), &grid);
    return false;
}

[[noreturn]] void listIndexError(qsizetype index)
{
    throw UserError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The pasted text in lines, after the checks every paste makes first, and the items of one line at a
// time. UTF-8 text (what the clipboard nearly always holds) is split as it is: its items are assigned
// from their bytes, decoded only when a field needs them as text.
class PastedLines {
public:
    explicit PastedLines(TClientDataSetGrid& grid);
    data::Dataset& dataset() const { return *ds_; }
    qsizetype count() const { return content_.isUtf8 ? utf8Lines_.size() : textLines_.size(); }
    // Splits line `line` into items.
    void read(qsizetype line);
    qsizetype size() const
    {
        return content_.isUtf8 ? qsizetype(utf8Items_.items.size()) : textItems_.size();
    }
    bool isEmpty(qsizetype i) const
    {
        return content_.isUtf8 ? utf8Items_.items[std::size_t(i)].isEmpty() : textItems_[i].isEmpty();
    }
    QString text(qsizetype i) const
    {
        return content_.isUtf8 ? QString::fromUtf8(utf8Items_.items[std::size_t(i)]) : textItems_[i];
    }
    // Assigns item `i` (not empty) to the field.
    void assign(qsizetype i, data::Field* f) const;

private:
    data::Dataset* ds_ = nullptr;
    QChar delimiter_;
    ClipBoardContent content_;
    QList<QByteArrayView> utf8Lines_;
    QList<QStringView> textLines_;
    Utf8LineItems utf8Items_;
    QStringList textItems_;
};

PastedLines::PastedLines(TClientDataSetGrid& grid) : delimiter_(grid.DelimClipBoard())
{
    ds_ = &CheckedDataSet(grid, kNotActive);
    if (ds_->readOnly())
        throw UserError(QStringLiteral("Dataset de solo lectura"));
    std::optional<ClipBoardContent> content = ClipBoardContents();
    if (!content)
        throw UserError(QStringLiteral("No hay texto en el PortaPapeles"));
    content_ = std::move(*content);
    if (content_.isUtf8 && delimiter_.unicode() >= 0x80) { // a delimiter of several UTF-8 bytes
        content_.text = QString::fromUtf8(content_.utf8);
        content_.isUtf8 = false;
    }
    if (content_.isUtf8)
        utf8Lines_ = SplitPastedLines(QByteArrayView(content_.utf8), char(delimiter_.unicode()));
    else
        textLines_ = SplitPastedLines(content_.text, delimiter_);
}

void PastedLines::read(qsizetype line)
{
    if (content_.isUtf8) {
        utf8Items_.split(utf8Lines_[line], char(delimiter_.unicode()));
        return;
    }
    // A line that is quoted already (every line the grid copies) is split where it lies.
    const QStringView text = textLines_[line];
    textItems_ = !text.isEmpty() && text.front() == QLatin1Char('"')
                     ? SplitItems(text, delimiter_)
                     : SplitItems(QuoteLineForPaste(text, delimiter_), delimiter_);
}

// A number keeps its thousands separators for the field's own reading, which takes them out only
// where they form groups ("1.234,5") and refuses a text like "12.34" with the field's message.
void PastedLines::assign(qsizetype i, data::Field* f) const
{
    if (content_.isUtf8)
        f->setAsUtf8(utf8Items_.items[std::size_t(i)]);
    else
        f->setAsString(textItems_[i]);
}

// Without the characters of code 32 or below at both ends.
QString trimBlanks(const QString& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from].unicode() <= 32)
        ++from;
    while (to > from && s[to - 1].unicode() <= 32)
        --to;
    return s.mid(from, to - from);
}

} // namespace

void TClientDataSetGrid::CopiarLineaDuplicar()
{
    copyRows(*this, false, RecordSet::Current);
}

void TClientDataSetGrid::CopiarLineaNameDuplicar()
{
    copyRows(*this, true, RecordSet::Current);
}

void TClientDataSetGrid::CopiarLineasSelDuplicar()
{
    if (anySelected(*this))
        copyRows(*this, false, RecordSet::Selected);
}

void TClientDataSetGrid::CopiarLineasSelNameDuplicar()
{
    if (anySelected(*this))
        copyRows(*this, true, RecordSet::Selected);
}

void TClientDataSetGrid::CopiarLineasDuplicar()
{
    copyRows(*this, false, RecordSet::All);
}

void TClientDataSetGrid::CopiarLineasNameDuplicar()
{
    copyRows(*this, true, RecordSet::All);
}

void TClientDataSetGrid::CopiarNombresCampos()
{
    data::Dataset& ds = CheckedDataSet(*this, kNotActive);
    QStringList names;
    for (const data::Field* f : CopiableFields(ds))
        names << TrimRightBlanks(f->fieldName()).toString();
    PutLinesOnClipBoard({JoinItems(names, DelimClipBoard(), QLatin1Char('"'))});
}

void TClientDataSetGrid::PegarLineasDuplicar()
{
    PastedLines lines(*this);
    data::Dataset& ds = lines.dataset();
    const QList<data::Field*> fields = CopiableFields(ds);
    // Every line is a record (no header); the last one stays in insert state for the user to post.
    // The grid follows the records as they come, told once at the end rather than once per record.
    const data::ChangeBatch batch(ds);
    for (qsizetype l = 0; l < lines.count(); ++l) {
        ds.append();
        lines.read(l);
        for (qsizetype n = 0; n < fields.size(); ++n) {
            if (n >= lines.size())
                listIndexError(n);
            if (!lines.isEmpty(n))
                lines.assign(n, fields[n]);
        }
    }
}

void TClientDataSetGrid::PegarLineasPorNombreCampo()
{
    PastedLines lines(*this);
    data::Dataset& ds = lines.dataset();
    if (lines.count() == 0)
        listIndexError(0);
    // The header's names, each looked up once: a name the dataset lacks, or a read-only field, takes
    // nothing from its column.
    lines.read(0);
    const qsizetype columns = lines.size();
    QList<data::Field*> targets;
    QStringList trimmedNames;
    for (qsizetype i = 0; i < columns; ++i) {
        const QString trimmed = trimBlanks(lines.text(i));
        data::Field* f = ds.findField(trimmed);
        targets << (f && !f->readOnly() ? f : nullptr);
        trimmedNames << trimmed;
    }
    data::ChangeBatch batch(ds);
    for (qsizetype l = 1; l < lines.count(); ++l) {
        ds.append();
        lines.read(l);
        for (qsizetype i = 0; i < columns; ++i) {
            if (i >= lines.size())
                listIndexError(i);
            if (lines.isEmpty(i) || !targets[i])
                continue;
            try {
                lines.assign(i, targets[i]);
            } catch (const std::exception& e) {
                const QString reason = dynamic_cast<const UserError*>(&e)
                                           ? static_cast<const UserError&>(e).message()
                                           : QString::fromUtf8(e.what());
                batch.flush(); // the grid shows the records so far while the message is up
                ui::desktop().information(QStringLiteral("Error al cargar campo \"") + trimmedNames[i] +
                                              QStringLiteral("\"!!\nError: ") + reason,
                                          this);
            }
        }
    }
}

} // namespace kvo::grid
