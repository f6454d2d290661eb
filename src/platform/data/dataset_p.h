// Inner workings of Dataset: typed column storage, the presented order, states and notifications.
#pragma once

#include "platform/data/dataset.h"
#include "platform/data/int_store.h"
#include "platform/data/natural_order.h"
#include "platform/data/real_store.h"
#include "platform/data/string_store.h"
#include "platform/data/text_collation.h"

#include <QHash>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::data {

class FilterExpression;

enum class Storage : unsigned char { Int, Real, Text, None };

Storage storageOf(FieldType type);

// Dates are kept as day numbers, times as milliseconds of the day, date-times as both in one number;
// no time zone is involved, so a value reads back exactly as written.
constexpr qint64 kMsPerDay = 86400000;
inline qint64 packDateTime(const QDateTime& dt)
{
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}
QDateTime unpackDateTime(qint64 packed);

// The refusal of a record that leaves a required field empty, one record posted or many appended.
inline DatabaseError missingRequiredValue(const Field& field)
{
    return DatabaseError(QStringLiteral("El campo \"%1\" debe tener un valor").arg(field.displayName()));
}

// One stored field: values by record id plus a null bit per record.
struct Column {
    Storage storage = Storage::None;
    IntStore ints;
    RealStore reals;
    StringStore texts;
    std::vector<std::uint64_t> nulls; // bit set = null

    void resize(std::size_t records);
    // The bytes of its values array per record (the null bits aside).
    std::size_t recordBytes() const;
    bool isNull(std::uint32_t id) const { return (nulls[id >> 6] >> (id & 63)) & 1u; }
    void setNull(std::uint32_t id, bool null)
    {
        if (null)
            nulls[id >> 6] |= (std::uint64_t(1) << (id & 63));
        else
            nulls[id >> 6] &= ~(std::uint64_t(1) << (id & 63));
    }
};

// One key of the active ordering.
struct SortKey {
    Field* field = nullptr;
    bool descending = false;
    bool caseInsensitive = false;
};

class DatasetPrivate {
public:
    explicit DatasetPrivate(Dataset* q);

    Dataset* q;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<Column> columns;     // by Field::column_
    std::uint32_t capacity = 0;      // record slots in the columns
    std::vector<std::uint64_t> dead; // bit per slot: deleted or never posted
    // Slots no record holds any more (deleted and dropped from `natural`, or of a cancelled insert),
    // taken again by the next new records so a table that keeps gaining and losing records stops
    // growing. Kept in descending order: the lowest is taken first, so records appended after a
    // clear-out keep ascending ids and the scans in storage order stay sequential.
    std::vector<std::uint32_t> freeSlots;
    // Times each slot has been taken again (empty until the first time). A bookmark carries its
    // record's count, so one of a record that is gone never reaches the record that took its slot.
    std::vector<std::uint32_t> slotReuses;
    std::uint32_t reusesOf(std::uint32_t id) const { return slotReuses.empty() ? 0 : slotReuses[id]; }
    void releaseSlot(std::uint32_t id);
    NaturalOrder natural; // ids in natural order (the record being inserted included)
    // Deleted records left in `natural` (dead, and not the record being inserted); compactNatural()
    // drops them once they outweigh the live ones.
    std::size_t naturalDead = 0;
    std::deque<std::uint32_t> view; // ids presented: natural order, filtered, sorted
    int cur = -1;                   // row of the current record in view; -1 when none
    bool eofFlag = true;
    bool bofFlag = true;

    bool activeFlag = false;
    bool readOnlyFlag = false;
    DataSetState stateValue = dsInactive;
    bool modifiedFlag = false;
    std::uint32_t editId = 0; // the record being edited or inserted
    // A field's stored value from before an edit, kept as stored (no conversion either way).
    struct SavedValue {
        bool null = true;
        qint64 integer = 0;
        double real = 0;
        std::string text;
    };
    std::vector<SavedValue> editBackup; // stored values before edit(), for cancel()
    std::vector<char> editSaved;        // which fields editBackup holds (saved at their first change)
    qint64 nextAutoInc = 1;

    QLocale numberLocale;
    std::function<void(Dataset&)> onCalcFields;
    std::function<void(Dataset&)> onNewRecord;
    bool hasCalcFields = false;
    // While set, field reads and calc writes use this record instead of the current one.
    std::int64_t readOverride = -1;

    // Ordering and filter.
    QList<IndexDef> indexDefs;
    QString indexNameValue;
    QString indexFieldNamesValue;
    std::vector<SortKey> sortKeys;
    QString filterText;
    std::shared_ptr<FilterExpression> filterExpr;
    bool filteredFlag = false;

    // Set while rows are being inserted, removed, moved or reset and the views are being told: a view
    // reacting to that (moving its current row) must not re-enter and change the records underneath.
    int busy = 0;
    struct BusyScope {
        explicit BusyScope(DatasetPrivate* d) : d_(d) { ++d_->busy; }
        ~BusyScope() { --d_->busy; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        DatasetPrivate* d_;
    };
    void checkNotBusy() const;

    // Set while a change of a lookup table is passed on to this dataset's views.
    bool relayingLookupChange = false;

    // Controls and pending notifications while disabled.
    int disableCount = 0;
    int batchCount = 0; // open batches of changes (Dataset::beginBatch)
    bool pendingStructure = false;
    bool pendingValues = false;
    bool pendingScroll = false;
    bool pendingState = false;

    // Identity of this generation of records (bookmarks carry it); bumped by emptyDataSet.
    quint64 serial = 0;
    // Bumped by every change of stored values or records; lookup caches compare it.
    quint64 generation = 1;
    // Lookup caches of datasets that use this one as lookup source: key text -> record id.
    struct LookupCache {
        quint64 generation = 0;
        QHash<QString, std::uint32_t> byKey;
    };
    QHash<QString, LookupCache> lookupCaches; // by key-field list

    // Which records satisfy the filter text, worked out in storage order (fast) and kept until the data
    // or the expression change, so finds over a sorted order need not visit records in random order.
    std::vector<std::uint64_t> matchBits;
    quint64 matchGeneration = 0;
    std::shared_ptr<FilterExpression> matchExpr;
    bool matchesCached(const std::shared_ptr<FilterExpression>& expr, std::uint32_t id);
    bool matchCacheValid(const std::shared_ptr<FilterExpression>& expr) const
    {
        return matchExpr == expr && matchGeneration == generation && matchBits.size() * 64 >= capacity;
    }

    // Natural position of each id (built on demand; tie-break of sorted inserts).
    std::vector<std::uint32_t> naturalPos;
    bool naturalPosValid = false;
    // Row of each id in view (built on demand; bookmarks).
    mutable std::vector<std::int32_t> rowOfId;
    mutable bool rowOfIdValid = false;

    static int columnOf(const Field* f) { return f->column_; }

    // Prefetch the stored values of a record: level 1 the fixed-size slots, level 2 the text bytes
    // (which needs the slot, so it should follow level 1 a few records later).
    void prefetchRecord(std::uint32_t id, int level) const
    {
        for (const Column& c : columns) {
            switch (c.storage) {
            case Storage::Int:
                if (level == 1)
                    c.ints.prefetch(id);
                break;
            case Storage::Real:
                if (level == 1)
                    c.reals.prefetch(id);
                break;
            case Storage::Text:
                if (level == 1)
                    c.texts.prefetchSlot(id);
                else
                    c.texts.prefetchBytes(id);
                break;
            case Storage::None: break;
            }
        }
    }
    // Only the columns a scan reads: every prefetch that crosses a page costs a table walk of its own.
    void prefetchColumns(const std::vector<int>& cols, int row) const
    {
        const int n = int(view.size());
        for (int c : cols) {
            const Column& col = columns[std::size_t(c)];
            if (row + 16 < n) {
                const std::uint32_t id = view[std::size_t(row + 16)];
                if (col.storage == Storage::Int)
                    col.ints.prefetch(id);
                else if (col.storage == Storage::Real)
                    col.reals.prefetch(id);
                else if (col.storage == Storage::Text)
                    col.texts.prefetchSlot(id);
            }
            if (row + 8 < n && col.storage == Storage::Text)
                col.texts.prefetchBytes(view[std::size_t(row + 8)]);
        }
    }
    void prefetchAhead(int row) const
    {
        const int n = int(view.size());
        if (row + 8 < n)
            prefetchRecord(view[std::size_t(row + 8)], 1);
        if (row + 4 < n)
            prefetchRecord(view[std::size_t(row + 4)], 2);
    }

    // --- helpers ---
    bool isDead(std::uint32_t id) const { return (dead[id >> 6] >> (id & 63)) & 1u; }
    bool isDeletedEntry(std::uint32_t id) const
    {
        return isDead(id) && !((stateValue == dsInsert || stateValue == dsCalcFields) && id == editId);
    }
    void compactNatural();
    void setDead(std::uint32_t id, bool d);
    std::uint32_t newRecordSlot(); // a free slot again, or a new one
    // Whether the bookmarked record still exists (it may be filtered out).
    bool holdsRecord(const Bookmark& b) const;
    std::uint32_t currentId() const; // the record reads and writes go to; raises when none
    bool hasCurrent() const { return cur >= 0 && cur < int(view.size()); }
    void checkActive() const;
    void checkWritable() const;
    void invalidateMaps()
    {
        naturalPosValid = false;
        rowOfIdValid = false;
    }
    void viewChanged() { rowOfIdValid = false; }
    std::int32_t rowOf(std::uint32_t id) const;

    // Values by record id.
    QVariant storedValue(const Field* f, std::uint32_t id) const;
    void storeValue(const Field* f, std::uint32_t id, const QVariant& v); // already converted
    bool isNullAt(const Field* f, std::uint32_t id) const;
    QString textAt(const Field* f, std::uint32_t id) const; // asString
    void appendUtf8At(const Field* f, std::uint32_t id, QByteArray& out) const;
    QVariant variantAt(const Field* f, std::uint32_t id) const; // asVariant
    double floatAt(const Field* f, std::uint32_t id) const;
    qint64 integerAt(const Field* f, std::uint32_t id) const;
    QString displayTextAt(const Field* f, std::uint32_t id) const;
    std::int64_t lookupRecord(const Field* f, std::uint32_t id) const; // id in the lookup dataset, -1
    std::int64_t findByKey(const QString& keyFields, const QString& keyText);

    // Editing.
    void assign(Field* f, const QVariant& converted);
    void assignLookup(Field* f, const QVariant& value);
    // A text assigned to a data field of a plain kind (number or text) while editing, converted and
    // stored without a variant in between; false, with nothing done, for whatever assign() must take
    // (other kinds, refusals and their messages, empty texts).
    bool assignPlainText(Field* f, const QString& text);
    // The same for a text in UTF-8: numbers in their plain forms and ASCII texts.
    bool assignPlainUtf8(Field* f, QByteArrayView text);
    template <class Plain> bool assignPlain(Field* f, const Plain& plain);
    // Around every assigned value: the field's old value kept for cancel(), then the record marked
    // modified, its calculated fields run and the change told.
    void beforeAssigning(const Field* f);
    void afterAssigning(Field* f);
    void runCalcFields(std::uint32_t id);
    void recalcAll();
    void completeForPost();
    void postRecord();
    void cancelRecord();
    void beginNewRecord(bool appendAtEnd);

    // Ordering and filtering.
    bool passesFilter(std::uint32_t id) const;
    void rebuildView(std::uint32_t keepId, bool keepCurrent);
    // The same after a change of order, filter or values: the current record stays current when it is
    // still presented; the views are told.
    void rebuildViewKeepingCurrent();
    void resolveSortKeys(const QString& fields, const QString& descFields, const QString& caseInsFields,
                         IndexOptions options);
    // Folded texts of one sort, by sort key and record (only for texts that are not plain ASCII).
    struct FoldCache {
        std::vector<std::vector<std::int32_t>> positions;
        std::vector<std::vector<std::string>> folds;
        const std::string* find(std::size_t key, std::uint32_t id) const
        {
            if (key >= positions.size() || positions[key].empty() || positions[key][id] < 0)
                return nullptr;
            return &folds[key][std::size_t(positions[key][id])];
        }
    };
    int compareIds(std::uint32_t a, std::uint32_t b,
                   const FoldCache* cache = nullptr) const; // by sort keys only
    FoldCache foldNonAscii(const std::vector<std::uint32_t>& ids) const;
    void sortIds(std::vector<std::uint32_t>& ids) const;
    int sortedRowFor(std::uint32_t id); // where id belongs in view (view without it)
    void ensureNaturalPos();

    // Cursor.
    void moveTo(int row); // leaves edit/insert (post or cancel) first; notifies
    void setCurrentRow(int row, bool notify);

    // Notifications.
    void emitState();
    void emitScroll();
    void emitFieldChange(Field* f);
    void emitDataChange(Field* f);
    void beginStructure();
    void endStructure();
    // Rows inserted into, removed from or moved within `view`: the views are told before and after (a
    // move from `row` to `dest` as in QAbstractItemModel::beginMoveRows); while they are not told, one
    // reset is owed instead.
    enum class RowChange : unsigned char { Insert, Remove, Move };
    void beginRowChange(RowChange change, int row, int dest = -1);
    void endRowChange(RowChange change, int row, int dest = -1);
    void notifyRowChanged(int row);
    bool notifying() const { return disableCount == 0 && batchCount == 0; }
    // What the controls missed while they were disabled or a batch was open, told in one go.
    void sendPending();
};

// Texts of the dataset's own messages, built in one place so every call site words them alike.
namespace msg {
QString fieldNotFound(const QString& name);
QString readOnlyDataset();
QString notActive();
QString notEditing();
QString emptyDataset();
} // namespace msg

} // namespace kvo::data
