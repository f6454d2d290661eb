// Index definitions, ordering (stable, case-insensitive, descending) and bookmarks across it all.
#include "dataset_builders.h"

#include "platform/data/dataset.h"

#include <gtest/gtest.h>

using namespace kvo::data;
using kvo::test::columnValues;
using kvo::test::makeDataset;
using kvo::test::makePeople;

namespace {

// `head` goes before every text: the orders do not change when all texts start alike. `heads` gives
// the head of each record instead (records past its end take the last one).
std::unique_ptr<Dataset> makeNames(const QString& head = {}, const QStringList& heads = {})
{
    const auto text = [&](int record, const char* rest) {
        const QString h = heads.isEmpty() ? head : heads.value(record - 1, heads.last());
        return QVariant(h + QString::fromUtf8(rest));
    };
    // Natural order numbers the records so that ties can be seen to keep it.
    return makeDataset({{"N", ftInteger}, {"T", ftString, 40}, {"G", ftInteger}}, {{1, text(1, "b"), 1},
                                                                                   {2, text(2, "B"), 2},
                                                                                   {3, text(3, "a"), 2},
                                                                                   {4, QVariant(), 1},
                                                                                   {5, text(5, "A"), 1},
                                                                                   {6, text(6, "b"), 2},
                                                                                   {7, text(7, "á"), 1},
                                                                                   {8, text(8, "ñ"), 1},
                                                                                   {9, text(9, "o"), 1},
                                                                                   {10, text(10, "n"), 1}});
}

} // namespace

TEST(Indexes, OrderingsAreStable)
{
    struct Case {
        const char* fields;
        IndexOptions options;
        const char* desc;
        const char* order;
    };
    const Case cases[] = {
        // Case-insensitive: ties keep the natural order; nulls first; an accent sorts after its plain
        // letter; ñ after n.
        {"T", ixCaseInsensitive, "", "4,3,5,7,1,2,6,10,8,9"},
        // Case-sensitive: lower case before upper case.
        {"T", {}, "", "4,3,5,7,1,6,2,10,8,9"},
        {"T", ixCaseInsensitive | ixDescending, "", "9,8,10,1,2,6,7,3,5,4"},
        {"G;T", ixCaseInsensitive, "G", "3,2,6,4,5,7,1,10,8,9"},
        {"G", {}, "", "1,4,5,7,8,9,10,2,3,6"},
        {"", {}, "", "1,2,3,4,5,6,7,8,9,10"}, // no keys: natural order
    };
    // Texts that all start alike (codes, references) sort by what follows, whatever the head: short, longer
    // than the eight bytes compared first, or with letters that fold (accents, case, ñ).
    for (const QString& head : {QString(), QStringLiteral("x"), QStringLiteral("REF-2026-0000000-"),
                                QString::fromUtf8("Ñandú Çedilla-")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((QString::fromLatin1(c.fields) + u' ' + head).toStdString());
            auto ds = makeNames(head);
            ds->addIndex("IX", QString::fromLatin1(c.fields), c.options, QString::fromLatin1(c.desc));
            ds->setIndexName("IX");
            EXPECT_EQ(columnValues(*ds, "N").join(','), QString::fromLatin1(c.order));
        }
    }
    // Heads alike but for case: the texts still sort by their letters first, and case only parts texts
    // of the same letters.
    const QStringList heads = {"CODIGO-", "codigo-", "Codigo-", "CODIGO-"};
    auto ds = makeNames({}, heads);
    ds->addIndex("CI", "T", ixCaseInsensitive);
    ds->setIndexName("CI");
    EXPECT_EQ(columnValues(*ds, "N").join(','), QStringLiteral("4,3,5,7,1,2,6,10,8,9"));
    ds->addIndex("CS", "T", {});
    ds->setIndexName("CS");
    // "Codigo-a" (3) before "CODIGO-A" (5), "codigo-B" (2) before "CODIGO-b" (1 and 6).
    EXPECT_EQ(columnValues(*ds, "N").join(','), QStringLiteral("4,3,5,7,2,1,6,10,8,9"));
}

TEST(Indexes, DefinitionsAndTheFieldListForm)
{
    auto ds = makePeople();
    ds->addIndex("SortGrid", "CIUDAD;NOMBRE", ixCaseInsensitive, "NOMBRE");
    ASSERT_NE(ds->findIndexDef("sortgrid"), nullptr);
    EXPECT_EQ(ds->findIndexDef("SortGrid")->descFields, "NOMBRE");
    try {
        ds->addIndex("SORTGRID", "ID");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "Ya existe un índice llamado \"SORTGRID\"");
    }
    ds->setIndexName("SortGrid");
    EXPECT_EQ(ds->currentIndexFields(), "CIUDAD;NOMBRE");
    EXPECT_EQ(ds->currentDescFields(), "NOMBRE");
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "5,4,3,1,6,2");

    ds->deleteIndex("SortGrid"); // the active one: natural order again
    EXPECT_EQ(ds->indexName(), "");
    EXPECT_TRUE(ds->indexDefs().isEmpty());
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "1,2,3,4,5,6");

    ds->setIndexFieldNames("IMPORTE;ID");
    EXPECT_EQ(ds->currentIndexFields(), "IMPORTE;ID");
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "3,2,6,5,1,4");

    ds->addIndex("D", "IMPORTE", ixDescending);
    ds->setIndexName("D");
    EXPECT_EQ(ds->indexFieldNames(), "");
    EXPECT_EQ(ds->currentDescFields(), "IMPORTE");
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "4,1,5,2,6,3");
}

TEST(Indexes, BadDefinitionsFailWhenActivatedAndChangeNothing)
{
    auto ds = makePeople();
    ds->setIndexFieldNames("NOMBRE");
    ds->addIndex("MAL", "NOMBRE;EDAD");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { ds->setIndexName("MAL"); }, "Campo \"EDAD\" no encontrado"},
        {[&] { ds->setIndexName("NINGUNO"); }, "No existe el índice \"NINGUNO\""},
        {[&] { ds->setIndexFieldNames("ID;X"); }, "Campo \"X\" no encontrado"},
        {[&] { ds->deleteIndex("NINGUNO"); }, "No existe el índice \"NINGUNO\""},
    };
    for (const auto& [action, message] : cases) {
        SCOPED_TRACE(message);
        try {
            action();
            ADD_FAILURE();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
        EXPECT_EQ(ds->indexFieldNames(), "NOMBRE");
        EXPECT_EQ(columnValues(*ds, "ID").join(','), "4,1,5,2,6,3");
    }
}

TEST(Indexes, PostedRecordsTakeTheirPlaceInTheOrder)
{
    auto ds = makePeople();
    ds->setIndexFieldNames("ID");
    ds->appendRecord({0, "Primero"});
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ds->fieldByName("NOMBRE")->asString(), "Primero");
    ds->setRecNo(2);
    ds->edit();
    ds->fieldByName("ID")->setAsInteger(10);
    ds->post();
    EXPECT_EQ(ds->recNo(), 7); // the cursor follows the record
    EXPECT_EQ(columnValues(*ds, "ID").join(','), "0,2,3,4,5,6,10");
    ds->setRecNo(3);
    ds->edit();
    ds->fieldByName("ID")->setAsInteger(2); // ties with record 2: natural order decides
    ds->post();
    EXPECT_EQ(columnValues(*ds, "NOMBRE").join(','),
              QString::fromUtf8("Primero,luis,Óscar,ana,Bea,O'Neil,Ana"));
}

TEST(Bookmarks, SurviveSortingAndFilteringAndFailClearlyWhenGone)
{
    auto ds = makePeople();
    ds->setRecNo(4); // ana, Bilbao
    const Bookmark ana = ds->bookmark();
    ds->setRecNo(2);
    const Bookmark luis = ds->bookmark();
    EXPECT_LT(ds->compareBookmarks(luis, ana), 0);

    ds->addIndex("N", "NOMBRE", ixCaseInsensitive | ixDescending);
    ds->setIndexName("N");
    ds->gotoBookmark(ana);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 4);
    EXPECT_LT(ds->compareBookmarks(luis, ana), 0); // luis sorts before ana descending

    ds->setFilter("CIUDAD = 'Sevilla'");
    ds->setFiltered(true);
    EXPECT_FALSE(ds->bookmarkValid(ana));
    try {
        ds->gotoBookmark(ana);
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("El registro marcado no está visible con el filtro actual"));
    }
    ds->gotoBookmark(luis);
    ds->deleteRecord();
    ds->setFiltered(false);
    EXPECT_TRUE(ds->bookmarkValid(ana));
    EXPECT_FALSE(ds->bookmarkValid(luis));
    try {
        ds->gotoBookmark(luis);
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "El registro marcado ya no existe");
    }
    EXPECT_FALSE(ds->bookmarkValid(Bookmark()));
    auto other = makePeople();
    EXPECT_FALSE(other->bookmarkValid(ana)); // bookmarks belong to their dataset
}

TEST(Bookmarks, GuardReturnsToTheRecord)
{
    auto ds = makePeople();
    ds->setRecNo(3);
    {
        BookmarkGuard back(*ds);
        ds->last();
    }
    EXPECT_EQ(ds->recNo(), 3);
}
