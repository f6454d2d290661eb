#include "platform/data/dataset.h"

#include "platform/data/dataset_p.h"
#include "platform/data/filter_expression.h"

#include <QAtomicInteger>
#include <algorithm>
#include <cstring>

namespace kvo::data {

namespace msg {
QString fieldNotFound(const QString& name)
{
    return QStringLiteral("Campo \"%1\" no encontrado").arg(name);
}
QString readOnlyDataSet()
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
QString emptyDataSet()
{
    return QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío");
}
} // namespace msg

namespace {

quint64 nextSerial()
{
    static QAtomicInteger<quint64> counter(0);
    return ++counter;
}

QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool containsName(const QStringList& list, const QString& name)
{
    for (const QString& s : list)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Sort key of a text: letters without accents and without case, "ñ" kept after "n" as in Spanish.
std::string foldText(std::string_view s)
{
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    q.replace(QChar(0x00F1), QStringLiteral("n\x7f"));
    q.replace(QChar(0x00D1), QStringLiteral("N\x7f"));
    q = q.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(q.size());
    for (QChar c : q)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded().toStdString();
}

bool asciiOnly(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

inline unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
inline unsigned char swapCaseAscii(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 'a' && c <= 'z')
        return c - 32;
    return c;
}

// Texts compare by their letters first (no accents, no case), then by accents, then, unless case is
// ignored, with lower case before upper case: "a" < "A" < "á" < "b".
int compareText(std::string_view a, std::string_view b, bool caseInsensitive,
                const std::string* foldedA = nullptr, const std::string* foldedB = nullptr)
{
    if (asciiOnly(a) && asciiOnly(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
            const unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (caseInsensitive)
            return 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = swapCaseAscii(static_cast<unsigned char>(a[i]));
            const unsigned char y = swapCaseAscii(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
    std::string ownA, ownB;
    if (!foldedA)
        foldedA = &(ownA = foldText(a));
    if (!foldedB)
        foldedB = &(ownB = foldText(b));
    if (const int c = foldedA->compare(*foldedB); c != 0)
        return c < 0 ? -1 : 1;
    // Same letters: accents decide next ("a" < "á"), then, unless case is ignored, letter case.
    const QString qa = QString::fromUtf8(a.data(), qsizetype(a.size()));
    const QString qb = QString::fromUtf8(b.data(), qsizetype(b.size()));
    if (const int c = qa.toCaseFolded().compare(qb.toCaseFolded()); c != 0)
        return c < 0 ? -1 : 1;
    if (caseInsensitive)
        return 0;
    const int c = a.compare(b);
    return c < 0 ? 1 : c > 0 ? -1 : 0; // lower case (the greater code) first
}

// The first eight bytes of the folded text, big-endian, for a quick first comparison while sorting.
std::uint64_t textPrefix(std::string_view s)
{
    std::uint64_t k = 0;
    std::size_t i = 0;
    const std::size_t n = std::min<std::size_t>(8, s.size());
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80)
            break;
        k = (k << 8) | lowerAscii(c);
    }
    if (i < n) {
        const std::string f = foldText(s);
        k = 0;
        for (i = 0; i < 8; ++i)
            k = (k << 8) | (i < f.size() ? static_cast<unsigned char>(f[i]) : 0);
        return k;
    }
    return k << (8 * (8 - n));
}

std::uint64_t orderedBits(double d)
{
    if (d == 0)
        d = 0; // -0 sorts with +0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

} // namespace

int compareTextsInOrder(std::string_view a, std::string_view b)
{
    return compareText(a, b, false);
}

// ---------------------------------------------------------------------------------------------------
// DatasetPrivate

DatasetPrivate::DatasetPrivate(Dataset* owner) : q(owner), numberLocale(QLocale()), serial(nextSerial())
{
    // Text forms of numbers never carry thousands separators, whether or not a locale is ever set.
    plainLocale = numberLocale;
    plainLocale.setNumberOptions(QLocale::OmitGroupSeparator);
}

void DatasetPrivate::setDead(std::uint32_t id, bool d)
{
    if (d)
        dead[id >> 6] |= (std::uint64_t(1) << (id & 63));
    else
        dead[id >> 6] &= ~(std::uint64_t(1) << (id & 63));
}

std::uint32_t DatasetPrivate::newRecordSlot()
{
    if (capacity >= 0xFFFFFFF0u)
        throw DatabaseError(QStringLiteral("El conjunto de datos no admite más registros"));
    const std::uint32_t id = capacity++;
    for (Column& c : columns)
        c.resize(capacity);
    dead.resize((capacity + 63) / 64, ~std::uint64_t(0));
    setDead(id, true);
    for (Column& c : columns)
        c.setNull(id, true);
    return id;
}

std::uint32_t DatasetPrivate::currentId() const
{
    if (readOverride >= 0)
        return std::uint32_t(readOverride);
    if (!hasCurrent())
        throw DatabaseError(msg::emptyDataSet());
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
        throw DatabaseError(msg::readOnlyDataSet());
}

std::int32_t DatasetPrivate::rowOf(std::uint32_t id) const
{
    if (!rowOfIdValid) {
        rowOfId.assign(capacity, -1);
        for (std::size_t r = 0; r < view.size(); ++r)
            rowOfId[view[r]] = std::int32_t(r);
        rowOfIdValid = true;
    }
    return id < rowOfId.size() ? rowOfId[id] : -1;
}

void DatasetPrivate::ensureNaturalPos()
{
    if (naturalPosValid)
        return;
    naturalPos.assign(capacity, 0);
    for (std::size_t i = 0; i < natural.size(); ++i)
        naturalPos[natural[i]] = std::uint32_t(i);
    naturalPosValid = true;
}

std::int64_t DatasetPrivate::lookupRecord(const Field* f, std::uint32_t id) const
{
    Dataset* lds = f->lookupDataSet();
    if (!lds || !lds->active())
        return -1;
    QString key;
    const QStringList keys = splitNames(f->keyFields());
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
    LookupCache& cache = lookupCaches[keyFields.toUpper()];
    if (cache.generation != generation) {
        cache.byKey.clear();
        QList<Field*> keys;
        for (const QString& name : splitNames(keyFields)) {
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
    for (const auto& f : fields)
        if (f->fieldKind() == fkCalculated && f->column_ >= 0)
            columns[std::size_t(f->column_)].setNull(id, true);
    struct Restore {
        DatasetPrivate* d;
        DataSetState state;
        std::int64_t override;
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
        runCalcFields(id);
    ++generation;
}

void DatasetPrivate::assign(Field* f, const QVariant& value)
{
    if (stateValue == dsCalcFields) {
        if (!f->isCalculated())
            throw DatabaseError(
                QStringLiteral("Durante el cálculo solo se asignan campos calculados (\"%1\" no lo es)")
                    .arg(f->displayName()));
        storeValue(f, std::uint32_t(readOverride), convertForField(f, value, numberLocale));
        return;
    }
    checkActive();
    checkNotBusy();
    if (stateValue != dsEdit && stateValue != dsInsert)
        throw DatabaseError(msg::notEditing());
    if (f->readOnly())
        throw DatabaseError(QStringLiteral("El campo \"%1\" no se puede modificar").arg(f->displayName()));
    switch (f->fieldKind()) {
    case fkData: break;
    case fkLookup: {
        // Choosing a looked-up value sets the record's own key fields to that entry's keys.
        const QStringList keys = splitNames(f->keyFields());
        const QStringList lkeys = splitNames(f->lookupKeyFields());
        Dataset* lds = f->lookupDataSet();
        if (!value.isValid() || value.isNull() || value.toString().isEmpty()) {
            for (const QString& k : keys)
                assign(q->fieldByName(k), QVariant());
            return;
        }
        if (!lds || !lds->active())
            throw DatabaseError(QStringLiteral("La tabla de búsqueda del campo \"%1\" no está abierta")
                                    .arg(f->displayName()));
        const Field* result = lds->fieldByName(f->lookupResultField());
        const QString wanted = value.toString();
        // Compared as values of the result's type, so a number matches whatever its text form.
        QVariant target;
        try {
            target = convertForField(result, value, lds->d()->numberLocale);
        } catch (const DatabaseError&) {
            target = QVariant(); // not even of the right type: found nowhere below
        }
        for (std::uint32_t id : lds->d()->natural) {
            if (!target.isValid() || lds->d()->isDead(id) || lds->d()->variantAt(result, id) != target)
                continue;
            for (int i = 0; i < keys.size() && i < lkeys.size(); ++i)
                assign(q->fieldByName(keys[i]), lds->d()->variantAt(lds->fieldByName(lkeys[i]), id));
            return;
        }
        throw DatabaseError(QStringLiteral("\"%1\" no es un valor de la lista del campo \"%2\"")
                                .arg(wanted, f->displayName()));
    }
    default:
        throw DatabaseError(
            QStringLiteral("El campo calculado \"%1\" no se puede modificar").arg(f->displayName()));
    }
    const QVariant converted = convertForField(f, value, numberLocale);
    storeValue(f, editId, converted);
    modifiedFlag = true;
    ++generation;
    runCalcFields(editId);
    emitFieldChange(f);
}

bool DatasetPrivate::passesFilter(std::uint32_t id) const
{
    return !filteredFlag || !filterExpr || filterExpr->matches(id);
}

void DatasetPrivate::resolveSortKeys(const QString& fieldList, const QString& descFields,
                                     const QString& caseInsFields, IndexOptions options)
{
    std::vector<SortKey> keys;
    const QStringList desc = splitNames(descFields);
    const QStringList ci = splitNames(caseInsFields);
    for (const QString& name : splitNames(fieldList)) {
        Field* f = q->fieldByName(name);
        if (f->fieldKind() == fkLookup || f->fieldKind() == fkAggregate || f->column_ < 0 ||
            columns[std::size_t(f->column_)].storage == Storage::None)
            throw DatabaseError(
                QStringLiteral("No se puede ordenar por el campo \"%1\"").arg(f->displayName()));
        SortKey k;
        k.field = f;
        k.descending = options.testFlag(ixDescending) || containsName(desc, name);
        k.caseInsensitive = options.testFlag(ixCaseInsensitive) || containsName(ci, name);
        keys.push_back(k);
    }
    sortKeys = std::move(keys);
}

int DatasetPrivate::compareIds(std::uint32_t a, std::uint32_t b, const FoldCache* cache) const
{
    for (std::size_t ki = 0; ki < sortKeys.size(); ++ki) {
        const SortKey& k = sortKeys[ki];
        const Column& c = columns[std::size_t(k.field->column_)];
        const bool na = c.isNull(a), nb = c.isNull(b);
        int r = 0;
        if (na || nb) {
            r = na == nb ? 0 : na ? -1 : 1;
        } else {
            switch (c.storage) {
            case Storage::Int: r = c.ints[a] < c.ints[b] ? -1 : c.ints[a] > c.ints[b] ? 1 : 0; break;
            case Storage::Real: r = c.reals[a] < c.reals[b] ? -1 : c.reals[a] > c.reals[b] ? 1 : 0; break;
            case Storage::Text: {
                const std::string* fa = cache ? cache->find(ki, a) : nullptr;
                const std::string* fb = cache ? cache->find(ki, b) : nullptr;
                r = compareText(c.texts.get(a), c.texts.get(b), k.caseInsensitive, fa, fb);
                break;
            }
            case Storage::None: break;
            }
        }
        if (r != 0)
            return k.descending ? -r : r;
    }
    return 0;
}

void DatasetPrivate::sortIds(std::vector<std::uint32_t>& ids) const
{
    if (sortKeys.empty())
        return;
    // Texts with accents or other non-ASCII letters are folded once here rather than at every comparison.
    FoldCache cache;
    cache.positions.resize(sortKeys.size());
    cache.folds.resize(sortKeys.size());
    for (std::size_t ki = 0; ki < sortKeys.size(); ++ki) {
        const Column& col = columns[std::size_t(sortKeys[ki].field->column_)];
        if (col.storage != Storage::Text)
            continue;
        for (const std::uint32_t id : ids) {
            if (col.isNull(id))
                continue;
            const std::string_view text = col.texts.get(id);
            if (asciiOnly(text))
                continue;
            if (cache.positions[ki].empty())
                cache.positions[ki].assign(capacity, -1);
            cache.positions[ki][id] = std::int32_t(cache.folds[ki].size());
            cache.folds[ki].push_back(foldText(text));
        }
    }
    const SortKey& k0 = sortKeys.front();
    const Column& c = columns[std::size_t(k0.field->column_)];
    struct Elem {
        std::uint64_t key;
        std::uint32_t id;
    };
    std::vector<Elem> elems(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint32_t id = ids[i];
        std::uint64_t key = 0;
        if (!c.isNull(id)) {
            switch (c.storage) {
            case Storage::Int: key = std::uint64_t(c.ints[id]) ^ (std::uint64_t(1) << 63); break;
            case Storage::Real: key = orderedBits(c.reals[id]); break;
            case Storage::Text: {
                if (const std::string* folded = cache.find(0, id)) {
                    for (std::size_t b = 0; b < 8; ++b)
                        key =
                            (key << 8) | (b < folded->size() ? static_cast<unsigned char>((*folded)[b]) : 0);
                } else {
                    key = textPrefix(c.texts.get(id));
                }
                break;
            }
            case Storage::None: break;
            }
        }
        elems[i] = {k0.descending ? ~key : key, id};
    }
    // The prefix decides most comparisons; equal prefixes fall back to the full keys. The sort is
    // stable, so records with equal keys keep their natural order.
    std::stable_sort(elems.begin(), elems.end(), [this, &cache](const Elem& x, const Elem& y) {
        if (x.key != y.key)
            return x.key < y.key;
        return compareIds(x.id, y.id, &cache) < 0;
    });
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = elems[i].id;
}

int DatasetPrivate::sortedRowFor(std::uint32_t id)
{
    ensureNaturalPos();
    const std::uint32_t pos = naturalPos[id];
    const auto it = std::upper_bound(view.begin(), view.end(), id, [&](std::uint32_t x, std::uint32_t y) {
        const int c = compareIds(x, y);
        if (c != 0)
            return c < 0;
        return pos < naturalPos[y];
    });
    return int(it - view.begin());
}

void DatasetPrivate::rebuildView(std::uint32_t keepId, bool keepCurrent)
{
    BusyScope busyScope(this);
    beginStructure();
    try {
        std::vector<std::uint32_t> ids;
        ids.reserve(natural.size());
        if (filteredFlag && filterExpr) {
            for (std::uint32_t id : natural)
                if (filterExpr->matches(id))
                    ids.push_back(id);
        } else {
            ids.assign(natural.begin(), natural.end());
        }
        sortIds(ids);
        view.assign(ids.begin(), ids.end());
    } catch (...) {
        endStructure();
        throw;
    }
    viewChanged();
    cur = view.empty() ? -1 : 0;
    if (keepCurrent) {
        const std::int32_t r = rowOf(keepId);
        if (r >= 0)
            cur = r;
    }
    eofFlag = view.empty();
    bofFlag = view.empty() || cur == 0;
    endStructure();
}

void DatasetPrivate::setCurrentRow(int row, bool notify)
{
    if (row == cur)
        return;
    cur = row;
    if (notify)
        emitScroll();
}

void DatasetPrivate::moveTo(int row)
{
    q->checkBrowseMode();
    if (view.empty())
        return;
    row = std::clamp(row, 0, int(view.size()) - 1);
    setCurrentRow(row, true);
}

void DatasetPrivate::beginNewRecord(bool appendAtEnd)
{
    const std::uint32_t id = newRecordSlot();
    int row;
    std::size_t natPos;
    if (appendAtEnd || !hasCurrent()) {
        row = int(view.size());
        natPos = natural.size();
    } else {
        row = cur;
        const std::uint32_t before = view[std::size_t(cur)];
        natPos = std::size_t(std::find(natural.begin(), natural.end(), before) - natural.begin());
    }
    {
        BusyScope busyScope(this);
        if (notifying())
            emit q->rowAboutToBeInserted(row);
        else
            pendingStructure = true;
        view.insert(view.begin() + row, id);
        natural.insert(natural.begin() + std::ptrdiff_t(natPos), id);
        invalidateMaps();
        cur = row;
        eofFlag = bofFlag = false;
        editId = id;
        stateValue = dsInsert;
        modifiedFlag = false;
        editBackup.clear();
        if (notifying())
            emit q->rowInserted(row);
    }
    runCalcFields(id);
    emitState();
    emitScroll();
}

void DatasetPrivate::postRecord()
{
    for (const auto& f : fields) {
        if (f->fieldKind() == fkData && f->dataType() == ftAutoInc && stateValue == dsInsert &&
            isNullAt(f.get(), editId))
            storeValue(f.get(), editId, QVariant(nextAutoInc++));
        if (f->required() && f->fieldKind() == fkData && isNullAt(f.get(), editId))
            throw DatabaseError(QStringLiteral("El campo \"%1\" debe tener un valor").arg(f->displayName()));
    }
    for (const auto& f : fields)
        if (f->fieldKind() == fkData && f->dataType() == ftAutoInc && !isNullAt(f.get(), editId))
            nextAutoInc = std::max(nextAutoInc, integerAt(f.get(), editId) + 1);
    const std::uint32_t id = editId;
    setDead(id, false);
    stateValue = dsBrowse;
    modifiedFlag = false;
    editBackup.clear();
    ++generation;

    // The posted record takes its place in the current order, or leaves a filtered view.
    const int from = cur;
    if (!passesFilter(id)) {
        {
            BusyScope busyScope(this);
            if (notifying())
                emit q->rowAboutToBeRemoved(from);
            else
                pendingStructure = true;
            view.erase(view.begin() + from);
            viewChanged();
            cur = view.empty() ? -1 : std::min(from, int(view.size()) - 1);
            eofFlag = view.empty();
            bofFlag = view.empty();
            if (notifying())
                emit q->rowRemoved(from);
        }
        emitState();
        emitScroll(); // the one data-change notification of this post
        return;
    }
    if (!sortKeys.empty()) {
        view.erase(view.begin() + from);
        const int to = sortedRowFor(id);
        view.insert(view.begin() + from, id);
        if (to != from) {
            const int dest = to > from ? to + 1 : to;
            {
                BusyScope busyScope(this);
                if (notifying())
                    emit q->rowAboutToBeMoved(from, dest);
                else
                    pendingStructure = true;
                view.erase(view.begin() + from);
                view.insert(view.begin() + to, id);
                viewChanged();
                cur = to;
                if (notifying())
                    emit q->rowMoved(from, dest);
            }
            emitState();
            emitScroll(); // the one data-change notification of this post
            return;
        }
    }
    notifyRowChanged(from);
    emitState();
    emitDataChange(nullptr);
}

void DatasetPrivate::cancelRecord()
{
    if (stateValue == dsEdit) {
        const std::uint32_t id = editId;
        for (const auto& f : fields)
            if (f->column_ >= 0 && std::size_t(f->index_) < editBackup.size())
                storeValue(f.get(), id, editBackup[std::size_t(f->index_)]);
        stateValue = dsBrowse;
        modifiedFlag = false;
        editBackup.clear();
        ++generation;
        notifyRowChanged(cur);
        emitState();
        emitDataChange(nullptr);
        return;
    }
    if (stateValue == dsInsert) {
        const int row = cur;
        const std::uint32_t id = editId;
        {
            BusyScope busyScope(this);
            if (notifying())
                emit q->rowAboutToBeRemoved(row);
            else
                pendingStructure = true;
            view.erase(view.begin() + row);
            natural.erase(std::find(natural.begin(), natural.end(), id));
            invalidateMaps();
            for (const auto& f : fields)
                if (f->column_ >= 0)
                    storeValue(f.get(), id, QVariant());
            stateValue = dsBrowse;
            modifiedFlag = false;
            cur = view.empty() ? -1 : std::min(row, int(view.size()) - 1);
            eofFlag = bofFlag = view.empty();
            if (notifying())
                emit q->rowRemoved(row);
        }
        emitState();
        emitScroll(); // also the one data-change notification of this cancel
    }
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
    const QStringList keys = splitNames(keyFields);
    const QStringList lkeys = splitNames(lookupKeyFields);
    if (keys.isEmpty() || keys.size() != lkeys.size())
        throw DatabaseError(
            QStringLiteral(
                "Las listas de campos clave del campo de búsqueda \"%1\" no tienen el mismo número de campos")
                .arg(name));
    for (const QString& k : keys)
        fieldByName(k);
    for (const QString& k : lkeys)
        lookupDataSet->fieldByName(k);
    lookupDataSet->fieldByName(resultField);
    Field* f = addField(name, type, size);
    f->kind_ = fkLookup;
    d_->columns.pop_back();
    f->column_ = -1;
    f->lookupDataSet_ = lookupDataSet;
    f->keyFields_ = keyFields;
    f->lookupKeyFields_ = lookupKeyFields;
    f->lookupResultField_ = resultField;
    // Lookups read other datasets: re-read them when those change. A table may look into itself (a
    // boss in the same staff table) or two tables into each other: the relayed notification comes
    // back here and must not be relayed again.
    connect(lookupDataSet, &Dataset::dataChange, this, [this](Field*) {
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
    if (kind == fkAggregate) {
        d_->columns.pop_back();
        f->column_ = -1;
    } else {
        d_->hasCalcFields = true;
    }
    return f;
}

void Dataset::setOnCalcFields(std::function<void(Dataset&)> callback)
{
    d_->onCalcFields = std::move(callback);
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
    for (const QString& n : splitNames(names))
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
    d_->plainLocale = locale;
    d_->plainLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    ++d_->generation; // texts compared with numbers read differently now
    if (d_->activeFlag) {
        d_->notifyRowChanged(-1);
        d_->emitDataChange(nullptr);
    }
}

void Dataset::open()
{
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
    if (!d_->filterText.isEmpty() && !d_->filterExpr)
        d_->filterExpr = std::make_shared<FilterExpression>(d_->filterText, d_.get());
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
    d_->view.clear();
    d_->capacity = 0;
    for (Column& c : d_->columns) {
        Column fresh;
        fresh.storage = c.storage;
        c = std::move(fresh);
    }
    d_->dead.clear();
    d_->invalidateMaps();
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
    return int(d_->view.size()) - (d_->stateValue == dsInsert ? 1 : 0);
}

bool Dataset::isEmpty() const
{
    return recordCount() == 0 && d_->stateValue != dsInsert;
}

int Dataset::recNo() const
{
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
    if (b.isNull() || b.serial_ != d_->serial || b.record_ >= d_->capacity ||
        (d_->isDead(b.record_) && !(d_->stateValue == dsInsert && b.record_ == d_->editId)))
        throw DatabaseError(QStringLiteral("El registro marcado ya no existe"));
    if (d_->rowOf(b.record_) < 0)
        throw DatabaseError(QStringLiteral("El registro marcado no está visible con el filtro actual"));
    checkBrowseMode();
    const std::int32_t row = d_->rowOf(b.record_);
    if (row < 0)
        throw DatabaseError(QStringLiteral("El registro marcado ya no existe"));
    d_->setCurrentRow(row, true);
    d_->eofFlag = d_->bofFlag = false;
}

int Dataset::compareBookmarks(const Bookmark& a, const Bookmark& b) const
{
    const int ra = rowOfBookmark(a), rb = rowOfBookmark(b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

int Dataset::rowOfBookmark(const Bookmark& b) const
{
    if (!d_->activeFlag || b.isNull() || b.serial_ != d_->serial || b.record_ >= d_->capacity)
        return -1;
    if (d_->isDead(b.record_) && !(d_->stateValue == dsInsert && b.record_ == d_->editId))
        return -1;
    return d_->rowOf(b.record_);
}

Bookmark Dataset::bookmarkAt(int row) const
{
    Bookmark b;
    if (!d_->activeFlag || row < 0 || row >= int(d_->view.size()))
        return b;
    b.serial_ = d_->serial;
    b.record_ = d_->view[std::size_t(row)];
    return b;
}

void Dataset::append()
{
    d_->checkNotBusy();
    d_->checkActive();
    d_->checkWritable();
    checkBrowseMode();
    d_->beginNewRecord(true);
}

void Dataset::insert()
{
    d_->checkNotBusy();
    d_->checkActive();
    d_->checkWritable();
    checkBrowseMode();
    d_->beginNewRecord(false);
}

void Dataset::edit()
{
    d_->checkNotBusy();
    d_->checkActive();
    if (d_->stateValue == dsEdit || d_->stateValue == dsInsert)
        return;
    d_->checkWritable();
    if (d_->view.empty()) {
        // Nothing to edit yet: editing an empty table starts its first record.
        d_->beginNewRecord(true);
        return;
    }
    const std::uint32_t id = d_->view[std::size_t(d_->cur)];
    d_->editBackup.assign(d_->fields.size(), QVariant());
    for (const auto& f : d_->fields)
        if (f->column_ >= 0)
            d_->editBackup[std::size_t(f->index_)] = d_->storedValue(f.get(), id);
    d_->editId = id;
    d_->stateValue = dsEdit;
    d_->modifiedFlag = false;
    d_->emitState();
}

void Dataset::post()
{
    d_->checkNotBusy();
    d_->checkActive();
    if (d_->stateValue != dsEdit && d_->stateValue != dsInsert)
        return;
    d_->postRecord();
}

void Dataset::cancel()
{
    d_->checkNotBusy();
    if (!d_->activeFlag)
        return;
    d_->cancelRecord();
}

void Dataset::deleteRecord()
{
    d_->checkNotBusy();
    d_->checkActive();
    if (d_->stateValue == dsInsert) {
        d_->cancelRecord();
        return;
    }
    d_->checkWritable();
    if (d_->view.empty())
        throw DatabaseError(msg::emptyDataSet());
    if (d_->stateValue == dsEdit) {
        d_->stateValue = dsBrowse;
        d_->modifiedFlag = false;
        d_->editBackup.clear();
        d_->emitState();
    }
    const int row = d_->cur;
    const std::uint32_t id = d_->view[std::size_t(row)];
    {
        DatasetPrivate::BusyScope busyScope(d_.get());
        if (d_->notifying())
            emit rowAboutToBeRemoved(row);
        else
            d_->pendingStructure = true;
        d_->view.erase(d_->view.begin() + row);
        if (d_->naturalPosValid && d_->naturalPos[id] < d_->natural.size() &&
            d_->natural[d_->naturalPos[id]] == id)
            d_->natural.erase(d_->natural.begin() + d_->naturalPos[id]);
        else
            d_->natural.erase(std::find(d_->natural.begin(), d_->natural.end(), id));
        d_->invalidateMaps();
        d_->setDead(id, true);
        for (const auto& f : d_->fields)
            if (f->column_ >= 0)
                d_->storeValue(f.get(), id, QVariant());
        ++d_->generation;
        d_->cur = d_->view.empty() ? -1 : std::min(row, int(d_->view.size()) - 1);
        d_->eofFlag = d_->view.empty() || row >= int(d_->view.size());
        d_->bofFlag = d_->view.empty();
        if (d_->notifying())
            emit rowRemoved(row);
    }
    d_->emitScroll();
}

void Dataset::appendRecord(const QVariantList& values)
{
    append();
    try {
        int i = 0;
        for (const auto& f : d_->fields) {
            if (f->fieldKind() != fkData)
                continue;
            if (i >= values.size())
                break;
            if (!f->readOnly())
                d_->assign(f.get(), values[i]);
            else
                d_->storeValue(f.get(), d_->editId, convertForField(f.get(), values[i], d_->numberLocale));
            ++i;
        }
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void Dataset::checkBrowseMode()
{
    if (d_->busy > 0)
        return; // a view reacting to a change in progress: the change places the cursor itself
    if (d_->stateValue == dsEdit || d_->stateValue == dsInsert) {
        if (d_->modifiedFlag)
            d_->postRecord();
        else
            d_->cancelRecord();
    }
}

void Dataset::disableControls()
{
    ++d_->disableCount;
}

void Dataset::enableControls()
{
    if (d_->disableCount == 0)
        return;
    if (--d_->disableCount > 0)
        return;
    const bool structure = d_->pendingStructure, values = d_->pendingValues, scroll = d_->pendingScroll,
               state = d_->pendingState;
    d_->pendingStructure = d_->pendingValues = d_->pendingScroll = d_->pendingState = false;
    if (structure) {
        emit aboutToReset();
        emit resetDone();
    } else if (values) {
        emit rowChanged(-1);
    }
    if (state)
        emit stateChanged();
    if (structure || scroll)
        emit scrolled();
    if (structure || values || scroll || state)
        emit dataChange(nullptr);
}

bool Dataset::controlsDisabled() const
{
    return d_->disableCount > 0;
}

QString Dataset::filter() const
{
    return d_->filterText;
}

void Dataset::setFilter(const QString& expression)
{
    d_->checkNotBusy();
    std::shared_ptr<FilterExpression> expr;
    if (!expression.trimmed().isEmpty())
        expr = std::make_shared<FilterExpression>(expression, d_.get());
    if (d_->activeFlag && d_->filteredFlag)
        checkBrowseMode();
    d_->filterText = expression;
    d_->filterExpr = expr;
    if (d_->activeFlag && d_->filteredFlag) {
        const std::uint32_t keep = d_->hasCurrent() ? d_->view[std::size_t(d_->cur)] : 0;
        d_->rebuildView(keep, d_->hasCurrent());
        d_->emitScroll();
    }
}

bool Dataset::filtered() const
{
    return d_->filteredFlag;
}

void Dataset::setFiltered(bool v)
{
    d_->checkNotBusy();
    if (d_->filteredFlag == v)
        return;
    if (d_->activeFlag)
        checkBrowseMode();
    d_->filteredFlag = v;
    if (d_->activeFlag) {
        const std::uint32_t keep = d_->hasCurrent() ? d_->view[std::size_t(d_->cur)] : 0;
        d_->rebuildView(keep, d_->hasCurrent());
        d_->emitScroll();
    }
}

void Dataset::checkFilterExpression(const QString& expression) const
{
    if (!expression.trimmed().isEmpty())
        FilterExpression check(expression, d_.get());
}

bool DatasetPrivate::matchesCached(const std::shared_ptr<FilterExpression>& expr, std::uint32_t id)
{
    if (matchExpr != expr || matchGeneration != generation || matchBits.size() * 64 < capacity) {
        matchBits.assign((capacity + 63) / 64, 0);
        // In storage order, so the reads are sequential. Appended records already are in it.
        const auto mark = [&](std::uint32_t i) {
            if (expr->matches(i))
                matchBits[i >> 6] |= std::uint64_t(1) << (i & 63);
        };
        if (std::is_sorted(natural.begin(), natural.end())) {
            for (std::uint32_t i : natural)
                mark(i);
        } else {
            std::vector<std::uint32_t> ids(natural.begin(), natural.end());
            std::sort(ids.begin(), ids.end());
            for (std::uint32_t i : ids)
                mark(i);
        }
        matchExpr = expr;
        matchGeneration = generation;
    }
    return (matchBits[id >> 6] >> (id & 63)) & 1u;
}

namespace {
enum class Direction { First, Next, Prior, Last };

// Records looked at one by one before a find works out all matches at once.
constexpr int kDirectScan = 4096;

bool find(Dataset& ds, DatasetPrivate* d, Direction dir)
{
    if (d->busy > 0)
        return false;
    d->checkActive();
    ds.checkBrowseMode();
    const int n = int(d->view.size());
    if (n == 0)
        return false;
    const std::shared_ptr<FilterExpression> exprHold = d->filterExpr;
    const FilterExpression* expr = exprHold.get();
    int scanned = 0;
    const auto matches = [&](int row) {
        if (!expr)
            return true;
        const std::uint32_t id = d->view[std::size_t(row)];
        if (expr->readsOnlyStoredFields() && (++scanned > kDirectScan || d->matchCacheValid(exprHold)))
            return d->matchesCached(exprHold, id);
        return expr->matches(id);
    };
    int start, step;
    switch (dir) {
    case Direction::First: start = 0, step = 1; break;
    case Direction::Next: start = d->cur + 1, step = 1; break;
    case Direction::Prior: start = d->cur - 1, step = -1; break;
    case Direction::Last: start = n - 1, step = -1; break;
    }
    for (int row = start; row >= 0 && row < n; row += step) {
        if (step > 0 && expr)
            d->prefetchColumns(expr->columns(), row);
        if (matches(row)) {
            d->setCurrentRow(row, true);
            d->eofFlag = d->bofFlag = false;
            return true;
        }
    }
    return false;
}
} // namespace

bool Dataset::findFirst()
{
    return find(*this, d_.get(), Direction::First);
}

bool Dataset::findNext()
{
    return find(*this, d_.get(), Direction::Next);
}

bool Dataset::findPrior()
{
    return find(*this, d_.get(), Direction::Prior);
}

bool Dataset::findLast()
{
    return find(*this, d_.get(), Direction::Last);
}

const QList<IndexDef>& Dataset::indexDefs() const
{
    return d_->indexDefs;
}

void Dataset::addIndex(const QString& name, const QString& fields, IndexOptions options,
                       const QString& descFields, const QString& caseInsFields, int groupingLevel)
{
    if (name.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Un índice necesita un nombre"));
    if (findIndexDef(name))
        throw DatabaseError(QStringLiteral("Ya existe un índice llamado \"%1\"").arg(name));
    IndexDef def;
    def.name = name;
    def.fields = fields;
    def.descFields = descFields;
    def.caseInsFields = caseInsFields;
    def.options = options;
    def.groupingLevel = groupingLevel;
    d_->indexDefs.append(def);
}

void Dataset::deleteIndex(const QString& name)
{
    const IndexDef* def = findIndexDef(name);
    if (!def)
        throw DatabaseError(QStringLiteral("No existe el índice \"%1\"").arg(name));
    if (d_->indexNameValue.compare(name, Qt::CaseInsensitive) == 0)
        setIndexName(QString());
    d_->indexDefs.removeAt(int(def - d_->indexDefs.constData()));
}

const IndexDef* Dataset::findIndexDef(const QString& name) const
{
    for (const IndexDef& def : d_->indexDefs)
        if (def.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

void Dataset::updateIndexDefs()
{
}

QString Dataset::indexName() const
{
    return d_->indexNameValue;
}

void Dataset::setIndexName(const QString& name)
{
    d_->checkNotBusy();
    const QString n = name.trimmed();
    const IndexDef* def = n.isEmpty() ? nullptr : findIndexDef(n);
    if (!n.isEmpty() && !def)
        throw DatabaseError(QStringLiteral("No existe el índice \"%1\"").arg(n));
    if (d_->activeFlag)
        checkBrowseMode();
    // Resolving first leaves everything as it was when a key field is unknown.
    if (def)
        d_->resolveSortKeys(def->fields, def->descFields, def->caseInsFields, def->options);
    else
        d_->sortKeys.clear();
    d_->indexNameValue = def ? def->name : QString();
    d_->indexFieldNamesValue.clear();
    if (d_->activeFlag) {
        const std::uint32_t keep = d_->hasCurrent() ? d_->view[std::size_t(d_->cur)] : 0;
        d_->rebuildView(keep, d_->hasCurrent());
        d_->emitScroll();
    }
}

QString Dataset::indexFieldNames() const
{
    return d_->indexFieldNamesValue;
}

void Dataset::setIndexFieldNames(const QString& fields)
{
    d_->checkNotBusy();
    if (d_->activeFlag)
        checkBrowseMode();
    d_->resolveSortKeys(fields, {}, {}, {});
    d_->indexFieldNamesValue = fields;
    d_->indexNameValue.clear();
    if (d_->activeFlag) {
        const std::uint32_t keep = d_->hasCurrent() ? d_->view[std::size_t(d_->cur)] : 0;
        d_->rebuildView(keep, d_->hasCurrent());
        d_->emitScroll();
    }
}

QString Dataset::currentIndexFields() const
{
    if (const IndexDef* def = d_->indexNameValue.isEmpty() ? nullptr : findIndexDef(d_->indexNameValue))
        return def->fields;
    return d_->indexFieldNamesValue;
}

QString Dataset::currentDescFields() const
{
    if (const IndexDef* def = d_->indexNameValue.isEmpty() ? nullptr : findIndexDef(d_->indexNameValue))
        return def->descFields.isEmpty() && def->options.testFlag(ixDescending) ? def->fields
                                                                                : def->descFields;
    return {};
}

void Dataset::refresh()
{
    d_->checkNotBusy();
    d_->checkActive();
    checkBrowseMode();
    d_->recalcAll();
    const std::uint32_t keep = d_->hasCurrent() ? d_->view[std::size_t(d_->cur)] : 0;
    d_->rebuildView(keep, d_->hasCurrent());
    d_->emitScroll();
}

} // namespace kvo::data
