// Sort keys, the presented order and the index definitions of a dataset.
#include "platform/data/dataset.h"

#include "platform/data/dataset_p.h"
#include "platform/data/field_list.h"
#include "platform/data/filter_expression.h"

#include <algorithm>
#include <cstring>

namespace kvo::data {

namespace {

// Eight bytes of the folded text from `from` on, big-endian, for a quick first comparison while sorting
// (zero past the text's end).
std::uint64_t textPrefix(std::string_view s, std::size_t from)
{
    // Packs the eight bytes from `from` on into one number with the first byte highest, so
    // comparing the numbers compares the texts byte by byte; past the end it shifts in zero bytes.
    // Example with from 0: "Ab" lowered gives 0x6162000000000000.
    const auto bigEndian = [from](std::string_view folded, auto fold) {
        std::uint64_t k = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            k = (k << 8) | (i < folded.size() ? fold(static_cast<unsigned char>(folded[i])) : 0u);
        return k;
    };
    // Only the bytes up to from + 8 need to be ASCII for the cheap per-byte lowering; otherwise
    // the whole text goes through foldText and its bytes are taken as they are.
    if (isAscii(s.substr(0, std::min(from + 8, s.size()))))
        return bigEndian(s, [](unsigned char c) { return unsigned(lowerAscii(c)); });
    return bigEndian(foldText(s), [](unsigned char c) { return unsigned(c); });
}

// Maps a double to an unsigned number whose order matches numeric order: positives get the sign
// bit set, and negatives have every bit flipped, so a larger magnitude gives a smaller number.
// Example: 1.0 (0x3FF0...) becomes 0xBFF0..., and -1.0 (0xBFF0...) becomes 0x400F..., which is
// below it.
std::uint64_t orderedBits(double d)
{
    if (d == 0)
        d = 0; // -0 sorts with +0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

} // namespace

// Builds the inverse of natural, so that naturalPos[id] is the id's position in natural order. It
// is sized to capacity so that any id can index it, and ids not in natural read 0. The work is
// skipped while naturalPosValid is set.
void DatasetPrivate::ensureNaturalPos()
{
    if (naturalPosValid)
        return;
    naturalPos.assign(capacity, 0);
    for (std::size_t i = 0; i < natural.size(); ++i)
        naturalPos[natural[i]] = std::uint32_t(i);
    naturalPosValid = true;
}

// Turns field lists into sortKeys in the order listed. A key is descending or case-insensitive
// when the options flag sets this for all keys, or when its name appears in the matching list.
// Lookup fields, aggregate fields and fields without a stored column raise DatabaseError. The keys
// are built in a local vector and replace sortKeys only at the end, so a throw leaves the previous
// keys in place.
void DatasetPrivate::resolveSortKeys(const QString& fieldList, const QString& descFields,
                                     const QString& caseInsFields, IndexOptions options)
{
    std::vector<SortKey> keys;
    const QStringList desc = splitFieldNames(descFields);
    const QStringList ci = splitFieldNames(caseInsFields);
    for (const QString& name : splitFieldNames(fieldList)) {
        Field* f = q->fieldByName(name);
        if (f->fieldKind() == fkLookup || f->fieldKind() == fkAggregate || f->column_ < 0 ||
            columns[std::size_t(f->column_)].storage == Storage::None)
            throw DatabaseError(
                QStringLiteral("No se puede ordenar por el campo \"%1\"").arg(f->displayName()));
        SortKey k;
        k.field = f;
        k.descending = options.testFlag(ixDescending) || indexOfFieldName(desc, name) >= 0;
        k.caseInsensitive = options.testFlag(ixCaseInsensitive) || indexOfFieldName(ci, name) >= 0;
        keys.push_back(k);
    }
    sortKeys = std::move(keys);
}

// Compares two records key by key: the first key that differs decides, and 0 means the records are
// equal on every key. A null sorts before any value, and descending negates the result, so nulls
// come last in a descending key. For text keys, folded strings from the cache are passed when
// present; without a cache, compareText gets null pointers.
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
            case Storage::Int: {
                const qint64 x = c.ints.get(a), y = c.ints.get(b);
                r = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
            case Storage::Real: {
                const double x = c.reals.get(a), y = c.reals.get(b);
                r = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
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

// Texts with accents or other non-ASCII letters are folded once before a sort rather than at every
// comparison.
DatasetPrivate::FoldCache DatasetPrivate::foldNonAscii(const std::vector<std::uint32_t>& ids) const
{
    FoldCache cache;
    cache.positions.resize(sortKeys.size());
    cache.folds.resize(sortKeys.size());
    // Non-text keys, null texts and plain-ASCII texts get no entry; only ids with non-ASCII text
    // are folded.
    for (std::size_t ki = 0; ki < sortKeys.size(); ++ki) {
        const Column& col = columns[std::size_t(sortKeys[ki].field->column_)];
        if (col.storage != Storage::Text)
            continue;
        for (const std::uint32_t id : ids) {
            if (col.isNull(id))
                continue;
            const std::string_view text = col.texts.get(id);
            if (isAscii(text))
                continue;
            // The position table is allocated only for keys that have at least one non-ASCII text.
            // It is sized to capacity, and -1 marks an id with no fold; otherwise the entry is the
            // fold's index in folds[ki].
            if (cache.positions[ki].empty())
                cache.positions[ki].assign(capacity, -1);
            cache.positions[ki][id] = std::int32_t(cache.folds[ki].size());
            cache.folds[ki].push_back(foldText(text));
        }
    }
    return cache;
}

namespace {

// How many folded bytes every text of the first key starts with (codes and references often share a long
// head): the quick comparison looks at the bytes after them, which tell the texts apart.
std::size_t sharedFoldedHead(const Column& c, const std::vector<std::uint32_t>& ids,
                             const DatasetPrivate::FoldCache& cache)
{
    // head starts as the first non-null text, folded or lowered to ASCII lowercase, and shrinks to
    // the common prefix with each later text. The walk stops once the prefix is empty. Example:
    // "ABC-001" and "abc-002" leave "abc-00", so 6 bytes are shared.
    std::string head;
    bool first = true;
    for (const std::uint32_t id : ids) {
        if (c.isNull(id))
            continue;
        const std::string* folded = cache.find(0, id);
        const std::string_view text = folded ? std::string_view(*folded) : c.texts.get(id);
        if (first) {
            head.resize(text.size());
            for (std::size_t i = 0; i < text.size(); ++i)
                head[i] = char(folded ? static_cast<unsigned char>(text[i])
                                      : lowerAscii(static_cast<unsigned char>(text[i])));
            first = false;
            continue;
        }
        std::size_t n = 0;
        const std::size_t most = std::min(head.size(), text.size());
        while (n < most && static_cast<unsigned char>(head[n]) ==
                               (folded ? static_cast<unsigned char>(text[n])
                                       : lowerAscii(static_cast<unsigned char>(text[n]))))
            ++n;
        head.resize(n);
        if (n == 0)
            break;
    }
    return head.size();
}

// The first key of a record as an unsigned number in the key's order (for texts, eight folded bytes after
// the `shared` ones every text starts with); nulls first.
std::uint64_t firstKeyPrefix(const Column& c, std::uint32_t id, const DatasetPrivate::FoldCache& cache,
                             std::size_t shared)
{
    // Null gives 0, the smallest prefix; a non-null value that also maps to 0 ties with it, and
    // compareIds settles the tie.
    if (c.isNull(id))
        return 0;
    switch (c.storage) {
    // Flipping the sign bit puts signed order into unsigned order: -1 becomes 0x7FFF...F and 0
    // becomes 0x8000...0.
    case Storage::Int: return std::uint64_t(c.ints.get(id)) ^ (std::uint64_t(1) << 63);
    case Storage::Real: return orderedBits(c.reals.get(id));
    case Storage::Text: {
        // Cached folds are read as they are; other texts go through textPrefix, which lowers ASCII
        // bytes or folds the text.
        const std::string* folded = cache.find(0, id);
        if (!folded)
            return textPrefix(c.texts.get(id), shared);
        std::uint64_t key = 0;
        for (std::size_t b = shared; b < shared + 8; ++b)
            key = (key << 8) | (b < folded->size() ? static_cast<unsigned char>((*folded)[b]) : 0);
        return key;
    }
    case Storage::None: break;
    }
    return 0;
}

} // namespace

void DatasetPrivate::sortIds(std::vector<std::uint32_t>& ids) const
{
    // With no sort keys, the ids keep the order they came in, which rebuildView takes from
    // natural.
    if (sortKeys.empty())
        return;
    const FoldCache cache = foldNonAscii(ids);
    const SortKey& k0 = sortKeys.front();
    const Column& c = columns[std::size_t(k0.field->column_)];
    struct Elem {
        std::uint64_t key;
        std::uint32_t id;
    };
    // The shared head is skipped so that the eight prefix bytes fall where the texts differ; for
    // non-text keys nothing is skipped.
    const std::size_t shared = c.storage == Storage::Text ? sharedFoldedHead(c, ids, cache) : 0;
    std::vector<Elem> elems(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint64_t key = firstKeyPrefix(c, ids[i], cache, shared);
        // Flipping every bit reverses the prefix order for a descending first key, in step with
        // compareIds, which negates its result for descending keys.
        elems[i] = {k0.descending ? ~key : key, ids[i]};
    }
    // The prefix decides most comparisons; equal prefixes fall back to the full keys. The sort is
    // stable, so records with equal keys keep their natural order.
    std::stable_sort(elems.begin(), elems.end(), [this, &cache](const Elem& x, const Elem& y) {
        if (x.key != y.key)
            return x.key < y.key;
        // Equal prefixes do not mean equal keys, since texts can differ past the eight bytes and
        // later keys still count, so compareIds decides with the fold cache.
        return compareIds(x.id, y.id, &cache) < 0;
    });
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = elems[i].id;
}

// Finds the row an id would take in the current view without changing the view. The records before
// it are those that sort lower, plus those that tie with it but have an earlier natural position,
// which mirrors the stable sort's tie rule. The view must already be in sortKeys order, and
// ensureNaturalPos supplies the tie positions. compareIds runs here without a fold cache.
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

void DatasetPrivate::rebuildViewKeepingCurrent()
{
    // The current record is remembered by id rather than by row, because rows move when the order
    // changes; keep is ignored when there is no current row.
    const std::uint32_t keep = hasCurrent() ? view[std::size_t(cur)] : 0;
    rebuildView(keep, hasCurrent());
    emitScroll();
}

void DatasetPrivate::rebuildView(std::uint32_t keepId, bool keepCurrent)
{
    // BusyScope and beginStructure bracket the rebuild. On an exception, endStructure still runs
    // before the rethrow, so the pair stays balanced.
    BusyScope busyScope(this);
    beginStructure();
    try {
        std::vector<std::uint32_t> ids;
        ids.reserve(natural.size());
        // Deleted entries are dropped in both the filtered and unfiltered paths; natural is copied
        // whole only when no entry is counted as dead.
        if (filteredFlag && filterExpr) {
            for (std::uint32_t id : natural)
                if (!isDeletedEntry(id) && filterExpr->matches(id))
                    ids.push_back(id);
        } else if (naturalDead > 0) {
            for (std::uint32_t id : natural)
                if (!isDeletedEntry(id))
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
    // The cursor goes to the first row, or to -1 when the view is empty, then back to the kept
    // record if rowOf still finds it; a record that was filtered out leaves the cursor at row 0.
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

const QList<IndexDef>& Dataset::indexDefs() const
{
    return d_->indexDefs;
}

void Dataset::addIndex(const QString& name, const QString& fields, IndexOptions options,
                       const QString& descFields, const QString& caseInsFields, int groupingLevel)
{
    // findIndexDef trims the name and compares it case-insensitively, so " Codes" and "CODES"
    // clash. Field names are not checked here; resolveSortKeys checks them when the index is
    // selected.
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
    // Deleting the index in use first switches to natural order; if that switch throws, the
    // definition stays in the list.
    if (d_->indexNameValue.compare(name, Qt::CaseInsensitive) == 0)
        setIndexName(QString());
    // def points into the storage of indexDefs, so its offset from constData is its position.
    // setIndexName does not touch the list, so the pointer is still valid here.
    d_->indexDefs.removeAt(int(def - d_->indexDefs.constData()));
}

const IndexDef* Dataset::findIndexDef(const QString& name) const
{
    for (const IndexDef& def : d_->indexDefs)
        if (def.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

QString Dataset::indexName() const
{
    return d_->indexNameValue;
}

void Dataset::setIndexName(const QString& name)
{
    d_->checkNotBusy();
    const QString n = name.trimmed();
    // An empty name selects natural order, with no sort keys.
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
    // A named index and an explicit field list exclude each other: setting one clears the other.
    d_->indexFieldNamesValue.clear();
    // On an inactive dataset only the keys and names change; no view is rebuilt.
    if (d_->activeFlag) {
        d_->rebuildViewKeepingCurrent();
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
    // A plain field list always gives ascending, case-sensitive keys.
    d_->resolveSortKeys(fields, {}, {}, {});
    d_->indexFieldNamesValue = fields;
    d_->indexNameValue.clear();
    if (d_->activeFlag) {
        d_->rebuildViewKeepingCurrent();
    }
}

QString Dataset::currentIndexFields() const
{
    // The named index takes precedence over indexFieldNames; a name whose definition is no longer
    // found falls back to the field list.
    if (const IndexDef* def = d_->indexNameValue.isEmpty() ? nullptr : findIndexDef(d_->indexNameValue))
        return def->fields;
    return d_->indexFieldNamesValue;
}

QString Dataset::currentDescFields() const
{
    // An index with no per-field descending list but with the ixDescending flag reports all of its
    // fields as descending.
    if (const IndexDef* def = d_->indexNameValue.isEmpty() ? nullptr : findIndexDef(d_->indexNameValue))
        return def->descFields.isEmpty() && def->options.testFlag(ixDescending) ? def->fields
                                                                                : def->descFields;
    return {};
}

} // namespace kvo::data
