// Title-click sorting through the "SortGrid" index, the index indicators and the marks drawn in the
// title row and the corner cell.
#include "grid/client_dataset_grid.h"
#include "grid/field_names.h"

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/field_list.h"

#include <QHeaderView>
#include <QPainter>

namespace kvo::grid {

namespace {

// The value that follows `marker` in an index description: leading "|" skipped, up to the next "|".
QString descriptionValue(const QString& text, const QString& marker)
{
    // The first occurrence of `marker` is used; when it is absent the result is empty, which
    // CargarArrow reads as an index without key fields.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    qsizetype pos = at + marker.size();
    return NextToken(text, pos, QStringLiteral("|"));
}

} // namespace

// Gathers what an index orders by. Without a dataset only the default IndexInfo comes back;
// without a matching definition only `Fields` is set, from the dataset's own field-name ordering,
// and `DescFields` stays empty.
IndexInfo GetIndexInfo(const data::DataSource* dataSource, const QString& indexName)
{
    IndexInfo info;
    data::Dataset* ds = dataSource ? dataSource->dataSet() : nullptr;
    if (!ds)
        return info;
    info.DataSet = ds;
    // An empty name means whichever index the dataset has active.
    const QString name = indexName.isEmpty() ? ds->indexName() : indexName;
    if (!name.isEmpty())
        if (const data::IndexDef* def = ds->findIndexDef(name))
            info.IndexDef = *def;
    if (info.IndexDef) {
        info.Fields = info.IndexDef->fields;
        info.DescFields = info.IndexDef->descFields;
        // An index marked ixDescending as a whole, with no separate descending list, counts every
        // key field as descending.
        if (info.DescFields.isEmpty() && info.IndexDef->options.testFlag(data::ixDescending))
            info.DescFields = info.IndexDef->fields;
    } else {
        info.Fields = ds->indexFieldNames();
    }
    return info;
}

// Rebuilds the index `indexName` around the clicked column. A plain click keeps only the clicked
// fields; with `addToSort` the old keys stay and the clicked ones are added or toggled. The new
// index is added, its indicators set, then activated. On failure the old definition comes back and
// the exception propagates.
void SortByColumn(TClientDataSetGrid& grid, TColumn* column, bool addToSort, const QString& indexName)
{
    data::Field* field = column ? column->Field() : nullptr;
    data::Dataset* ds = field ? field->dataSet() : nullptr;
    if (!ds)
        return;

    QString clickedText;
    switch (field->fieldKind()) {
    case data::fkData:
    case data::fkInternalCalc: clickedText = field->fieldName(); break;
    case data::fkLookup: clickedText = field->keyFields(); break; // sorted by the dataset's own key
    default: return;                                              // calculated values cannot be indexed
    }

    const IndexInfo info = GetIndexInfo(grid.DataSource(), indexName);
    const QStringList clicked = data::splitFieldNames(clickedText);
    QStringList keys = data::splitFieldNames(info.Fields);
    QStringList desc = data::splitFieldNames(info.DescFields);

    data::IndexOptions options;
    // A plain click starts from empty options, so a previous ixDescending is dropped; a
    // shift-click keeps the old options.
    if (!addToSort) {
        auto keepClicked = [&](QStringList& list) {
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const QString& n) { return data::indexOfFieldName(clicked, n) < 0; }),
                list.end());
        };
        keepClicked(keys);
        keepClicked(desc);
    } else if (info.IndexDef) {
        options = info.IndexDef->options;
    }

    QString oldFields;
    QString oldDesc;
    data::IndexOptions oldOptions;
    const bool existed = info.IndexDef.has_value();
    // Recorded before the definition is deleted, so the error path knows whether to activate the
    // restored index again.
    const bool wasActive = existed && ds->indexName().compare(info.IndexDef->name, Qt::CaseInsensitive) == 0;
    if (existed) {
        oldFields = info.IndexDef->fields;
        oldDesc = info.IndexDef->descFields;
        oldOptions = info.IndexDef->options;
        // The ordering is switched off before its definition is deleted, so that the name is free
        // for the addIndex below.
        ds->setIndexName(QString());
        ds->deleteIndex(info.IndexDef->name);
    }

    options |= data::ixCaseInsensitive;

    // Each clicked field moves one step. Absent becomes an ascending key, ascending becomes
    // descending, and descending becomes ascending again on a plain click or leaves the sort on a
    // shift-click. Example: keys [A, B], desc [B], shift-click on B removes B from both, leaving
    // [A].
    for (qsizetype i = clicked.size() - 1; i >= 0; --i) {
        const QString& name = clicked.at(i);
        const qsizetype k = data::indexOfFieldName(keys, name);
        const qsizetype d = data::indexOfFieldName(desc, name);
        if (k < 0) {
            keys.append(name);
        } else if (d < 0) {
            desc.append(name);
        } else {
            desc.removeAt(d);
            if (addToSort)
                keys.removeAt(k);
        }
    }

    try {
        ds->addIndex(indexName, JoinFieldNames(keys), options, JoinFieldNames(desc));
        grid.SetIndexIndicators(indexName);
        ds->setIndexName(indexName);
    } catch (...) {
        // The previous order is put back (its definition, not its activation) and the error goes on.
        try {
            if (ds->findIndexDef(indexName))
                ds->deleteIndex(indexName);
            // A previous index with no fields is not re-added; the indicators are then cleared
            // instead.
            if (existed && !oldFields.isEmpty()) {
                ds->addIndex(indexName, oldFields, oldOptions, oldDesc);
                // The restored order is shown again, so the indicators describe what the user sees.
                if (wasActive)
                    ds->setIndexName(indexName);
                grid.SetIndexIndicators(indexName);
            } else {
                grid.ClearIndexIndicators();
            }
        } catch (...) {
            grid.ClearIndexIndicators();
        }
        // The original exception goes on to the caller, after the restore attempt, whether that
        // attempt succeeded or not.
        throw;
    }
}

void TClientDataSetGrid::TitleClick(TColumn* Column)
{
    if (titleSort_) {
        // Shift held at the click adds the column to the sort instead of replacing it. An
        // exception here skips both the repaint and the base handler.
        SortByColumn(*this, Column, lastShiftState_.testFlag(ssShift), QStringLiteral("SortGrid"));
        repaintFixed();
    }
    TDBGrid::TitleClick(Column);
}

void TClientDataSetGrid::ClearIndexIndicators()
{
    // One entry per grid column, indicator column included; zero means no mark.
    arrow_ = QList<int>(ColOffset() + Columns().Count(), 0);
}

// Each entry is the key's 1-based position, negated when descending. Example: keys [Name, Date],
// Date descending, ColOffset 1, Name at position 2 and Date at 0 give arrow_[3] = 1 and arrow_[1]
// = -2. Key fields no column shows get no mark.
void TClientDataSetGrid::setIndicatorsFromKeys(const QStringList& keys, const QString& descText,
                                               bool allDescending, data::Dataset& ds)
{
    const QStringList desc = data::splitFieldNames(descText);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const data::Field* f = ds.fieldByName(keys.at(i)); // an unknown name is the dataset's error
        const int position = FindFieldColumn(f);
        if (position < 0)
            continue;
        const qsizetype at = ColOffset() + position;
        // Guards against columns added since arrow_ was last sized.
        if (at < arrow_.size()) {
            const int n = static_cast<int>(i + 1);
            arrow_[at] = allDescending || data::indexOfFieldName(desc, f->fieldName()) >= 0 ? -n : n;
        }
    }
}

void TClientDataSetGrid::SetIndexIndicators(const QString& AIndexName)
{
    ClearIndexIndicators();
    const IndexInfo info = GetIndexInfo(DataSource(), AIndexName);
    if (!info.DataSet)
        return;
    // `false`, because GetIndexInfo already spelt a wholly descending index out in DescFields.
    setIndicatorsFromKeys(data::splitFieldNames(info.Fields), info.DescFields, false, *info.DataSet);
}

// Reads the marks from a text description instead of an index definition. "ixDescending" anywhere
// in the text marks every key descending.
void TClientDataSetGrid::CargarArrow(const QString& indexDescription)
{
    const QString keys = descriptionValue(indexDescription, QStringLiteral("_Fields:"));
    const QString desc = descriptionValue(indexDescription, QStringLiteral("DescFields:"));
    ClearIndexIndicators();
    data::Dataset* ds = DataSet();
    if (ds && !keys.isEmpty())
        setIndicatorsFromKeys(data::splitFieldNames(keys), desc,
                              indexDescription.contains(QStringLiteral("ixDescending")), *ds);
}

void TClientDataSetGrid::setTitleSort(bool v)
{
    if (v == titleSort_)
        return;
    titleSort_ = v;
    // The destructor repaints once the indicators are set or cleared, also when SetIndexIndicators
    // throws on a field name the dataset lacks.
    struct Repaint {
        TClientDataSetGrid* g;
        ~Repaint() { g->repaintFixed(); }
    } repaint{this};
    if (v)
        SetIndexIndicators(QString());
    else
        ClearIndexIndicators();
}

// ---- drawing ----

ArrowGeometry arrowGeometry(const QRect& cell, bool descending)
{
    const int L = cell.x();
    const int T = cell.y();
    const int R = cell.x() + cell.width();
    const int B = cell.y() + cell.height();
    (void)L;
    // The mark sits in the cell's rightmost 16 pixels, 4 pixels in from the top and bottom edges.
    // Ascending points up, descending points down; the last point places the key number.
    if (!descending)
        return {{R - 16, B - 4}, {R - 10, T + 4}, {R - 4, B - 4}, {R - 12, T + 6}};
    return {{R - 16, T + 4}, {R - 10, B - 4}, {R - 4, T + 4}, {R - 12, T + 4}};
}

std::array<QPoint, 3> cornerTriangle(const QRect& cell)
{
    const int L = cell.x();
    const int T = cell.y();
    const int W = cell.width();
    const int H = cell.height();
    const int B = T + H;
    // Centres a 7-pixel-wide, downward-pointing triangle. Example: a 20×18 cell at (0,0) gives c =
    // 5 and d = 6, so the points are (6,5), (13,5) and (9,13).
    const int c = (H - 7) / 2;
    const int d = (W - 7) / 2;
    return {QPoint(L + d, T + c), QPoint(L + d + 7, T + c), QPoint(L + d + 3, B - c)};
}

void TClientDataSetGrid::DrawCell(QPainter& p, int aCol, int aRow, const QRect& rect, GridDrawState state)
{
    // The standard drawing comes first, so the marks below are painted over it.
    TDBGrid::DrawCell(p, aCol, aRow, rect, state);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The corner cell carries the mark of the menu it opens, on a disc while a sort preference is set.
    if (aCol == 0 && aRow == 0 && Options().testFlag(dgTitles) && Options().testFlag(dgIndicator)) {
        p.setPen(palette().color(QPalette::ButtonText));
        if (savePrefOrder_ != 0) {
            p.setBrush(skyBlue());
            p.drawEllipse(QRect(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1));
        }
        const QColor blue(0, 0, 255);
        p.setPen(blue);
        p.setBrush(blue);
        const auto tri = cornerTriangle(rect);
        p.drawPolygon(tri.data(), 3);
        // The corner cell never carries a sort mark.
        return;
    }

    // Only title cells of data columns with a non-zero entry, and only while title sorting is on,
    // get a mark.
    if (!titleSort_ || !state.testFlag(gdFixed) || arrow_.isEmpty() || aCol < 0 || aCol >= arrow_.size() ||
        arrow_.at(aCol) == 0 || aCol - ColOffset() < 0 || aRow >= TitleOffset())
        return;
    const int entry = arrow_.at(aCol);

    // A title too narrow for its caption and the mark is widened (after this paint: not in the middle of it).
    const int position = aCol - ColOffset();
    if (position < Columns().Count()) {
        TColumn* column = Columns()[position];
        const int needed =
            QFontMetrics(column->Title().Font()).horizontalAdvance(column->Title().Caption()) + 16;
        if (needed > rect.width())
            QMetaObject::invokeMethod(
                this, [this, aCol, needed] { setGridColumnWidth(aCol, needed); }, Qt::QueuedConnection);
    }

    const ArrowGeometry g = arrowGeometry(rect, entry < 0);
    QFont tiny = font();
    tiny.setPixelSize(7); // about 5 points: only the key number has to fit
    tiny.setBold(false);
    tiny.setStyleStrategy(QFont::NoAntialias); // crisp at this size, like a bitmap font
    p.setFont(tiny);
    p.setPen(QColor(0, 0, 255));
    p.drawText(QRect(g.number, QSize(24, 12)), Qt::AlignLeft | Qt::AlignTop,
               QString::number(std::abs(entry)));
    p.setPen(arrowShade_);
    p.drawLine(g.start, g.apex);
    p.setPen(arrowHighlight_);
    p.drawLine(g.apex, g.baseEnd);
    p.drawLine(g.baseEnd, g.start);
}

} // namespace kvo::grid
