/*
 * Implements the in-memory dataset. Records live in numbered slots across per-field columns:
 * `natural` lists slots in insertion order, `view` lists the rows currently shown, and `cur`
 * indexes `view`. Every notification goes through a DatasetPrivate emit helper that either emits
 * at once or, when notifying() is false, sets a pending flag; sendPending later folds those flags
 * into one burst. Bookmarks name a slot by the dataset's serial, the slot id and that slot's reuse
 * count, so reused slots and emptied datasets never match old bookmarks.
 */
#include "platform/data/dataset.h"

#include "platform/data/dataset_p.h"
#include "platform/data/field_list.h"
#include "platform/data/filter_expression.h"

#include <QAtomicInteger>
#include <algorithm>
#include <cstring>
#include <functional>

namespace kvo::data {

namespace msg {
QString fieldNotFound(const QString& name)
{
    return QStringLiteral("Campo \"%1\" no encontrado").arg(name);
}
QString readOnlyDataset()
{
    return QStringLiteral("No se puede modificar un conjunto de datos de solo lectura");
}
QString notActive()
{
    return QStringLiteral("No se puede realizar esta operación con el conjunto de datos cerrado");
}
QString notEditing()
{
    return QStringLiteral("El conjunto de datos no está en modo de edición o inserción");
}
QString emptyDataset()
{
    return QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío");
}
} // namespace msg

namespace {

// Shared by all datasets. Each construction and each emptyDataSet takes a fresh value, which
// holdsRecord compares against the bookmark's serial.
quint64 nextSerial()
{
    static QAtomicInteger<quint64> counter(0);
    return ++counter;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// DatasetPrivate

DatasetPrivate::DatasetPrivate(Dataset* owner) : q(owner), numberLocale(QLocale()), serial(nextSerial())
{
}

// `dead` is a bitset holding 64 slots per word: id 70 is bit 6 (70 & 63) of word 1 (70 >> 6).
void DatasetPrivate::setDead(std::uint32_t id, bool d)
{
    if (d)
        dead[id >> 6] |= (std::uint64_t(1) << (id & 63));
    else
        dead[id >> 6] &= ~(std::uint64_t(1) << (id & 63));
}

// A fresh slot stays dead and all-null until its record is posted. Freed slots are reused before
// the capacity grows; freeSlots is kept descending, so back() is the smallest free id.
std::uint32_t DatasetPrivate::newRecordSlot()
{
    if (!freeSlots.empty()) {
        const std::uint32_t id = freeSlots.back();
        freeSlots.pop_back();
        if (slotReuses.empty())
            slotReuses.assign(capacity, 0);
        // This bump makes a bookmark taken on the slot's previous record fail holdsRecord.
        ++slotReuses[id];
        // A freed slot holds no values already; cleared again so a new record can never show an old one.
        for (Column& c : columns) {
            c.setNull(id, true);
            if (c.storage == Storage::Text)
                c.texts.clear(id);
        }
        setDead(id, true);
        return id;
    }
    // Keeps ids and capacity inside uint32 without wrapping.
    if (capacity >= 0xFFFFFFF0u)
        throw DatabaseError(QStringLiteral("El conjunto de datos no admite más registros"));
    const std::uint32_t id = capacity++;
    for (Column& c : columns)
        c.resize(capacity);
    // New words start all ones, so slots past the last one read as dead.
    dead.resize((capacity + 63) / 64, ~std::uint64_t(0));
    if (!slotReuses.empty())
        slotReuses.push_back(0);
    setDead(id, true);
    for (Column& c : columns)
        c.setNull(id, true);
    return id;
}

void DatasetPrivate::releaseSlot(std::uint32_t id)
{
    // Keeps freeSlots in descending order: inserting 4 into {9, 5, 2} gives {9, 5, 4, 2}.
    freeSlots.insert(std::upper_bound(freeSlots.begin(), freeSlots.end(), id, std::greater<>()), id);
}

std::uint32_t DatasetPrivate::currentId() const
{
    // Set by runCalcFields so that field reads inside OnCalcFields see the slot being calculated,
    // not the cursor's row.
    if (readOverride >= 0)
        return std::uint32_t(readOverride);
    if (!hasCurrent())
        throw DatabaseError(msg::emptyDataset());
    return view[std::size_t(cur)];
}

void DatasetPrivate::checkActive() const
{
    if (!activeFlag)
        throw DatabaseError(msg::notActive());
}

void DatasetPrivate::checkNotBusy() const
{
    if (busy > 0)
        throw DatabaseError(
            QStringLiteral("No se puede cambiar el conjunto de datos mientras se actualizan sus vistas"));
}

void DatasetPrivate::checkWritable() const
{
    if (readOnlyFlag)
        throw DatabaseError(msg::readOnlyDataset());
}

std::int32_t DatasetPrivate::rowOf(std::uint32_t id) const
{
    // Lazy inverse of `view`, rebuilt in one pass whenever rowOfIdValid has been cleared. Slots
    // that are not shown, and ids beyond the map, answer -1.
    if (!rowOfIdValid) {
        rowOfId.assign(capacity, -1);
        for (std::size_t r = 0; r < view.size(); ++r)
            rowOfId[view[r]] = std::int32_t(r);
        rowOfIdValid = true;
    }
    return id < rowOfId.size() ? rowOfId[id] : -1;
}

std::int64_t DatasetPrivate::lookupRecord(const Field* f, std::uint32_t id) const
{
    Dataset* lds = f->lookupDataSet();
    if (!lds || !lds->active())
        return -1;
    // The key is this record's key-field texts joined by 0x1F, in the same form findByKey builds.
    // A missing or null key field means there is no match.
    QString key;
    const QStringList keys = splitFieldNames(f->keyFields());
    for (int i = 0; i < keys.size(); ++i) {
        const Field* k = q->findField(keys[i]);
        if (!k || isNullAt(k, id))
            return -1;
        if (i)
            key += QChar(0x1F);
        key += textAt(k, id);
    }
    return lds->d()->findByKey(f->lookupKeyFields(), key);
}

std::int64_t DatasetPrivate::findByKey(const QString& keyFields, const QString& keyText)
{
    // One cache per key-field list, named case-insensitively through toUpper and rebuilt once
    // `generation` has moved. When a key field is missing, -1 is returned before the generation is
    // stored, so the next call tries again.
    LookupCache& cache = lookupCaches[keyFields.toUpper()];
    if (cache.generation != generation) {
        cache.byKey.clear();
        QList<Field*> keys;
        for (const QString& name : splitFieldNames(keyFields)) {
            Field* k = q->findField(name);
            if (!k)
                return -1;
            keys << k;
        }
        for (std::uint32_t id : natural) {
            if (isDead(id))
                continue;
            QString key;
            bool null = false;
            for (int i = 0; i < keys.size(); ++i) {
                if (isNullAt(keys[i], id)) {
                    null = true;
                    break;
                }
                if (i)
                    key += QChar(0x1F);
                key += textAt(keys[i], id);
            }
            // In natural order the first live record with a given key wins. Records with a null
            // key field are never indexed.
            if (!null && !cache.byKey.contains(key))
                cache.byKey.insert(key, id);
        }
        cache.generation = generation;
    }
    const auto it = cache.byKey.constFind(keyText);
    return it == cache.byKey.constEnd() ? -1 : std::int64_t(*it);
}

void DatasetPrivate::runCalcFields(std::uint32_t id)
{
    if (!onCalcFields || !hasCalcFields)
        return;
    // Only fkCalculated columns are cleared before the callback. fkInternalCalc values keep what
    // they held.
    for (const auto& f : fields)
        if (f->fieldKind() == fkCalculated && f->column_ >= 0)
            columns[std::size_t(f->column_)].setNull(id, true);
    struct Restore {
        DatasetPrivate* d;
        DataSetState state;
        std::int64_t override;
        // Puts the state and the read slot back even when the callback throws.
        ~Restore()
        {
            d->stateValue = state;
            d->readOverride = override;
        }
    } restore{this, stateValue, readOverride};
    stateValue = dsCalcFields;
    readOverride = id;
    onCalcFields(*q);
}

void DatasetPrivate::recalcAll()
{
    if (!onCalcFields || !hasCalcFields)
        return;
    for (std::uint32_t id : natural)
        if (!isDeletedEntry(id))
            runCalcFields(id);
    // Invalidates the lookup caches, because calculated values may have changed.
    ++generation;
}

void DatasetPrivate::compactNatural()
{
    const std::size_t before = freeSlots.size();
    // Deleted entries leave `natural` and their slots join freeSlots. Example: with freeSlots {9,
    // 7} and an ascending batch {2, 4}, the batch is reversed to {4, 2} and merged into {9, 7, 4,
    // 2}.
    natural.removeIf([this](std::uint32_t id) {
        if (!isDeletedEntry(id))
            return false;
        freeSlots.push_back(id);
        return true;
    });
    // The freed batch comes in natural order, usually ascending: put in order on its own and merged,
    // rather than sorting the whole list at every clean-up of a long run of deletes.
    const auto batch = freeSlots.begin() + std::ptrdiff_t(before);
    if (std::is_sorted(batch, freeSlots.end()))
        std::reverse(batch, freeSlots.end());
    else
        std::sort(batch, freeSlots.end(), std::greater<>());
    std::inplace_merge(freeSlots.begin(), batch, freeSlots.end(), std::greater<>());
    naturalDead = 0;
    invalidateMaps();
}

void DatasetPrivate::setCurrentRow(int row, bool notify)
{
    // No scroll is sent when the row is unchanged.
    if (row == cur)
        return;
    cur = row;
    if (notify)
        emitScroll();
}

void DatasetPrivate::moveTo(int row)
{
    // checkBrowseMode runs first, and an empty view leaves the cursor as it is.
    q->checkBrowseMode();
    if (view.empty())
        return;
    // Out-of-range rows land on the nearest end: in a 5-row view, row 9 becomes 4 and row -1
    // becomes 0.
    row = std::clamp(row, 0, int(view.size()) - 1);
    setCurrentRow(row, true);
}

// --- notifications ---

void DatasetPrivate::emitState()
{
    if (notifying())
        emit q->stateChanged();
    else
        pendingState = true;
}

void DatasetPrivate::emitScroll()
{
    // A scroll also sends dataChange(nullptr), since the whole current record differs.
    if (notifying()) {
        emit q->scrolled();
        emit q->dataChange(nullptr);
    } else {
        pendingScroll = true;
    }
}

void DatasetPrivate::emitFieldChange(Field* f)
{
    if (notifying()) {
        emit q->rowChanged(cur);
        emit q->fieldChanged(f);
        emit q->dataChange(f);
    } else {
        // A deferred field change is sent later as rowChanged(-1), the same as any other deferred
        // value change.
        pendingValues = true;
    }
}

void DatasetPrivate::emitDataChange(Field* f)
{
    if (notifying())
        emit q->dataChange(f);
    else
        pendingValues = true;
}

void DatasetPrivate::beginStructure()
{
    // When deferred, the reset pair is sent together by sendPending, so endStructure then stays
    // silent.
    if (notifying())
        emit q->aboutToReset();
    else
        pendingStructure = true;
}

void DatasetPrivate::endStructure()
{
    if (notifying())
        emit q->resetDone();
}

void DatasetPrivate::beginRowChange(RowChange change, int row, int dest)
{
    // Row insertions, removals and moves that happen while notifications are held back are later
    // reported as one whole reset, not row by row.
    if (!notifying()) {
        pendingStructure = true;
        return;
    }
    switch (change) {
    case RowChange::Insert: emit q->rowAboutToBeInserted(row); break;
    case RowChange::Remove: emit q->rowAboutToBeRemoved(row); break;
    case RowChange::Move: emit q->rowAboutToBeMoved(row, dest); break;
    }
}

void DatasetPrivate::endRowChange(RowChange change, int row, int dest)
{
    if (!notifying())
        return;
    switch (change) {
    case RowChange::Insert: emit q->rowInserted(row); break;
    case RowChange::Remove: emit q->rowRemoved(row); break;
    case RowChange::Move: emit q->rowMoved(row, dest); break;
    }
}

void DatasetPrivate::notifyRowChanged(int row)
{
    if (notifying())
        emit q->rowChanged(row);
    else
        pendingValues = true;
}

// ---------------------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(QObject* parent) : QObject(parent), d_(std::make_unique<DatasetPrivate>(this))
{
}

Dataset::~Dataset() = default;

Field* Dataset::addField(const QString& name, FieldType type, int size, bool required)
{
    // Fields can only be added while the dataset is closed. Names must not duplicate existing
    // ones, compared case-insensitively and trimmed, as findField does.
    if (d_->activeFlag)
        throw DatabaseError(QStringLiteral("No se pueden añadir campos a un conjunto de datos abierto"));
    if (name.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Un campo necesita un nombre"));
    if (findField(name))
        throw DatabaseError(QStringLiteral("Ya existe un campo llamado \"%1\"").arg(name));
    if (type == ftUnknown)
        throw DatabaseError(QStringLiteral("El campo \"%1\" necesita un tipo de datos").arg(name));
    auto f = std::unique_ptr<Field>(new Field(this, int(d_->fields.size()), name, type, fkData, size));
    f->required_ = required;
    Column c;
    c.storage = storageOf(type);
    // The column is sized to the current capacity, so every existing slot has an entry, and null
    // setting is left to the column.
    c.resize(d_->capacity);
    f->column_ = int(d_->columns.size());
    d_->columns.push_back(std::move(c));
    d_->fields.push_back(std::move(f));
    ++d_->generation;
    return d_->fields.back().get();
}

Field* Dataset::addLookupField(const QString& name, int size, Dataset* lookupDataSet,
                               const QString& keyFields, const QString& lookupKeyFields,
                               const QString& resultField, FieldType type)
{
    if (!lookupDataSet)
        throw DatabaseError(
            QStringLiteral("El campo de búsqueda \"%1\" necesita una tabla de búsqueda").arg(name));
    const QStringList keys = splitFieldNames(keyFields);
    const QStringList lkeys = splitFieldNames(lookupKeyFields);
    if (keys.isEmpty() || keys.size() != lkeys.size())
        throw DatabaseError(
            QStringLiteral(
                "Las listas de campos clave del campo de búsqueda \"%1\" no tienen el mismo número de campos")
                .arg(name));
    // Each name is checked with fieldByName, which throws for a missing field before anything is
    // added.
    for (const QString& k : keys)
        fieldByName(k);
    for (const QString& k : lkeys)
        lookupDataSet->fieldByName(k);
    lookupDataSet->fieldByName(resultField);
    Field* f = addField(name, type, size);
    f->kind_ = fkLookup;
    // Lookup values are found through the other dataset, so the column addField made is removed
    // and the field has none.
    d_->columns.pop_back();
    f->column_ = -1;
    f->lookupDataset_ = lookupDataSet;
    f->keyFields_ = keyFields;
    f->lookupKeyFields_ = lookupKeyFields;
    f->lookupResultField_ = resultField;
    // Lookups read other datasets: re-read them when those change. A table may look into itself (a
    // boss in the same staff table) or two tables into each other: the relayed notification comes
    // back here and must not be relayed again.
    connect(lookupDataSet, &Dataset::dataChange, this, [this](Field*) {
        // This does nothing while the relay is already running, while closed, while empty, or
        // while views are being updated.
        if (d_->relayingLookupChange || !d_->activeFlag || d_->view.empty() || d_->busy > 0)
            return;
        d_->relayingLookupChange = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{d_->relayingLookupChange};
        d_->notifyRowChanged(-1);
        d_->emitDataChange(nullptr);
    });
    return f;
}

Field* Dataset::addCalculatedField(const QString& name, FieldType type, int size, FieldKind kind)
{
    if (kind != fkCalculated && kind != fkInternalCalc && kind != fkAggregate)
        throw DatabaseError(QStringLiteral("El campo \"%1\" no es de una clase calculada").arg(name));
    Field* f = addField(name, type, size);
    f->kind_ = kind;
    // Aggregates have no column. Calculated and internal-calc fields keep theirs and enable
    // runCalcFields.
    if (kind == fkAggregate) {
        d_->columns.pop_back();
        f->column_ = -1;
    } else {
        d_->hasCalcFields = true;
    }
    return f;
}

void Dataset::setOnNewRecord(std::function<void(Dataset&)> callback)
{
    d_->onNewRecord = std::move(callback);
}

void Dataset::setOnCalcFields(std::function<void(Dataset&)> callback)
{
    d_->onCalcFields = std::move(callback);
    // When the dataset is open, every live record is recalculated at once with the new callback
    // and all views are told to reread.
    if (d_->activeFlag) {
        d_->recalcAll();
        d_->notifyRowChanged(-1);
        d_->emitDataChange(nullptr);
    }
}

int Dataset::fieldCount() const
{
    return int(d_->fields.size());
}

Field* Dataset::field(int index) const
{
    if (index < 0 || index >= int(d_->fields.size()))
        throw DatabaseError(QStringLiteral("No existe el campo número %1").arg(index));
    return d_->fields[std::size_t(index)].get();
}

QList<Field*> Dataset::fields() const
{
    QList<Field*> out;
    for (const auto& f : d_->fields)
        out << f.get();
    return out;
}

Field* Dataset::findField(const QString& name) const
{
    // The first field whose name matches, case-insensitively, after the given name is trimmed.
    const QString n = name.trimmed();
    for (const auto& f : d_->fields)
        if (f->fieldName().compare(n, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* Dataset::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        throw DatabaseError(msg::fieldNotFound(name));
    return f;
}

QList<Field*> Dataset::fieldsByNames(const QString& names) const
{
    QList<Field*> out;
    for (const QString& n : splitFieldNames(names))
        out << fieldByName(n);
    return out;
}

QLocale Dataset::locale() const
{
    return d_->numberLocale;
}

void Dataset::setLocale(const QLocale& locale)
{
    d_->numberLocale = locale;
    ++d_->generation; // texts compared with numbers read differently now
    if (d_->activeFlag) {
        d_->notifyRowChanged(-1);
        d_->emitDataChange(nullptr);
    }
}

void Dataset::open()
{
    // Every refusal (busy, no fields, unknown index) throws before any state changes.
    d_->checkNotBusy();
    if (d_->activeFlag)
        return;
    if (d_->fields.empty())
        throw DatabaseError(QStringLiteral("El conjunto de datos no tiene campos definidos"));
    if (!d_->indexNameValue.isEmpty()) {
        const IndexDef* def = findIndexDef(d_->indexNameValue);
        if (!def)
            throw DatabaseError(QStringLiteral("No existe el índice \"%1\"").arg(d_->indexNameValue));
        d_->resolveSortKeys(def->fields, def->descFields, def->caseInsFields, def->options);
    } else {
        d_->resolveSortKeys(d_->indexFieldNamesValue, {}, {}, {});
    }
    // The filter is parsed only once; an expression that already exists is kept.
    if (!d_->filterText.isEmpty() && !d_->filterExpr)
        d_->filterExpr = std::make_shared<FilterExpression>(d_->filterText, d_.get());
    // Set before recalcAll and rebuildView so that the recalculation and the view run on an open
    // dataset.
    d_->activeFlag = true;
    d_->stateValue = dsBrowse;
    d_->recalcAll();
    d_->rebuildView(0, false);
    d_->bofFlag = true;
    emit activeChanged();
    d_->emitState();
    d_->emitScroll();
}

void Dataset::close()
{
    d_->checkNotBusy();
    if (!d_->activeFlag)
        return;
    // An unposted edit or insert is cancelled. The records themselves stay, so reopening shows
    // them again.
    if (d_->stateValue == dsEdit || d_->stateValue == dsInsert)
        d_->cancelRecord();
    d_->beginStructure();
    d_->activeFlag = false;
    d_->stateValue = dsInactive;
    d_->cur = -1;
    d_->eofFlag = d_->bofFlag = true;
    d_->endStructure();
    emit activeChanged();
    d_->emitState();
    d_->emitDataChange(nullptr);
}

bool Dataset::active() const
{
    return d_->activeFlag;
}

void Dataset::setActive(bool v)
{
    v ? open() : close();
}

bool Dataset::readOnly() const
{
    return d_->readOnlyFlag;
}

void Dataset::setReadOnly(bool v)
{
    if (v && (d_->stateValue == dsEdit || d_->stateValue == dsInsert))
        checkBrowseMode();
    d_->readOnlyFlag = v;
}

DataSetState Dataset::state() const
{
    return d_->stateValue;
}

bool Dataset::modified() const
{
    return d_->modifiedFlag;
}

void Dataset::emptyDataSet()
{
    d_->checkNotBusy();
    d_->checkActive();
    d_->checkWritable();
    if (d_->stateValue == dsEdit || d_->stateValue == dsInsert)
        d_->cancelRecord();
    d_->beginStructure();
    d_->natural.clear();
    d_->naturalDead = 0;
    d_->view.clear();
    d_->capacity = 0;
    // Every column is replaced by an empty one of the same storage, so capacity 0 holds again.
    for (Column& c : d_->columns) {
        Column fresh;
        fresh.storage = c.storage;
        c = std::move(fresh);
    }
    d_->dead.clear();
    d_->freeSlots.clear();
    d_->slotReuses.clear();
    d_->invalidateMaps();
    // A new serial makes every bookmark taken before this call invalid.
    d_->serial = nextSerial();
    ++d_->generation;
    d_->cur = -1;
    d_->eofFlag = d_->bofFlag = true;
    d_->endStructure();
    d_->emitScroll();
}

int Dataset::recordCount() const
{
    if (!d_->activeFlag)
        return 0;
    // The row being inserted and not yet posted is not counted.
    return int(d_->view.size()) - (d_->stateValue == dsInsert ? 1 : 0);
}

bool Dataset::isEmpty() const
{
    // An insert into an empty dataset is not empty.
    return recordCount() == 0 && d_->stateValue != dsInsert;
}

int Dataset::recordSlots() const
{
    return int(d_->capacity);
}

int Dataset::recNo() const
{
    // One-based. It is 0 when the dataset is closed or has no current row.
    return d_->activeFlag && d_->hasCurrent() ? d_->cur + 1 : 0;
}

void Dataset::setRecNo(int recNo)
{
    if (d_->busy > 0)
        return; // a view reacting to a change in progress: the change places the cursor itself
    d_->checkActive();
    d_->moveTo(recNo - 1);
    // An empty dataset has no record to stand on: it stays at both ends.
    d_->eofFlag = d_->bofFlag = d_->view.empty();
}

void Dataset::first()
{
    if (d_->busy > 0)
        return; // a view reacting to a change in progress: the change places the cursor itself
    d_->checkActive();
    d_->moveTo(0);
    d_->bofFlag = true;
    d_->eofFlag = d_->view.empty();
}

void Dataset::last()
{
    if (d_->busy > 0)
        return; // a view reacting to a change in progress: the change places the cursor itself
    d_->checkActive();
    d_->moveTo(int(d_->view.size()) - 1);
    d_->eofFlag = true;
    d_->bofFlag = d_->view.empty();
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

// Returns the distance actually moved. Example: with 5 rows and cur 3, moveBy(4) goes to row 4,
// sets eof and returns 1. A distance of 0 leaves both flags alone.
int Dataset::moveBy(int distance)
{
    if (d_->busy > 0)
        return 0; // a view reacting to a change in progress: the change places the cursor itself
    d_->checkActive();
    checkBrowseMode();
    if (d_->view.empty()) {
        d_->eofFlag = d_->bofFlag = true;
        return 0;
    }
    const int last = int(d_->view.size()) - 1;
    const int from = d_->cur;
    // Only single steps forward ask for the next records to be read ahead.
    if (distance == 1)
        d_->prefetchAhead(from);
    const int target = int(std::clamp<qint64>(qint64(from) + distance, 0, last));
    if (distance > 0) {
        d_->eofFlag = qint64(from) + distance > last;
        d_->bofFlag = false;
    } else if (distance < 0) {
        d_->bofFlag = qint64(from) + distance < 0;
        d_->eofFlag = false;
    }
    d_->setCurrentRow(target, true);
    return target - from;
}

bool Dataset::eof() const
{
    return !d_->activeFlag || d_->eofFlag;
}

bool Dataset::bof() const
{
    return !d_->activeFlag || d_->bofFlag;
}

Bookmark Dataset::bookmark() const
{
    Bookmark b;
    if (!d_->activeFlag || !d_->hasCurrent())
        return b;
    b.serial_ = d_->serial;
    b.record_ = d_->view[std::size_t(d_->cur)];
    // The reuse count ties the bookmark to this record and not to a later one in the same slot.
    b.reuse_ = d_->reusesOf(b.record_);
    return b;
}

bool Dataset::bookmarkValid(const Bookmark& b) const
{
    return rowOfBookmark(b) >= 0;
}

void Dataset::gotoBookmark(const Bookmark& b)
{
    if (d_->busy > 0)
        return; // a view reacting to a change in progress: the change places the cursor itself
    d_->checkActive();
    // Both checks run before checkBrowseMode, so a stale bookmark is refused without posting or
    // cancelling an edit.
    if (!d_->holdsRecord(b))
        throw DatabaseError(QStringLiteral("El registro marcado ya no existe"));
    if (d_->rowOf(b.record_) < 0)
        throw DatabaseError(QStringLiteral("El registro marcado no está visible con el filtro actual"));
    checkBrowseMode();
    // Looked up again, because checkBrowseMode may have changed the view.
    const std::int32_t row = d_->rowOf(b.record_);
    if (row < 0)
        throw DatabaseError(QStringLiteral("El registro marcado ya no existe"));
    d_->setCurrentRow(row, true);
    d_->eofFlag = d_->bofFlag = false;
}

int Dataset::compareBookmarks(const Bookmark& a, const Bookmark& b) const
{
    // Bookmarks that are invalid or filtered out give row -1 and sort before every visible one.
    const int ra = rowOfBookmark(a), rb = rowOfBookmark(b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

int Dataset::rowOfBookmark(const Bookmark& b) const
{
    if (!d_->activeFlag || !d_->holdsRecord(b))
        return -1;
    return d_->rowOf(b.record_);
}

bool DatasetPrivate::holdsRecord(const Bookmark& b) const
{
    if (b.isNull() || b.serial_ != serial || b.record_ >= capacity || b.reuse_ != reusesOf(b.record_))
        return false;
    // A dead slot counts only as the record currently being inserted.
    return !isDead(b.record_) || (stateValue == dsInsert && b.record_ == editId);
}

Bookmark Dataset::bookmarkAt(int row) const
{
    Bookmark b;
    if (!d_->activeFlag || row < 0 || row >= int(d_->view.size()))
        return b;
    b.serial_ = d_->serial;
    b.record_ = d_->view[std::size_t(row)];
    b.reuse_ = d_->reusesOf(b.record_);
    return b;
}

void Dataset::disableControls()
{
    // Calls nest. Each call needs one matching enableControls, and extra enables are ignored.
    ++d_->disableCount;
}

void Dataset::enableControls()
{
    if (d_->disableCount == 0)
        return;
    if (--d_->disableCount > 0)
        return;
    // When the last enable arrives, sendPending delivers what was held back, provided no batch is
    // still open.
    d_->sendPending();
}

void Dataset::beginBatch()
{
    ++d_->batchCount;
}

void Dataset::endBatch()
{
    if (d_->batchCount == 0)
        return;
    if (--d_->batchCount > 0)
        return;
    d_->sendPending();
}

void DatasetPrivate::sendPending()
{
    // Still held back, for example by an open batch or disabled controls: the flags stay set for
    // the later call.
    if (!notifying())
        return;
    const bool structure = pendingStructure, values = pendingValues, scroll = pendingScroll,
               state = pendingState;
    pendingStructure = pendingValues = pendingScroll = pendingState = false;
    // A reset already covers the value changes, so rowChanged(-1) is sent only without one.
    if (structure) {
        emit q->aboutToReset();
        emit q->resetDone();
    } else if (values) {
        emit q->rowChanged(-1);
    }
    if (state)
        emit q->stateChanged();
    if (structure || scroll)
        emit q->scrolled();
    if (structure || values || scroll || state)
        emit q->dataChange(nullptr);
}

bool Dataset::controlsDisabled() const
{
    return d_->disableCount > 0;
}

void Dataset::refresh()
{
    d_->checkNotBusy();
    d_->checkActive();
    checkBrowseMode();
    // Calculated fields are recomputed before the view is rebuilt around the current record.
    d_->recalcAll();
    d_->rebuildViewKeepingCurrent();
}

} // namespace kvo::data
