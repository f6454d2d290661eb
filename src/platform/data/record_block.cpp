// Records appended in bulk: values written straight into the columns, the records then made live and
// told to the views once.
#include "platform/data/record_block.h"

#include "platform/data/dataset_p.h"
#include "platform/data/value_conversion.h"

#include <algorithm>
#include <cmath>

namespace kvo::data {

std::uint32_t RecordBlock::idOf(const Field* field, int row) const
{
    if (!field || field->dataSet() != d_->q || field->fieldKind() != fkData ||
        DatasetPrivate::columnOf(field) < 0)
        throw DatabaseError(QStringLiteral("El campo no guarda valores de este conjunto de datos"));
    if (row < 0 || row >= count_)
        throw DatabaseError(
            QStringLiteral("La fila %1 no está entre las %2 que se añaden").arg(row).arg(count_));
    return first_ + std::uint32_t(row);
}

Column& RecordBlock::columnOf(const Field* field) const
{
    return d_->columns[std::size_t(DatasetPrivate::columnOf(field))];
}

namespace {

// The least room worth sharing: half a large page.
constexpr std::size_t kSharedRoomFrom = std::size_t{1} << 20;

DatabaseError wrongType(const Field* field)
{
    return DatabaseError(QStringLiteral("El campo \"%1\" no es de ese tipo").arg(field->fieldName()));
}

} // namespace

void RecordBlock::setFloat(const Field* field, int row, double value)
{
    const std::uint32_t id = idOf(field, row);
    Column& c = columnOf(field);
    if (c.storage != Storage::Real)
        throw wrongType(field);
    if (!std::isfinite(value)) {
        setValue(field, row, value); // refused with the message appendRecord gives
        return;
    }
    c.reals.set(id, value);
    c.setNull(id, false);
}

void RecordBlock::setFloats(const Field* field, const double* values, int count)
{
    if (count <= 0)
        return;
    const std::uint32_t first = idOf(field, 0);
    idOf(field, count - 1);
    Column& c = columnOf(field);
    if (c.storage != Storage::Real)
        throw wrongType(field);
    for (int row = 0; row < count; ++row) {
        const double v = values[row];
        if (std::isnan(v))
            continue;
        if (!std::isfinite(v)) {
            setValue(field, row, v); // refused with the message appendRecord gives
            return;
        }
        const std::uint32_t id = first + std::uint32_t(row);
        c.reals.set(id, v);
        c.setNull(id, false);
    }
}

void RecordBlock::setDate(const Field* field, int row, const QDate& date)
{
    const std::uint32_t id = idOf(field, row);
    if (field->dataType() != ftDate)
        throw wrongType(field);
    Column& c = columnOf(field);
    if (!date.isValid()) {
        c.setNull(id, true);
        return;
    }
    c.ints.set(id, date.toJulianDay());
    c.setNull(id, false);
}

void RecordBlock::setValue(const Field* field, int row, const QVariant& value)
{
    const std::uint32_t id = idOf(field, row);
    d_->storeValue(field, id, convertForField(field, value, d_->numberLocale));
}

void Dataset::appendRecords(int count, const std::function<void(RecordBlock&)>& fill)
{
    d_->checkNotBusy();
    d_->checkActive();
    d_->checkWritable();
    checkBrowseMode();
    if (count <= 0)
        return;
    DatasetPrivate& d = *d_;
    if (d.capacity > 0xFFFFFFF0u - std::uint32_t(count))
        throw DatabaseError(QStringLiteral("El conjunto de datos no admite más registros"));

    // New slots past the last one, dead (unposted) and null until the lot is accepted.
    const std::uint32_t first = d.capacity;
    const std::uint32_t end = first + std::uint32_t(count);
    const qint64 autoIncBefore = d.nextAutoInc;
    d.capacity = end;
    {
        // A fresh table of a few thousand records and tens of columns: its columns share a room on
        // large pages rather than a heap block each (see ColumnRoomScope). Columns large enough to be
        // mapped on their own, and small tables that would not fill a large page by half, keep the
        // allocator's own ways.
        std::size_t roomBytes = 0, widest = 0;
        if (first == 0)
            for (const Column& c : d.columns) {
                roomBytes += c.recordBytes() * end + 64;
                widest = std::max(widest, c.recordBytes() * end);
            }
        const bool shared = roomBytes >= kSharedRoomFrom && widest < kColumnMappedFrom;
        const ColumnRoomScope room(shared ? roomBytes : 0);
        for (Column& c : d.columns)
            c.resize(end);
    }
    d.dead.resize((end + 63) / 64, ~std::uint64_t(0));
    // Words added by the resizes come with every bit set; only the word the last slots shared with
    // the new ones may hold other bits.
    for (std::uint32_t id = first; id < end && id % 64 != 0; ++id) {
        d.setDead(id, true);
        for (Column& c : d.columns)
            c.setNull(id, true);
    }
    if (!d.slotReuses.empty())
        d.slotReuses.resize(end, 0);

    try {
        {
            // Views are not told of anything meanwhile, and nothing else may change the records.
            DatasetPrivate::BusyScope busy(&d);
            RecordBlock block(&d, first, count);
            fill(block);
        }
        // What a post checks and completes, record by record in order.
        for (const auto& f : d.fields) {
            if (f->fieldKind() != fkData || DatasetPrivate::columnOf(f.get()) < 0)
                continue;
            const bool autoInc = f->dataType() == ftAutoInc;
            if (!autoInc && !f->required())
                continue;
            for (std::uint32_t id = first; id < end; ++id) {
                if (autoInc && d.isNullAt(f.get(), id))
                    d.storeValue(f.get(), id, QVariant(d.nextAutoInc++));
                if (f->required() && d.isNullAt(f.get(), id))
                    throw missingRequiredValue(*f);
                if (autoInc)
                    d.nextAutoInc = std::max(d.nextAutoInc, d.integerAt(f.get(), id) + 1);
            }
        }
    } catch (...) {
        // Back to the slots there were: the new ones hold nothing.
        for (Column& c : d.columns)
            if (c.storage == Storage::Text)
                for (std::uint32_t id = first; id < end; ++id)
                    c.texts.clear(id);
        d.capacity = first;
        for (Column& c : d.columns)
            c.resize(first);
        d.dead.resize((first + 63) / 64);
        if (!d.slotReuses.empty())
            d.slotReuses.resize(first);
        d.nextAutoInc = autoIncBefore;
        throw;
    }

    for (std::uint32_t id = first; id < end; ++id) {
        d.setDead(id, false);
        d.natural.insert(d.natural.size(), id);
    }
    d.invalidateMaps();
    ++d.generation;
    for (std::uint32_t id = first; id < end; ++id)
        d.runCalcFields(id);
    d.rebuildView(end - 1, true);
    d.emitScroll();
}

} // namespace kvo::data
