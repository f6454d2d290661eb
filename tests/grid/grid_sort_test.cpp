// Title clicks, the "SortGrid" index, the indicators and the drawn marks.
#include "grid_fixture.h"

#include <QSignalSpy>

namespace kvo::grid::test {
namespace {

using GridSortTest = GridFixture;

// The indicator of the column that shows a field (0 when none).
int indicatorOf(const TClientDataSetGrid& g, int position)
{
    // Arrow has one entry per grid column, including the ColOffset leading columns, so a field's
    // entry sits past them. Its sign gives the direction and its size the key's position.
    // Positions beyond the array read as 0.
    const int at = g.ColOffset() + position;
    return at < g.Arrow().size() ? g.Arrow().at(at) : 0;
}

TEST_F(GridSortTest, PlainAndShiftClicksFollowTheKeyTable)
{
    // Positions in Columns, which indicatorOf shifts by ColOffset.
    const int nombre = columnOf(QStringLiteral("NOMBRE"));
    const int id = columnOf(QStringLiteral("ID"));
    const int ciudad = columnOf(QStringLiteral("CIUDAD"));

    // The first click defines the "SortGrid" index on NOMBRE, ascending and case-insensitive, and
    // makes it the current index.
    clickTitle(QStringLiteral("NOMBRE"));
    const data::IndexDef* def = ds.findIndexDef(QStringLiteral("SortGrid"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fields, QStringLiteral("NOMBRE"));
    EXPECT_TRUE(def->descFields.isEmpty());
    EXPECT_TRUE(def->options.testFlag(data::ixCaseInsensitive));
    EXPECT_EQ(ds.indexName(), QStringLiteral("SortGrid"));
    // Case-insensitive, and stable: the two "Ana" keep their natural order (ID 1 before ID 4).
    EXPECT_EQ(valuesInOrder(QStringLiteral("NOMBRE")),
              (QStringList{QStringLiteral("Ana"), QStringLiteral("Ana"), QStringLiteral("bea"),
                           QStringLiteral("carmen")}));
    // The two "Ana" records tie, and ID 1 stays ahead of ID 4.
    EXPECT_EQ(valuesInOrder(QStringLiteral("ID")).first(), QStringLiteral("1"));
    EXPECT_EQ(indicatorOf(*grid, nombre), 1);

    struct Step {
        QString field;
        bool shift;
        QString keys, desc;
        QList<std::pair<int, int>> indicators; // column position, entry
    };
    // Traced: clicking the sole key turns it descending (-1), and the next click turns it
    // ascending again. A plain click on another field replaces the key. A shift click appends a
    // key (2), the next shift click on it turns it descending (-2), and a third removes it. A
    // plain click on ID, already ascending, leaves ID as the only key, descending.
    const Step steps[] = {
        {QStringLiteral("NOMBRE"), false, QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE"), {{nombre, -1}}},
        {QStringLiteral("NOMBRE"), false, QStringLiteral("NOMBRE"), QString(), {{nombre, 1}}},
        {QStringLiteral("ID"), false, QStringLiteral("ID"), QString(), {{id, 1}, {nombre, 0}}},
        {QStringLiteral("NOMBRE"), false, QStringLiteral("NOMBRE"), QString(), {{nombre, 1}, {id, 0}}},
        {QStringLiteral("CIUDAD"),
         true,
         QStringLiteral("NOMBRE;CIUDAD"),
         QString(),
         {{nombre, 1}, {ciudad, 2}}},
        {QStringLiteral("CIUDAD"),
         true,
         QStringLiteral("NOMBRE;CIUDAD"),
         QStringLiteral("CIUDAD"),
         {{nombre, 1}, {ciudad, -2}}},
        {QStringLiteral("CIUDAD"), true, QStringLiteral("NOMBRE"), QString(), {{nombre, 1}, {ciudad, 0}}},
        {QStringLiteral("ID"), true, QStringLiteral("NOMBRE;ID"), QString(), {{nombre, 1}, {id, 2}}},
        // A plain click drops every other key.
        {QStringLiteral("ID"), false, QStringLiteral("ID"), QStringLiteral("ID"), {{id, -1}, {nombre, 0}}},
    };
    for (const Step& s : steps) {
        clickTitle(s.field, s.shift ? Qt::ShiftModifier : Qt::NoModifier);
        // LastShiftState keeps the modifier of the latest title click.
        EXPECT_EQ(grid->LastShiftState().testFlag(ssShift), s.shift);
        def = ds.findIndexDef(QStringLiteral("SortGrid"));
        ASSERT_TRUE(def);
        EXPECT_EQ(def->fields, s.keys) << s.field.toStdString();
        EXPECT_EQ(def->descFields, s.desc) << s.field.toStdString();
        for (const auto& [pos, entry] : s.indicators)
            EXPECT_EQ(indicatorOf(*grid, pos), entry) << s.field.toStdString() << " column " << pos;
    }
    // The final step leaves ID as the only, descending key: 4, 3, 2, 1.
    EXPECT_EQ(valuesInOrder(QStringLiteral("ID")), (QStringList{QStringLiteral("4"), QStringLiteral("3"),
                                                                QStringLiteral("2"), QStringLiteral("1")}));
    // Repeated clicks redefine the single "SortGrid" index instead of adding new ones; names are
    // compared ignoring case.
    int definitions = 0;
    for (const data::IndexDef& d : ds.indexDefs())
        definitions += d.name.compare(QStringLiteral("SortGrid"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(definitions, 1);
}

TEST_F(GridSortTest, LookupColumnsSortByTheirKeyAndCalculatedOnesDoNotSort)
{
    int titleClicks = 0;
    // Counts OnTitleClick calls, so the test can tell sorting apart from the event being raised.
    grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };

    // A click on DOBLE defines no index but still raises the event.
    clickTitle(QStringLiteral("DOBLE"));
    EXPECT_EQ(ds.findIndexDef(QStringLiteral("SortGrid")), nullptr);
    EXPECT_EQ(titleClicks, 1);

    // A lookup column sorts by its key field CIUDAD rather than by its shown value.
    clickTitle(QStringLiteral("L_CIUDAD"));
    const data::IndexDef* def = ds.findIndexDef(QStringLiteral("SortGrid"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fields, QStringLiteral("CIUDAD"));
    EXPECT_EQ(titleClicks, 2);
    // The indicator sits on the key field's own column, not on the lookup column.
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("CIUDAD"))), 1);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("L_CIUDAD"))), 0);
    // With CIUDAD as the key, "BCN" comes first.
    EXPECT_EQ(valuesInOrder(QStringLiteral("CIUDAD")).first(), QStringLiteral("BCN"));
}

TEST_F(GridSortTest, TitleSortOffOnlyRaisesTheEventAndOnShowsTheCurrentOrder)
{
    int titleClicks = 0;
    grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };
    // With title sorting off, a click only raises OnTitleClick.
    grid->setTitleSort(false);
    clickTitle(QStringLiteral("NOMBRE"));
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(ds.findIndexDef(QStringLiteral("SortGrid")), nullptr);

    // The field-list form of ordering is what an empty index name means.
    ds.setIndexFieldNames(QStringLiteral("CIUDAD;NOMBRE"));
    // Switching sorting on reads the current field list into the indicators: CIUDAD is key 1 and
    // NOMBRE key 2, both ascending.
    grid->setTitleSort(true);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("CIUDAD"))), 1);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("NOMBRE"))), 2);
    // Switching it off clears every entry.
    grid->setTitleSort(false);
    for (int entry : grid->Arrow())
        EXPECT_EQ(entry, 0);
}

TEST_F(GridSortTest, IndicatorsFromANamedIndexAndFromADescription)
{
    // ixDescending turns every key descending, so CIUDAD gets -1 and ID gets -2.
    ds.addIndex(QStringLiteral("PorCiudad"), QStringLiteral("CIUDAD;ID"), data::ixDescending);
    grid->SetIndexIndicators(QStringLiteral("PorCiudad"));
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("CIUDAD"))), -1); // ixDescending: every key
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("ID"))), -2);
    EXPECT_EQ(grid->Arrow().size(), grid->ColOffset() + grid->Columns().Count());

    struct Case {
        QString description;
        int ciudad, id, nombre;
    };
    // "_Fields:" gives the keys in order, "DescFields:" marks the descending ones, and
    // "[ixDescending]" in Options marks them all. Each tuple expects CIUDAD, ID and NOMBRE in that
    // order.
    const Case cases[] = {
        {QStringLiteral("Name:X|_Fields:CIUDAD;ID|DescFields:ID|Options:"), 1, -2, 0},
        {QStringLiteral("_Fields:||NOMBRE;CIUDAD|Options:[ixDescending]"), -2, 0, -1},
        {QStringLiteral("_Fields:ID"), 0, 1, 0},
        // A descending list naming "IDX" does not make "ID" descending.
        {QStringLiteral("_Fields:ID|DescFields:IDX"), 0, 1, 0},
        {QStringLiteral("Fields:ID|DescFields:ID"), 0, 0, 0}, // no "_Fields:": only cleared
    };
    for (const Case& c : cases) {
        // Resetting to PorCiudad before each case shows through the expected zeros that
        // CargarArrow clears earlier entries.
        grid->SetIndexIndicators(QStringLiteral("PorCiudad"));
        grid->CargarArrow(c.description);
        EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("CIUDAD"))), c.ciudad)
            << c.description.toStdString();
        EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("ID"))), c.id) << c.description.toStdString();
        EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("NOMBRE"))), c.nombre)
            << c.description.toStdString();
    }

    // An unknown key field is the dataset's error; the indicators set before it stay.
    EXPECT_THROW(grid->CargarArrow(QStringLiteral("_Fields:ID;NOEXISTE;NOMBRE")), data::DatabaseError);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("ID"))), 1);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("NOMBRE"))), 0);

    // A key field without a column gets no indicator, and a grid without data none at all.
    grid->Columns()[columnOf(QStringLiteral("CIUDAD"))]->setFieldName(QStringLiteral("WEB"));
    grid->SetIndexIndicators(QStringLiteral("PorCiudad"));
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("ID"))), -2);
    // A grid without a data source takes both calls and leaves every entry 0.
    TClientDataSetGrid unbound;
    unbound.SetIndexIndicators(QString());
    unbound.CargarArrow(QStringLiteral("_Fields:ID"));
    for (int entry : unbound.Arrow())
        EXPECT_EQ(entry, 0);
}

TEST_F(GridSortTest, AFailedRebuildRestoresThePreviousSortAndReportsTheError)
{
    // A lookup keyed on another lookup names a key the dataset cannot sort by: activating the new
    // index fails after it has been defined.
    data::Dataset names;
    names.addField(QStringLiteral("CIUDAD_NOMBRE"), data::ftString, 30);
    names.addField(QStringLiteral("PAIS"), data::ftString, 30);
    names.open();
    names.appendRecord({QStringLiteral("Madrid"), QStringLiteral("España")});
    data::Dataset people;
    people.addField(QStringLiteral("ID"), data::ftInteger);
    people.addField(QStringLiteral("NOMBRE"), data::ftString, 20);
    people.addField(QStringLiteral("CIUDAD"), data::ftString, 3);
    // The cities dataset comes from the fixture; L_PAIS is keyed on the lookup L_CIUDAD.
    people.addLookupField(QStringLiteral("L_CIUDAD"), 30, &cities, QStringLiteral("CIUDAD"),
                          QStringLiteral("COD"), QStringLiteral("CIUDAD_NOMBRE"));
    people.addLookupField(QStringLiteral("L_PAIS"), 30, &names, QStringLiteral("L_CIUDAD"),
                          QStringLiteral("CIUDAD_NOMBRE"), QStringLiteral("PAIS"));
    people.open();
    people.appendRecord({2, QStringLiteral("bea"), QStringLiteral("MAD")});
    people.appendRecord({1, QStringLiteral("Ana"), QStringLiteral("BCN")});
    people.appendRecord({3, QStringLiteral("Ana"), QStringLiteral("SEV")});
    src.setDataSet(&people);
    // Five columns: ID, NOMBRE, CIUDAD and the two lookups.
    ASSERT_EQ(grid->Columns().Count(), 5);

    int titleClicks = 0;
    grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };
    // NOMBRE, then a shift click appending ID ascending, then another turning it descending. The
    // result is NOMBRE;ID with ID descending: Ana 3, Ana 1, bea 2.
    clickTitle(QStringLiteral("NOMBRE"));
    clickTitle(QStringLiteral("ID"), Qt::ShiftModifier);
    clickTitle(QStringLiteral("ID"), Qt::ShiftModifier);
    ASSERT_EQ(titleClicks, 3);
    ASSERT_TRUE(desktop.messages.empty());
    auto ids = [&] {
        QStringList v;
        for (int r = 0; r < people.recordCount(); ++r)
            v << people.fieldByName(QStringLiteral("ID"))->asStringAt(r);
        return v;
    };
    const QStringList before = ids();
    EXPECT_EQ(before, (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));

    // A shift click on L_PAIS would append L_CIUDAD as a key. Activation fails, the message names
    // L_CIUDAD, and the previous definition, order and indicators come back.
    clickTitle(QStringLiteral("L_PAIS"), Qt::ShiftModifier);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front().kind, ui::MessageKind::Error);
    EXPECT_EQ(desktop.messages.front().text, QStringLiteral("No se puede ordenar por el campo \"L_CIUDAD\""));
    EXPECT_EQ(titleClicks, 3); // the title-click event does not run after a failed sort
    const data::IndexDef* def = people.findIndexDef(QStringLiteral("SortGrid"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fields, QStringLiteral("NOMBRE;ID"));
    EXPECT_EQ(def->descFields, QStringLiteral("ID"));
    EXPECT_EQ(people.indexName(), QStringLiteral("SortGrid"));
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("NOMBRE"))), 1);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("ID"))), -2);
    EXPECT_EQ(indicatorOf(*grid, columnOf(QStringLiteral("L_CIUDAD"))), 0);

    // With no earlier sort there is nothing to restore: the indicators are cleared.
    people.deleteIndex(QStringLiteral("SortGrid"));
    grid->SetIndexIndicators(QString());
    desktop.clear();
    clickTitle(QStringLiteral("L_PAIS"));
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(people.findIndexDef(QStringLiteral("SortGrid")), nullptr);
    for (int entry : grid->Arrow())
        EXPECT_EQ(entry, 0);
    // Rebinds to the fixture's dataset before the local people dataset goes out of scope.
    src.setDataSet(&ds);
}

// ---- what is drawn ----

// Whether a pixel of (about) this colour lies within `radius` of p.
bool colourNear(const QImage& img, QPoint p, const QColor& c, int radius = 1)
{
    // Scans the square of side 2·radius+1 around p, skipping points outside the image. A match
    // needs each channel within 23 of c; radius 0 checks p alone.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (!img.rect().contains(q))
                continue;
            const QColor got = img.pixelColor(q);
            if (std::abs(got.red() - c.red()) < 24 && std::abs(got.green() - c.green()) < 24 &&
                std::abs(got.blue() - c.blue()) < 24)
                return true;
        }
    return false;
}

TEST_F(GridSortTest, CornerShowsTheMenuMarkAndTheDiscWhileASortPreferenceIsSet)
{
    // With the indicator column present, cell (0, 0) is the corner above it.
    const QRect corner = grid->CellRect(0, 0);
    ASSERT_FALSE(corner.isEmpty());
    const auto tri = cornerTriangle(corner);
    // The centroid of a triangle always lies inside it.
    const QPoint inside((tri[0].x() + tri[1].x() + tri[2].x()) / 3,
                        (tri[0].y() + tri[1].y() + tri[2].y()) / 3);
    const QPoint discOnly(corner.center().x(), corner.top() + 2); // above the triangle, inside the disc
    QImage img = shot();
    // Set KVO_GRID_SHOT to keep the corner image for inspection.
    if (qEnvironmentVariableIsSet("KVO_GRID_SHOT"))
        img.save(QStringLiteral("/tmp/grid_corner.png"));
    EXPECT_TRUE(colourNear(img, inside, QColor(0, 0, 255), 0));
    EXPECT_FALSE(colourNear(img, discOnly, skyBlue(), 0));

    // A sort preference of 1 adds the disc behind the mark.
    grid->setSavePrefOrder(1);
    img = shot();
    EXPECT_TRUE(colourNear(img, inside, QColor(0, 0, 255), 0));
    EXPECT_TRUE(colourNear(img, discOnly, skyBlue(), 0));

    // Without the indicator column there is no corner cell and no mark.
    grid->setOptions(grid->Options() & ~GridOptions(dgIndicator));
    img = shot();
    // Radius 2 makes sure no mark is drawn anywhere near where it used to be.
    EXPECT_FALSE(colourNear(img, inside, QColor(0, 0, 255), 2));
}

TEST_F(GridSortTest, ArrowsAreDrawnWithTheirColoursAndTheKeyNumber)
{
    const QColor shade(255, 0, 0);
    const QColor highlight(0, 160, 0);
    grid->setArrowShade(shade);
    grid->setArrowHighlight(highlight);
    clickTitle(QStringLiteral("NOMBRE"));
    // CellRect takes grid columns, so the field's position is shifted by ColOffset.
    const int col = grid->ColOffset() + columnOf(QStringLiteral("NOMBRE"));

    auto check = [&](bool descending) {
        const QImage img = shot();
        const QRect cell = grid->CellRect(col, 0);
        const ArrowGeometry g = arrowGeometry(cell, descending);
        // The shade edge runs from start to apex, and the highlight covers the base and the other
        // side.
        const QPoint shadeMid = (g.start + g.apex) / 2;
        const QPoint baseMid = (g.start + g.baseEnd) / 2;
        const QPoint sideMid = (g.apex + g.baseEnd) / 2;
        EXPECT_TRUE(colourNear(img, shadeMid, shade)) << (descending ? "down" : "up");
        EXPECT_TRUE(colourNear(img, baseMid, highlight)) << (descending ? "down" : "up");
        EXPECT_TRUE(colourNear(img, sideMid, highlight)) << (descending ? "down" : "up");
        // A descending arrow's base sits 4 px below the cell's top, an ascending one's 4 px above
        // its bottom.
        EXPECT_EQ(baseMid.y(), descending ? cell.top() + 4 : cell.top() + cell.height() - 4);
        // The key number, in blue, right of the arrow's left edge.
        bool blue = false;
        // Searches an 8-by-5 box at the number's origin for an exact blue pixel.
        for (int y = g.number.y(); y < g.number.y() + 8 && !blue; ++y)
            for (int x = g.number.x(); x < g.number.x() + 5 && !blue; ++x)
                blue = colourNear(img, QPoint(x, y), QColor(0, 0, 255), 0);
        EXPECT_TRUE(blue) << (descending ? "down" : "up");
    };
    check(false);
    // A second click on the only key makes it descending.
    clickTitle(QStringLiteral("NOMBRE"));
    check(true);
}

TEST_F(GridSortTest, ANarrowTitleIsWidenedWhenItsIndicatorIsDrawn)
{
    TColumn* c = grid->Columns()[columnOf(QStringLiteral("NOMBRE"))];
    // 14 px cannot hold the caption plus its indicator.
    c->setWidth(14);
    clickTitle(QStringLiteral("NOMBRE"));
    shot();
    // Lets the header take up the widened section before sizes are read.
    QApplication::processEvents();
    // The expected width is the caption's advance in the title font plus 16 px.
    const int needed = QFontMetrics(c->Title().Font()).horizontalAdvance(c->Title().Caption()) + 16;
    EXPECT_EQ(c->Width(), needed);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(columnOf(QStringLiteral("NOMBRE"))), needed);
}

} // namespace
} // namespace kvo::grid::test
