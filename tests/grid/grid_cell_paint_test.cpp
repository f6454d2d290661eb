// A plain text cell drawn directly looks exactly as the style draws it.
#include "grid/cell_text_painting.h"
#include "grid_fixture.h"

#include <QPainter>
#include <QStyleFactory>

namespace kvo::grid::test {
namespace {

// One cell drawn by the style's item drawing and once directly, each on its own white image.
struct CellShots {
    // Both images start as the same white image. drewDirectly keeps the direct painter's answer,
    // which is false when it declines a cell.
    QImage style, direct;
    bool drewDirectly = false;
};

CellShots drawBothWays(const QStyle& style, const QStyleOptionViewItem& cell)
{
    CellShots shots;
    // The image is 8 pixels larger than the cell, and the cases put the cell at (4, 4), so any
    // drawing outside the cell shows up in the comparison.
    const QSize size = cell.rect.size() + QSize(8, 8);
    shots.style = QImage(size, QImage::Format_RGB32);
    shots.style.fill(Qt::white);
    // Copied before any painting, so the two images differ only by what each way draws.
    shots.direct = shots.style;
    {
        // Scoped so this painter finishes before the direct painting starts.
        QPainter p(&shots.style);
        style.drawControl(QStyle::CE_ItemViewItem, &cell, &p, nullptr);
    }
    QPainter p(&shots.direct);
    shots.drewDirectly = paintPlainTextCell(p, cell, style);
    return shots;
}

TEST(CellTextPainting, DrawsPlainCellsAsTheStyleDoes)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    const QString longText = QStringLiteral("Un texto bastante más largo que su celda, con acentos: ñandú");
    struct Case {
        QString text;
        int width;
        Qt::Alignment alignment;
        QStyle::State state;
        bool decorationSelected;
    };
    const QStyle::State normal = QStyle::State_Enabled | QStyle::State_Active;
    // The cases cover each alignment, an odd width for centring, text too long to fit, and a
    // 3-pixel cell. They also cover selected, inactive and disabled states, selection without
    // decoration, and an empty text.
    const Case cases[] = {
        {QStringLiteral("1.0876"), 80, Qt::AlignLeft, normal, true},
        {QStringLiteral("1.0876"), 80, Qt::AlignRight, normal, true},
        {QStringLiteral("1.0876"), 81, Qt::AlignHCenter, normal, true},
        {QStringLiteral("1.0876"), 80, Qt::AlignRight, normal | QStyle::State_Selected, true},
        {QStringLiteral("USD"), 80, Qt::AlignLeft, QStyle::State_Enabled | QStyle::State_Selected, true},
        {QStringLiteral("USD"), 80, Qt::AlignLeft, QStyle::State_None, true},
        {longText, 90, Qt::AlignLeft, normal, true},
        {longText, 90, Qt::AlignRight, normal | QStyle::State_Selected, true},
        {longText, 3, Qt::AlignLeft, normal, true},
        {QStringLiteral("  espacios  "), 100, Qt::AlignRight, normal, true},
        {QStringLiteral("1.0876"), 81, Qt::AlignHCenter, normal, false},
        {QStringLiteral("1.0876"), 80, Qt::AlignRight, normal | QStyle::State_Selected, false},
        {longText, 90, Qt::AlignHCenter, normal, false},
        {QString(), 60, Qt::AlignLeft, normal | QStyle::State_Selected, true},
    };
    for (const Case& c : cases) {
        QStyleOptionViewItem cell;
        cell.rect = QRect(4, 4, c.width, 19);
        cell.state = c.state;
        cell.text = c.text;
        // Only non-empty text gets the display feature, so the empty case draws a cell with no
        // text at all.
        if (!c.text.isEmpty())
            cell.features = QStyleOptionViewItem::HasDisplay;
        cell.displayAlignment = c.alignment | Qt::AlignVCenter;
        cell.showDecorationSelected = c.decorationSelected;
        // The background and text colours differ from the defaults, so a wrong fill or pen colour
        // changes pixels.
        cell.backgroundBrush = QBrush(QColor(250, 240, 200));
        cell.palette.setColor(QPalette::Text, QColor(20, 60, 140));
        const CellShots shots = drawBothWays(*fusion, cell);
        SCOPED_TRACE(QStringLiteral("%1 in %2 px").arg(c.text).arg(c.width).toStdString());
        EXPECT_TRUE(shots.drewDirectly);
        // Pixel-exact equality, not a tolerance.
        EXPECT_EQ(shots.direct, shots.style);
    }
}

TEST(CellTextPainting, LeavesToTheStyleWhatItDoesNotReproduce)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(fusion && windows);
    QStyleOptionViewItem plain;
    plain.rect = QRect(0, 0, 80, 19);
    plain.state = QStyle::State_Enabled;
    plain.text = QStringLiteral("texto");
    plain.features = QStyleOptionViewItem::HasDisplay;
    QImage image(100, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter p(&image);
    // True only when the direct painter returns false and has left the image untouched. The cell
    // is taken by value, so each variant is its own copy.
    const auto refused = [&](const QStyle& style, QStyleOptionViewItem cell) {
        return !paintPlainTextCell(p, cell, style) && image == blank;
    };
    // Each refused case changes one property of the plain cell. Passing the Windows style, word
    // wrap, a check box, a line separator, right-to-left text or focus each makes the direct
    // painter decline.
    EXPECT_TRUE(refused(*windows, plain));
    QStyleOptionViewItem cell = plain;
    cell.features |= QStyleOptionViewItem::WrapText;
    EXPECT_TRUE(refused(*fusion, cell));
    cell = plain;
    cell.features |= QStyleOptionViewItem::HasCheckIndicator;
    EXPECT_TRUE(refused(*fusion, cell));
    cell = plain;
    cell.text = QStringLiteral("dos") + QChar::LineSeparator + QStringLiteral("líneas");
    EXPECT_TRUE(refused(*fusion, cell));
    cell = plain;
    cell.direction = Qt::RightToLeft;
    EXPECT_TRUE(refused(*fusion, cell));
    cell = plain;
    cell.state |= QStyle::State_HasFocus;
    EXPECT_TRUE(refused(*fusion, cell));
    // setPlainTextCellsDirect is a global switch, and turned off it declines every cell. Turning
    // it back on keeps later tests unaffected. The final check shows the plain cell itself is
    // accepted with Fusion.
    setPlainTextCellsDirect(false);
    EXPECT_TRUE(refused(*fusion, plain));
    setPlainTextCellsDirect(true);
    EXPECT_TRUE(paintPlainTextCell(p, plain, *fusion));
}

// A whole grid: left, right and centred columns, a column too narrow for its texts, a selected row
// and the focused cell, grabbed with the cells drawn by the style and directly.
TEST_F(GridFixture, CellsDrawnDirectlyLookAsTheStyleDrawsThem)
{
    // The direct painter only matches Fusion, so the comparison assumes the fixture's grid uses
    // it.
    ASSERT_STREQ(grid->style()->metaObject()->className(), "QFusionStyle");
    grid->Columns()[columnOf(QStringLiteral("ID"))]->setAlignment(Qt::AlignRight);
    grid->Columns()[columnOf(QStringLiteral("CIUDAD"))]->setAlignment(Qt::AlignHCenter);
    grid->Columns()[columnOf(QStringLiteral("EMAIL"))]->setWidth(45);
    grid->setOptions(grid->Options() | dgMultiSelect);
    grid->SelectedRows().Add(ds.bookmarkAt(2));
    grid->setFocus();
    ds.first();
    ds.next();
    // Grabs the viewport with direct drawing off and then on. update() makes the viewport repaint
    // before each shot. The switch is left on afterwards.
    const auto bothWays = [this] {
        setPlainTextCellsDirect(false);
        grid->viewport()->update();
        const QImage styled = shot();
        setPlainTextCellsDirect(true);
        grid->viewport()->update();
        const QImage direct = shot();
        EXPECT_EQ(direct, styled);
    };
    bothWays();
    // The second pass draws the current cell without focus, so both the focused and unfocused
    // drawing are compared.
    grid->clearFocus();
    bothWays();
}

} // namespace
} // namespace kvo::grid::test
