// Editing a dataset: assigning values, inserting, posting, cancelling and deleting records.
#include "platform/data/dataset.h"

#include "platform/data/dataset_p.h"
#include "platform/data/field_list.h"
#include "platform/data/value_conversion.h"

#include <algorithm>

namespace kvo::data {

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
    // A text for a data field of a plain kind (the common case) is converted and stored directly.
    if (value.typeId() == QMetaType::QString &&
        assignPlainText(f, *static_cast<const QString*>(value.constData())))
        return;
    checkActive();
    checkNotBusy();
    if (stateValue != dsEdit && stateValue != dsInsert)
        throw DatabaseError(msg::notEditing());
    if (f->readOnly())
        throw DatabaseError(QStringLiteral("El campo \"%1\" no se puede modificar").arg(f->displayName()));
    switch (f->fieldKind()) {
    case fkData: break;
    case fkLookup: assignLookup(f, value); return;
    default:
        throw DatabaseError(
            QStringLiteral("El campo calculado \"%1\" no se puede modificar").arg(f->displayName()));
    }
    const QVariant converted = convertForField(f, value, numberLocale);
    beforeAssigning(f);
    storeValue(f, editId, converted);
    afterAssigning(f);
}

// Choosing a looked-up value sets the record's own key fields to those of the lookup entry with that
// result; an empty value clears them.
void DatasetPrivate::assignLookup(Field* f, const QVariant& value)
{
    const QStringList keys = splitFieldNames(f->keyFields());
    const QStringList lkeys = splitFieldNames(f->lookupKeyFields());
    Dataset* lds = f->lookupDataSet();
    if (!value.isValid() || value.isNull() || value.toString().isEmpty()) {
        for (const QString& k : keys)
            assign(q->fieldByName(k), QVariant());
        return;
    }
    if (!lds || !lds->active())
        throw DatabaseError(
            QStringLiteral("La tabla de búsqueda del campo \"%1\" no está abierta").arg(f->displayName()));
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
    throw DatabaseError(
        QStringLiteral("\"%1\" no es un valor de la lista del campo \"%2\"").arg(wanted, f->displayName()));
}

void DatasetPrivate::beforeAssigning(const Field* f)
{
    // A record being edited keeps each field's value from before the edit the first time the field
    // changes, so cancel() can put it back (copying every field at edit() would cost a walk that
    // edits record after record, a fill-down say, one copy of the whole record each).
    if (const auto i = std::size_t(f->index_);
        stateValue == dsEdit && i < editSaved.size() && !editSaved[i]) {
        SavedValue& saved = editBackup[i];
        saved.null = true;
        if (f->column_ >= 0) {
            const Column& c = columns[std::size_t(f->column_)];
            saved.null = c.storage == Storage::None || c.isNull(editId);
            if (!saved.null && c.storage == Storage::Int)
                saved.integer = c.ints.get(editId);
            else if (!saved.null && c.storage == Storage::Real)
                saved.real = c.reals.get(editId);
            else if (!saved.null && c.storage == Storage::Text)
                saved.text.assign(c.texts.get(editId));
        }
        editSaved[i] = 1;
    }
}

void DatasetPrivate::afterAssigning(Field* f)
{
    modifiedFlag = true;
    ++generation;
    runCalcFields(editId);
    emitFieldChange(f);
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
        natPos = natural.indexOf(before);
    }
    {
        BusyScope busyScope(this);
        beginRowChange(RowChange::Insert, row);
        view.insert(view.begin() + row, id);
        natural.insert(natPos, id);
        invalidateMaps();
        cur = row;
        eofFlag = bofFlag = false;
        editId = id;
        stateValue = dsInsert;
        modifiedFlag = false;
        editSaved.clear(); // the saved values stay for reuse, marked unused
        endRowChange(RowChange::Insert, row);
    }
    runCalcFields(id);
    if (onNewRecord) {
        onNewRecord(*q);
        modifiedFlag = false;
    }
    emitState();
    emitScroll();
}

// A new record's empty auto-increment fields take the next numbers, and a required field without a
// value refuses the post; the next number then follows the highest one posted.
void DatasetPrivate::completeForPost()
{
    for (const auto& f : fields) {
        if (f->fieldKind() == fkData && f->dataType() == ftAutoInc && stateValue == dsInsert &&
            isNullAt(f.get(), editId))
            storeValue(f.get(), editId, QVariant(nextAutoInc++));
        if (f->required() && f->fieldKind() == fkData && isNullAt(f.get(), editId))
            throw missingRequiredValue(*f);
    }
    for (const auto& f : fields)
        if (f->fieldKind() == fkData && f->dataType() == ftAutoInc && !isNullAt(f.get(), editId))
            nextAutoInc = std::max(nextAutoInc, integerAt(f.get(), editId) + 1);
}

void DatasetPrivate::postRecord()
{
    completeForPost();
    const std::uint32_t id = editId;
    setDead(id, false);
    stateValue = dsBrowse;
    modifiedFlag = false;
    editSaved.clear(); // the saved values stay for reuse, marked unused
    ++generation;

    // The posted record takes its place in the current order, or leaves a filtered view.
    const int from = cur;
    if (!passesFilter(id)) {
        {
            BusyScope busyScope(this);
            beginRowChange(RowChange::Remove, from);
            view.erase(view.begin() + from);
            viewChanged();
            cur = view.empty() ? -1 : std::min(from, int(view.size()) - 1);
            eofFlag = view.empty();
            bofFlag = view.empty();
            endRowChange(RowChange::Remove, from);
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
                beginRowChange(RowChange::Move, from, dest);
                view.erase(view.begin() + from);
                view.insert(view.begin() + to, id);
                viewChanged();
                cur = to;
                endRowChange(RowChange::Move, from, dest);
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
            if (const auto i = std::size_t(f->index_);
                f->column_ >= 0 && i < editSaved.size() && editSaved[i]) {
                const SavedValue& saved = editBackup[i];
                Column& c = columns[std::size_t(f->column_)];
                c.setNull(id, saved.null);
                if (c.storage == Storage::Text) {
                    if (saved.null)
                        c.texts.clear(id);
                    else
                        c.texts.set(id, saved.text);
                } else if (!saved.null && c.storage == Storage::Int) {
                    c.ints.set(id, saved.integer);
                } else if (!saved.null && c.storage == Storage::Real) {
                    c.reals.set(id, saved.real);
                }
            }
        runCalcFields(id); // calculated values follow the restored ones
        stateValue = dsBrowse;
        modifiedFlag = false;
        editSaved.clear();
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
            beginRowChange(RowChange::Remove, row);
            view.erase(view.begin() + row);
            natural.removeFromEnd(id);
            invalidateMaps();
            for (const auto& f : fields)
                if (f->column_ >= 0)
                    storeValue(f.get(), id, QVariant());
            releaseSlot(id);
            stateValue = dsBrowse;
            modifiedFlag = false;
            cur = view.empty() ? -1 : std::min(row, int(view.size()) - 1);
            eofFlag = bofFlag = view.empty();
            endRowChange(RowChange::Remove, row);
        }
        emitState();
        emitScroll(); // also the one data-change notification of this cancel
    }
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
    d_->editBackup.resize(d_->fields.size());
    d_->editSaved.assign(d_->fields.size(), 0);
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
        throw DatabaseError(msg::emptyDataset());
    if (d_->stateValue == dsEdit) {
        d_->stateValue = dsBrowse;
        d_->modifiedFlag = false;
        d_->editSaved.clear(); // the saved values stay for reuse, marked unused
        d_->emitState();
    }
    const int row = d_->cur;
    const std::uint32_t id = d_->view[std::size_t(row)];
    {
        DatasetPrivate::BusyScope busyScope(d_.get());
        d_->beginRowChange(DatasetPrivate::RowChange::Remove, row);
        d_->view.erase(d_->view.begin() + row);
        // The record stays in the natural order as a dead entry until dead ones outweigh the live:
        // finding it there would cost a search per record, and deleting every record of a sorted or
        // filtered view would take quadratic time.
        d_->setDead(id, true);
        ++d_->naturalDead;
        d_->invalidateMaps();
        if (d_->naturalDead > 64 && d_->naturalDead * 2 > d_->natural.size())
            d_->compactNatural();
        for (const auto& f : d_->fields)
            if (f->column_ >= 0)
                d_->storeValue(f.get(), id, QVariant());
        ++d_->generation;
        d_->cur = d_->view.empty() ? -1 : std::min(row, int(d_->view.size()) - 1);
        d_->eofFlag = d_->view.empty() || row >= int(d_->view.size());
        d_->bofFlag = d_->view.empty();
        d_->endRowChange(DatasetPrivate::RowChange::Remove, row);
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

} // namespace kvo::data
