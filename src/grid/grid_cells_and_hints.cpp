// Cell drawing (addresses in navy, 0/1 fields as check boxes), cell hints, the address key, the grid's
// shortcuts and the corner click that opens the table-tools menu.
#include "grid/client_dataset_grid.h"

#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QUrl>

namespace kvo::grid {

namespace {

bool isAddressField(const data::Field* f)
{
    // Address columns are known by field name alone: exactly "EMAIL" or "WEB", matched
    // case-sensitively.
    return f && (f->fieldName() == QLatin1String("EMAIL") || f->fieldName() == QLatin1String("WEB"));
}

QString asciiUpper(QString s)
{
    // Only a to z are raised; every other character stays as it is.
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

} // namespace

QColor TClientDataSetGrid::DataCellTextColor(const TColumn* column) const
{
    if (column && isAddressField(column->Field()))
        return QColor(0, 0, 0x80); // navy: these cells open with "*"
    return TDBGrid::DataCellTextColor(column);
}

bool TClientDataSetGrid::isBooleanField(const data::Field* f) const
{
    // A field counts as 0/1 only when its constraint, upper-cased, is exactly "VALOR = 0 OR VALOR
    // = 1"; other spacing or order does not match.
    return f && asciiUpper(f->customConstraint()) == QLatin1String("VALOR = 0 OR VALOR = 1");
}

void TClientDataSetGrid::DrawColumnCell(QPainter& p, const QRect& rect, int dataCol, TColumn* column,
                                        GridDrawState state)
{
    // The base draws the text first. The box code below paints over it, and only when the option
    // is on, the field is 0/1 and there is an active record row.
    TDBGrid::DrawColumnCell(p, rect, dataCol, column, state);
    const data::Field* f = column ? column->Field() : nullptr;
    const int row = ActiveRecordRow();
    if (!showBoolean_ || !isBooleanField(f) || row < 0)
        return;
    bool ok = false;
    // A null value, a value that does not convert, or any value but 1 (2, for instance) draws an
    // unchecked box.
    const qint64 value = f->isNullAt(row) ? 0 : f->asVariantAt(row).toLongLong(&ok);
    const bool checked = value == 1;

    // The box replaces the text: the cell's background first (selection included), then the box.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    p.fillRect(rect,
               state.testFlag(gdSelected) ? palette().color(group, QPalette::Highlight) : column->Color());
    QStyleOptionButton opt;
    opt.initFrom(this);
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
    // Centred in the cell: a cell 80 wide with an indicator 13 wide puts the box 33 pixels in from
    // the left.
    opt.rect = QRect(rect.x() + (rect.width() - w) / 2, rect.y() + (rect.height() - h) / 2, w, h);
    opt.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
}

void TClientDataSetGrid::CellHintShow(HintInfo& info)
{
    // Without cellHint_ the base class's hint handling is used unchanged.
    if (!cellHint_) {
        TDBGrid::CellHintShow(info);
        return;
    }
    try {
        info.HintStr = Hint();
        // Result starts at 1 with the grid's own hint text; only the width checks below set it to
        // 0.
        info.Result = 1;
        if (!DataLinkActive())
            return;
        const GridCoord cell = MouseCoord(info.CursorPos.x(), info.CursorPos.y());
        info.CursorRect = CellRect(cell.X, cell.Y);
        const int dataCol = cell.X - ColOffset();
        // dataCol discounts the indicator column; a point left of the first data column or past
        // the last one keeps the grid's hint.
        if (cell.X < 0 || dataCol < 0 || dataCol >= Columns().Count())
            return;
        const int dataRow = cell.Y - TitleOffset();
        info.HintPos = mapToGlobal(info.CursorRect.topLeft());
        info.CursorRect.adjust(-1, -1, 1, 1);
        TColumn* column = Columns()[dataCol];

        // Row -1 is the title row: the hint is the caption, and Result becomes 0 when the caption
        // is at least as wide as the column.
        if (dataRow == -1) {
            info.HintStr = column->Title().Caption();
            const int t = QFontMetrics(column->Title().Font()).horizontalAdvance(info.HintStr);
            info.Result = t >= column->Width() ? 0 : 1;
            return;
        }
        if (dataRow < -1)
            return;

        QString hint = info.HintStr;
        {
            // The values are those of the row under the mouse, whatever record is current.
            const int previous = ActiveRecordRow();
            // The destructor puts the active row back on leaving the block, also when the field
            // read or the onCellHint_ handler throws.
            struct Restore {
                TClientDataSetGrid* g;
                int row;
                ~Restore() { g->setActiveRecordRow(row); }
            } restore{this, previous};
            setActiveRecordRow(dataRow);
            if (const data::Field* f = column->Field())
                hint = f->isBlob() ? f->asStringAt(dataRow) : f->displayTextAt(dataRow);
            if (onCellHint_)
                onCellHint_(this, column, hint, info);
        }
        info.HintStr = hint;

        const QFontMetrics fm(column->Font());
        const int t = fm.horizontalAdvance(hint);
        const int w = column->Width();
        const int c = info.CursorRect.width();
        // Example: column 100 wide, cell rect 102 after the one-pixel widening. A text 60 wide
        // gives 1 and a text 110 wide gives 0. A text 101 wide falls to the alignment check: 1 if
        // left-aligned, 0 otherwise.
        if (w <= c && t < w)
            info.Result = 1;
        else if (t >= c)
            info.Result = 0;
        else
            info.Result = (column->Alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft ? 0 : 1;
    } catch (...) {
        info.Result = 1; // a hint is never worth an error
    }
}

void TClientDataSetGrid::openAddress()
{
    const data::Field* f = SelectedField();
    // f is not checked here; KeyPress calls this only when SelectedField is an address field,
    // which is never null.
    QString text = f->asString();
    if (text.isEmpty())
        return;
    // Any text holding an "@" is opened as a mailto: address.
    if (text.contains(QLatin1Char('@'))) {
        text = QStringLiteral("mailto:") + text;
        if (!ui::desktop().openUrl(QUrl(text, QUrl::TolerantMode)))
            ui::desktop().message(QStringLiteral("Error al enviar correo a: \"") + text + QLatin1Char('"'),
                                  this);
        return;
    }
    // Only web addresses reach the desktop: anything else gets the web scheme in front, so a cell can
    // never name a local program or file.
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        text = QStringLiteral("http://") + text;
    if (!ui::desktop().openUrl(QUrl(text, QUrl::TolerantMode)))
        ui::desktop().message(QStringLiteral("Error al mostrar: \"") + text + QLatin1Char('"'), this);
}

void TClientDataSetGrid::KeyPress(QChar& Key)
{
    if (Key == QLatin1Char('*') && isAddressField(SelectedField()) && DataLinkActive()) {
        // Clearing the key before the base sees it keeps the "*" from being typed into the cell.
        Key = QChar();
        openAddress();
    }
    TDBGrid::KeyPress(Key);
}

void TClientDataSetGrid::KeyUp(int& Key, ShiftState Shift)
{
    const ShiftState ctrlAlt = ssCtrl | ssAlt;
    const ShiftState ctrlShift = ssCtrl | ssShift;
    // The shortcuts act on key release, and the base class still gets every key afterwards.
    if (Key == Qt::Key_C && Shift == ctrlAlt)
        CopyGridToClipBoard();
    else if (Key == Qt::Key_C && Shift == ctrlShift)
        CopyDataSetToClipBoard();
    else if (Key == Qt::Key_F && Shift == ctrlAlt)
        Preferencias();
    else if (Key == Qt::Key_M && Shift == ctrlAlt)
        popupMenuAtCursor();
    else if (Key == Qt::Key_B && Shift == ShiftState(ssCtrl))
        BuscarEnCampoSel();
    TDBGrid::KeyUp(Key, Shift);
}

void TClientDataSetGrid::MouseDown(Qt::MouseButton Button, ShiftState Shift, int X, int Y)
{
    TDBGrid::MouseDown(Button, Shift, X, Y);
    lastShiftState_ = Shift;
}

void TClientDataSetGrid::MouseUp(Qt::MouseButton Button, ShiftState Shift, int X, int Y)
{
    TDBGrid::MouseUp(Button, Shift, X, Y);
    // The corner cell (0,0) is the indicator column's title only when both titles and the
    // indicator are shown.
    if (Button == Qt::LeftButton && Options().testFlag(dgTitles) && Options().testFlag(dgIndicator) &&
        MouseCoord(X, Y) == GridCoord{0, 0})
        popupMenuAtCursor();
}

} // namespace kvo::grid
