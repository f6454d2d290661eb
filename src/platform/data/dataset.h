// The in-memory dataset: typed columns of records, a cursor, edit states, filter and find, indexes.
//
// Usage:
//   kvo::data::Dataset ds;
//   ds.setObjectName("cdsDatos");
//   auto* id = ds.addField("ID", ftInteger);           // fields first, while closed
//   auto* name = ds.addField("NOMBRE", ftString, 30, /*required=*/true);
//   name->setDisplayLabel("Nombre");
//   ds.addLookupField("L_TIPO", 50, &tipos, "ID_TIPO", "ID_TIPO", "TIPO");
//   ds.open();
//   ds.append(); id->setAsInteger(1); name->setAsString("Ana"); ds.post();
//   ds.appendRecord({2, "Luis"});                      // the same in one call
//   ds.appendRecords(n, [&](RecordBlock& b) { ... b.setValue(id, row, v); ... }); // many at once
//   for (ds.first(); !ds.eof(); ds.next()) qDebug() << name->asString();
//   ds.setFilter("upper(NOMBRE) like '%AN%'");
//   bool found = ds.findFirst();                       // uses the filter text, filtered or not
//   ds.addIndex("PorNombre", "NOMBRE", ixCaseInsensitive, /*descFields=*/"");
//   ds.setIndexName("PorNombre");                      // sorted (stably) by that index
//   Bookmark b = ds.bookmark(); ...; ds.gotoBookmark(b); // valid across sorting and filtering
//   { DisabledControls off(ds); ... }                  // no notifications, one refresh at the end
//   { ChangeBatch batch(ds); ... }                     // live controls told once, at the end
// Records stay while the dataset is closed (emptyDataSet() removes them); a read-only table is filled
// first and then marked read-only. Assigning an empty text stores null.
// Views bind through DataSource (notifications) and DatasetModel (a QAbstractTableModel).
// Every refused or failed operation raises DatabaseError with a clear Spanish message.
#pragma once

#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/data/field_types.h"

#include <QHashFunctions>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace kvo::data {

class DatasetPrivate;
class RecordBlock;

// A stable reference to one record: it survives re-sorting, filtering and other records' changes.
class Bookmark {
public:
    Bookmark() = default;
    bool isNull() const { return serial_ == 0; }
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
    // An arbitrary but fixed order, for sets and maps of bookmarks (not the records' order: see
    // Dataset::compareBookmarks for that).
    friend bool operator<(const Bookmark& a, const Bookmark& b)
    {
        if (a.serial_ != b.serial_)
            return a.serial_ < b.serial_;
        return a.record_ != b.record_ ? a.record_ < b.record_ : a.reuse_ < b.reuse_;
    }
    friend size_t qHash(const Bookmark& b, size_t seed = 0) noexcept
    {
        return ::qHash((quint64(b.record_) << 32) ^ b.serial_ ^ (quint64(b.reuse_) << 20), seed);
    }

private:
    friend class Dataset;
    friend class DatasetPrivate;
    quint64 serial_ = 0; // which dataset (and which generation of its records)
    quint32 record_ = 0;
    quint32 reuse_ = 0; // how many times the record's storage had been reused when it was marked
};

struct IndexDef {
    QString name;
    QString fields;        // key fields, "A;B"
    QString descFields;    // key fields sorted descending
    QString caseInsFields; // text key fields compared without regard to case
    IndexOptions options;
    int groupingLevel = 0;
};

class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    // --- fields (added while closed; they stay across close and open) ---
    Field* addField(const QString& name, FieldType type, int size = 0, bool required = false);
    Field* addLookupField(const QString& name, int size, Dataset* lookupDataSet, const QString& keyFields,
                          const QString& lookupKeyFields, const QString& resultField,
                          FieldType type = ftString);
    // fkCalculated or fkInternalCalc; values come from the calc-fields callback.
    Field* addCalculatedField(const QString& name, FieldType type, int size = 0,
                              FieldKind kind = fkCalculated);
    // Runs for a record whenever its calculated fields are needed; it reads any field of the record
    // and sets the calculated ones (state dsCalcFields meanwhile).
    void setOnCalcFields(std::function<void(Dataset&)> callback);
    // Runs when a new record starts (append, insert, editing an empty table), in insert state. What it
    // assigns are the record's initial values: they do not count as changes, so a new record the user
    // leaves untouched is still discarded when the cursor moves off it.
    void setOnNewRecord(std::function<void(Dataset&)> callback);

    int fieldCount() const;
    Field* field(int index) const;
    QList<Field*> fields() const;
    Field* findField(const QString& name) const;   // ignores letter case; nullptr when absent
    Field* fieldByName(const QString& name) const; // raises "Campo \"X\" no encontrado"
    // "A;B" -> the fields, in order; raises for an unknown name.
    QList<Field*> fieldsByNames(const QString& names) const;

    // Number locale for text conversions of numbers and the filter's numeric literals. Default QLocale().
    QLocale locale() const;
    void setLocale(const QLocale& locale);

    // --- open, close, flags ---
    void open();
    void close();
    bool active() const;
    void setActive(bool v);
    bool readOnly() const;
    // A read-only dataset refuses every change with "No se puede modificar un conjunto de datos de solo
    // lectura".
    void setReadOnly(bool v);
    DataSetState state() const;
    bool modified() const; // a field of the record being edited was assigned
    // Removes every record (refused when read-only).
    void emptyDataSet();

    // --- cursor over the current order and filter ---
    int recordCount() const; // records presented (the record being inserted is not counted)
    bool isEmpty() const;
    // Storage slots held for records: the live ones and those freed for the next new records.
    int recordSlots() const;
    int recNo() const; // 1-based position of the current record; 0 when none
    void setRecNo(int recNo);
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns the distance moved
    bool eof() const;         // past the last record (also when empty)
    bool bof() const;         // before the first record (also when empty)

    // --- bookmarks ---
    Bookmark bookmark() const;                   // of the current record; null when there is none
    bool bookmarkValid(const Bookmark& b) const; // the record exists and is presented
    // Makes the bookmarked record current; raises "El registro marcado ya no existe" when it was
    // deleted or "El registro marcado no está visible con el filtro actual" when filtered out.
    void gotoBookmark(const Bookmark& b);
    int compareBookmarks(const Bookmark& a, const Bookmark& b) const; // by position in the current order
    int rowOfBookmark(const Bookmark& b) const;                       // 0-based row, -1 when not presented
    Bookmark bookmarkAt(int row) const;

    // --- editing ---
    void append(); // a new record at the end (insert state)
    void insert(); // a new record before the current one
    void edit();
    void post(); // checks required fields; stays in its state when refused
    void cancel();
    void deleteRecord(); // the next record becomes current (the previous one when it was the last)
    // Appends and posts one record; values in field order (data fields only), null QVariant = null.
    void appendRecord(const QVariantList& values);
    // Appends count records at the end in one step, as that many appendRecord calls would leave them
    // but with one notice to the views (a reset): fill sets the new records' values (see RecordBlock;
    // it must not change the dataset otherwise). Then, as a post does for one record, empty
    // auto-increment fields take the next numbers and a required field without a value refuses the
    // lot; calculated fields run, the records take their places in the order and the filter, and the
    // last one becomes current (the first record when the filter hides it). When fill or a check
    // raises, no record is added. Refused, like append, while read-only; a record being edited is
    // posted or dropped first.
    void appendRecords(int count, const std::function<void(RecordBlock&)>& fill);
    // Leaves edit or insert state: posts when modified, cancels otherwise (what moving off does).
    void checkBrowseMode();

    // --- attached controls ---
    void disableControls(); // nests
    void enableControls();  // the outermost call sends one refresh
    bool controlsDisabled() const;
    // A batch of changes (nests): the controls stay live, but what changes within it reaches them
    // once, when the outermost batch ends, as when controls are enabled again (one reset when records
    // came, went or moved, else one change of every row; then the state and the current record). A
    // view that paints between turns of the event loop shows what per-change notices would have
    // shown; a walk that changes record after record (a paste, a fill-down, a deletion of every
    // record) then costs no notice per record. End it before anything runs the event loop.
    void beginBatch();
    void endBatch();

    // --- filter and find ---
    QString filter() const;
    void setFilter(const QString& expression); // checked at once: a malformed one raises and is not kept
    bool filtered() const;
    void setFiltered(bool v);
    // Move to the first/next/previous/last record of the current order that satisfies the filter text,
    // whether filtering is on or not; true when found (otherwise the cursor stays). An empty filter
    // text matches every record.
    bool findFirst();
    bool findNext();
    bool findPrior();
    bool findLast();
    // Raises the same errors as setFilter without changing anything.
    void checkFilterExpression(const QString& expression) const;

    // --- indexes ---
    const QList<IndexDef>& indexDefs() const;
    void addIndex(const QString& name, const QString& fields, IndexOptions options = {},
                  const QString& descFields = {}, const QString& caseInsFields = {}, int groupingLevel = 0);
    void deleteIndex(const QString& name);                   // the active one is deactivated first
    const IndexDef* findIndexDef(const QString& name) const; // ignores case; nullptr when absent
    QString indexName() const;
    // Activates an index by name ("" = natural order); raises for an unknown index or field.
    void setIndexName(const QString& name);
    // The field-list form of ordering: "A;B", ascending, case-sensitive; clears indexName.
    QString indexFieldNames() const;
    void setIndexFieldNames(const QString& fields);
    // The key fields and descending fields of the current ordering (named index or field list).
    QString currentIndexFields() const;
    QString currentDescFields() const;

    // Sends a data-change notification (and re-reads lookups and calculated fields).
    void refresh();

signals:
    // Low-level notifications for DataSource and DatasetModel; other code should listen to a DataSource.
    // None is sent while controls are disabled.
    void activeChanged();
    void stateChanged();
    void fieldChanged(kvo::data::Field* field); // a value of the current record changed
    void scrolled();                            // another record became current
    void aboutToReset();                        // everything may change (open, close, sort, filter, ...)
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowAboutToBeMoved(int from, int to); // `to` as in QAbstractItemModel::beginMoveRows
    void rowMoved(int from, int to);
    void rowChanged(int row); // -1: any row may have changed (values only, same rows)
    // The one data-change notification per operation that a DataSource passes on: the field whose
    // value changed, or nullptr when the whole record may differ.
    void dataChange(kvo::data::Field* field);
    // A field's label, visibility, alignment or display format changed.
    void fieldPropertiesChanged(kvo::data::Field* field);

private:
    friend class Field;
    friend class DatasetPrivate;
    friend class DatasetModel;
    friend class RecordBlock;
    DatasetPrivate* d() const { return d_.get(); }
    std::unique_ptr<DatasetPrivate> d_;
};

// DisableControls for one scope.
class DisabledControls {
public:
    explicit DisabledControls(Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~DisabledControls() { ds_.enableControls(); }
    DisabledControls(const DisabledControls&) = delete;
    DisabledControls& operator=(const DisabledControls&) = delete;

private:
    Dataset& ds_;
};

// A batch of changes for one scope; flush() tells the controls what changed so far (before a message
// box, say) and goes on batching.
class ChangeBatch {
public:
    explicit ChangeBatch(Dataset& ds) : ds_(ds) { ds_.beginBatch(); }
    ~ChangeBatch() { ds_.endBatch(); }
    void flush()
    {
        ds_.endBatch();
        ds_.beginBatch();
    }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

private:
    Dataset& ds_;
};

// Returns to a bookmarked record at the end of a scope when it still exists.
class BookmarkGuard {
public:
    explicit BookmarkGuard(Dataset& ds) : ds_(ds), b_(ds.bookmark()) {}
    ~BookmarkGuard()
    {
        try {
            if (!b_.isNull() && ds_.bookmarkValid(b_))
                ds_.gotoBookmark(b_);
        } catch (const DatabaseError&) {
            // Leaving a record that cannot be posted keeps the cursor where it is.
        }
    }
    BookmarkGuard(const BookmarkGuard&) = delete;
    BookmarkGuard& operator=(const BookmarkGuard&) = delete;

private:
    Dataset& ds_;
    Bookmark b_;
};

} // namespace kvo::data
