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

// The pasted text in lines, after the checks every paste makes first. UTF-8 text (what the clipboard
// nearly always holds) is split as it is and each line decoded on its own when its turn comes.
struct PasteSource {
    data::Dataset* ds = nullptr;
    ClipBoardContent content;
    QList<QByteArrayView> utf8Lines;
    QList<QStringView> textLines;
    qsizetype count() const { return content.isUtf8 ? utf8Lines.size() : textLines.size(); }
    // The items of line `i`.
    QStringList items(qsizetype i, QChar delimiter) const;
};

PasteSource pasteSource(TClientDataSetGrid& grid)
{
    PasteSource p;
    p.ds = &CheckedDataSet(grid, kNotActive);
    if (p.ds->readOnly())
        throw UserError(QStringLiteral("Dataset de solo lectura"));
    std::optional<ClipBoardContent> content = ClipBoardContents();
    if (!content)
        throw UserError(QStringLiteral("No hay texto en el PortaPapeles"));
    p.content = std::move(*content);
    const QChar delimiter = grid.DelimClipBoard();
    if (p.content.isUtf8 && delimiter.unicode() >= 0x80) { // a delimiter of several UTF-8 bytes
        p.content.text = QString::fromUtf8(p.content.utf8);
        p.content.isUtf8 = false;
    }
    if (p.content.isUtf8)
        p.utf8Lines = SplitPastedLines(QByteArrayView(p.content.utf8), char(delimiter.unicode()));
    else
        p.textLines = SplitPastedLines(p.content.text, delimiter);
    return p;
}

QStringList lineItems(QStringView line, QChar delimiter)
{
    // A line that is quoted already (every line the grid copies) is split where it lies.
    if (!line.isEmpty() && line.front() == QLatin1Char('"'))
        return SplitItems(line, delimiter);
    return SplitItems(QuoteLineForPaste(line, delimiter), delimiter);
}

QStringList PasteSource::items(qsizetype i, QChar delimiter) const
{
    if (content.isUtf8)
        return lineItems(QString::fromUtf8(utf8Lines[i]), delimiter);
    return lineItems(textLines[i], delimiter);
}

// Assigns a non-empty pasted item. Small integers, integers and floats lose the locale's thousands
// separators first ("1.234,50" is 1234,50 where the period groups thousands); other kinds take the
// item as it is.
void assignItem(data::Field* f, const QString& item, const QString& groupSeparator)
{
    const data::FieldType t = f->dataType();
    const auto grouped = [&] {
        return groupSeparator.size() == 1 ? item.contains(groupSeparator.front())
                                          : item.contains(groupSeparator);
    };
    if (!groupSeparator.isEmpty() && (t == data::ftSmallint || t == data::ftInteger || t == data::ftFloat) &&
        grouped()) {
        QString plain = item;
        plain.remove(groupSeparator);
        f->setAsString(plain);
        return;
    }
    f->setAsString(item);
}

// The thousands separator of the locale the dataset reads numbers in.
QString groupSeparatorOf(const data::Dataset& ds)
{
    return ds.locale().groupSeparator();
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
    const PasteSource p = pasteSource(*this);
    data::Dataset& ds = *p.ds;
    const QList<data::Field*> fields = CopiableFields(ds);
    const QString group = groupSeparatorOf(ds);
    // Every line is a record (no header); the last one stays in insert state for the user to post.
    // The grid follows the records as they come, told once at the end rather than once per record.
    const data::ChangeBatch batch(ds);
    for (qsizetype l = 0; l < p.count(); ++l) {
        ds.append();
        const QStringList items = p.items(l, DelimClipBoard());
        for (qsizetype n = 0; n < fields.size(); ++n) {
            if (n >= items.size())
                listIndexError(n);
            if (!items[n].isEmpty())
                assignItem(fields[n], items[n], group);
        }
    }
}

void TClientDataSetGrid::PegarLineasPorNombreCampo()
{
    const PasteSource p = pasteSource(*this);
    data::Dataset& ds = *p.ds;
    if (p.count() == 0)
        listIndexError(0);
    const QString group = groupSeparatorOf(ds);
    // The header's names, each looked up once: a name the dataset lacks, or a read-only field, takes
    // nothing from its column.
    const QStringList names = p.items(0, DelimClipBoard());
    QList<data::Field*> targets;
    QStringList trimmedNames;
    for (const QString& name : names) {
        const QString trimmed = trimBlanks(name);
        data::Field* f = ds.findField(trimmed);
        targets << (f && !f->readOnly() ? f : nullptr);
        trimmedNames << trimmed;
    }
    data::ChangeBatch batch(ds);
    for (qsizetype l = 1; l < p.count(); ++l) {
        ds.append();
        const QStringList items = p.items(l, DelimClipBoard());
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i >= items.size())
                listIndexError(i);
            if (items[i].isEmpty() || !targets[i])
                continue;
            try {
                assignItem(targets[i], items[i], group);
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
