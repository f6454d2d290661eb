// The compact tree behind tvDatos, checked by Qt's own model tester and against its building order.
#include "app/retrieval/tree_model.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>

using kvo::retrieval::TreeData;
using kvo::retrieval::TreeModel;

TEST(TreeModel, ConsistentForQtViewsThroughResets)
{
    TreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "top");
    const auto a = tree.addNode(top, "a");
    const auto b = tree.addNode(top, "b");
    tree.addNode(a, "a1");
    tree.addNode(b, "b1"); // children of different parents interleave in building order
    tree.addNode(a, "a2");
    tree.addNode(TreeData::NoParent, "second top");
    tree.finish();
    EXPECT_EQ(tree.maxDepth(), 2);
    model.setTree(std::move(tree));

    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex topIndex = model.index(0, 0);
    const QModelIndex aIndex = model.index(0, 0, topIndex);
    EXPECT_EQ(model.text(aIndex), QStringLiteral("a"));
    EXPECT_EQ(model.rowCount(aIndex), 2);
    EXPECT_EQ(model.text(model.index(1, 0, aIndex)), QStringLiteral("a2"));
    EXPECT_EQ(model.parent(model.index(1, 0, aIndex)), aIndex);
    EXPECT_EQ(model.text(model.index(0, 0, model.index(1, 0, topIndex))), QStringLiteral("b1"));
    EXPECT_TRUE(model.flags(model.index(1, 0, aIndex)).testFlag(Qt::ItemNeverHasChildren));
    EXPECT_FALSE(model.flags(aIndex).testFlag(Qt::ItemNeverHasChildren));
    EXPECT_FALSE(model.index(2, 0, aIndex).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_EQ(model.text(model.index(1, 0)), QStringLiteral("second top"));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// Nodes under any earlier node, texts empty or not, top-level nodes late too, some of them currency
// nodes: each node keeps its own parent, row, children, text and code, as a plain record of the
// building says. Built as it grows and, large enough to span several stretches of room, into room
// reserved after its first node (as the conversion builds).
TEST(TreeModel, KeepsAnyBuildingOrder)
{
    struct Built {
        TreeData::Node parent;
        std::string text;
        std::size_t code;
        std::vector<TreeData::Node> children;
    };
    for (const int count : {3000, 400000}) {
        SCOPED_TRACE(count);
        const bool reserved = count > 3000;
        std::vector<Built> expected;
        std::vector<TreeData::Node> topLevel;
        TreeData tree;
        std::uint32_t seed = 12345;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<TreeData::Node>(expected.size());
            const bool top = n == 0 || next() % 50 == 0;
            // Mostly a recent node, so that the tree grows deep as well as wide.
            const TreeData::Node parent =
                top ? TreeData::NoParent
                    : n - 1 - static_cast<TreeData::Node>(next() % std::min<std::uint32_t>(n, 8));
            std::string text = next() % 4 == 0 ? std::string() : "n" + std::to_string(n);
            const std::size_t code = text.size() > 3 && next() % 3 == 0 ? 3 : 0;
            ASSERT_EQ(tree.addNode(parent, text, code), n);
            if (reserved && i == 0)
                tree.reserve(static_cast<std::size_t>(count), static_cast<std::size_t>(count) * 8);
            (top ? topLevel : expected[static_cast<std::size_t>(parent)].children).push_back(n);
            expected.push_back({parent, std::move(text), code, {}});
        }
        tree.finish();
        tree.finish(); // a second time changes nothing
        EXPECT_THROW(tree.addNode(TreeData::NoParent, "late"), std::logic_error);
        EXPECT_THROW(tree.addNode(0, "late"), std::logic_error);

        int deepest = 0;
        std::vector<int> depth(expected.size(), 0);
        ASSERT_EQ(tree.topLevelCount(), static_cast<int>(topLevel.size()));
        for (std::size_t r = 0; r < topLevel.size(); ++r) {
            ASSERT_EQ(tree.topLevel(static_cast<int>(r)), topLevel[r]);
            ASSERT_EQ(tree.row(topLevel[r]), static_cast<int>(r));
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto n = static_cast<TreeData::Node>(i);
            const Built& e = expected[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(tree.parent(n), e.parent);
            ASSERT_EQ(tree.text(n), e.text);
            ASSERT_EQ(tree.currencyCode(n), std::string_view(e.text).substr(0, e.code));
            ASSERT_EQ(tree.childCount(n), static_cast<int>(e.children.size()));
            for (std::size_t r = 0; r < e.children.size(); ++r) {
                ASSERT_EQ(tree.child(n, static_cast<int>(r)), e.children[r]);
                ASSERT_EQ(tree.row(e.children[r]), static_cast<int>(r));
            }
            if (e.parent != TreeData::NoParent)
                depth[i] = depth[static_cast<std::size_t>(e.parent)] + 1;
            deepest = std::max(deepest, depth[i]);
        }
        EXPECT_GT(deepest, 20);
        EXPECT_EQ(tree.maxDepth(), deepest);
        // The walk over the nodes with children meets each of them in order, and no other.
        std::vector<TreeData::Node> parents, walked;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (!expected[i].children.empty())
                parents.push_back(static_cast<TreeData::Node>(i));
        const auto count = static_cast<TreeData::Node>(tree.size());
        for (TreeData::Node n = tree.nextParent(0); n < count; n = tree.nextParent(n + 1))
            walked.push_back(n);
        EXPECT_EQ(walked, parents);
        EXPECT_EQ(tree.parentCount(), parents.size());
    }
}

TEST(TreeModel, CurrencyNodesHaveAHint)
{
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "Cambio 1 Euro");
    const auto day = tree.addNode(top, "2013-07-19");
    tree.setCurrencyCodeLength(tree.addNode(day, "USD = 1,3129"), 3);
    tree.setCurrencyCodeLength(tree.addNode(day, "XYZ = 2"), 3);
    tree.finish();
    TreeModel model;
    model.setTree(std::move(tree));
    const QModelIndex dayIndex = model.index(0, 0, model.index(0, 0));
    auto hint = [&](int row) { return model.index(row, 0, dayIndex).data(Qt::ToolTipRole); };

    // Without names the hint is the code alone; a date has none.
    EXPECT_EQ(hint(0).toString(), QStringLiteral("USD"));
    EXPECT_FALSE(dayIndex.data(Qt::ToolTipRole).isValid());
    model.setCurrencyHint([](const QString& code) {
        return code == QLatin1String("USD") ? QStringLiteral("USD — Dólar") : code;
    });
    EXPECT_EQ(hint(0).toString(), QStringLiteral("USD — Dólar"));
    EXPECT_EQ(hint(1).toString(), QStringLiteral("XYZ"));
}

namespace {

// A view as the window shows the tree: narrow, so long texts need the horizontal scroll bar.
struct FittedView {
    TreeModel model;
    QTreeView view;
    FittedView()
    {
        kvo::retrieval::setupTreeView(view, model);
        view.resize(160, 200);
        view.show();
    }
    // The room the view gives a node's text, against the room the text needs.
    int room(const QModelIndex& index) { return view.visualRect(index).width(); }
    int needs(const QModelIndex& index) { return view.sizeHintForIndex(index).width(); }
};

} // namespace

TEST(TreeColumn, TakesTheWidthOfTheWidestShownText)
{
    FittedView f;
    TreeData tree;
    const auto top = tree.addNode(TreeData::NoParent, "top");
    const auto day = tree.addNode(top, "1999-01-04");
    // By characters "iiii..." is the longest; by pixels the last one is the widest and must not be cut,
    // although many rows lie between it and the rows in view.
    tree.addNode(day, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii");
    const int fillers = 1500;
    for (int i = 0; i < fillers; ++i)
        tree.addNode(day, "USD = 1,1789");
    tree.addNode(day, "TRL = 994159,3 WWWWWWWWWWWWW");
    tree.addNode(top, "2026-12-11");
    tree.finish();
    f.model.setTree(std::move(tree));
    const QModelIndex topIndex = f.model.index(0, 0);
    const QModelIndex dayIndex = f.model.index(0, 0, topIndex);
    const QModelIndex wide = f.model.index(fillers + 1, 0, dayIndex);
    QScrollBar* bar = f.view.horizontalScrollBar();

    // Collapsed, only the top node is shown and it fits without scrolling.
    const int collapsed = f.view.columnWidth(0);
    EXPECT_GE(f.room(topIndex), f.needs(topIndex));
    EXPECT_LT(collapsed, f.view.viewport()->width());

    // Opened by the user, the column follows once events run.
    f.view.expand(topIndex);
    QCoreApplication::processEvents();
    EXPECT_GE(f.room(dayIndex), f.needs(dayIndex));
    EXPECT_LT(f.view.columnWidth(0), f.needs(wide));

    // Everything shown: the widest text fits its column, which scrolls sideways in the narrow view.
    kvo::retrieval::expandWholeTree(f.view, f.model);
    for (const int row : {0, 1, fillers + 1}) {
        const QModelIndex leaf = f.model.index(row, 0, dayIndex);
        EXPECT_GE(f.room(leaf), f.needs(leaf)) << row;
    }
    EXPECT_GT(f.view.columnWidth(0), f.view.viewport()->width());
    QCoreApplication::processEvents(); // the scroll bar follows the column on the next turn
    EXPECT_GT(bar->maximum(), 0);

    // A collapsed branch no longer counts, nor does anything after a collapse of the whole tree.
    f.view.collapse(dayIndex);
    QCoreApplication::processEvents();
    EXPECT_LT(f.view.columnWidth(0), f.needs(wide));
    kvo::retrieval::collapseWholeTree(f.view);
    EXPECT_EQ(f.view.columnWidth(0), collapsed);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);

    // A new tree starts over, collapsed.
    kvo::retrieval::expandWholeTree(f.view, f.model);
    TreeData other;
    other.addNode(TreeData::NoParent, "x");
    other.finish();
    f.model.setTree(std::move(other));
    EXPECT_LT(f.view.columnWidth(0), collapsed);
}

// A row shows at most 10,000 characters of its text and says how many more there are; the tree keeps
// the whole text (the rates and the saved document read it), and a view over a text of megabytes
// measures and paints the row at once.
TEST(TreeModel, AVeryLongTextIsShownCutWithTheCountOfTheRest)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const std::string x10k(10000, 'x');
    const std::string n10k = [] {
        std::string s;
        for (int i = 0; i < 10000; ++i)
            s += "ñ";
        return s;
    }();
    struct Case {
        const char* what;
        std::string text;
        QString shown;
    };
    const Case cases[] = {
        {"at the limit", x10k, QString::fromStdString(x10k)},
        {"grouped in the locale's way", x10k + std::string(40000, 'y'),
         QString::fromStdString(x10k) + QStringLiteral("… (40.000 caracteres más)")},
        {"one more", x10k + "y", QString::fromStdString(x10k) + QStringLiteral("… (1 caracteres más)")},
        {"two-byte characters counted as characters", n10k + "ññ€",
         QString::fromStdString(n10k) + QStringLiteral("… (3 caracteres más)")},
        {"five megabytes", x10k + std::string(5000000, 'z'),
         QString::fromStdString(x10k) +
             QStringLiteral("… (%1 caracteres más)").arg(QLocale().toString(qint64{5000000}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeData tree;
        const auto top = tree.addNode(TreeData::NoParent, "top");
        tree.addNode(top, c.text);
        tree.finish();
        TreeModel model;
        model.setTree(std::move(tree));
        const QModelIndex node = model.index(0, 0, model.index(0, 0));
        EXPECT_EQ(model.data(node, Qt::DisplayRole).toString(), c.shown);
        EXPECT_EQ(model.tree().text(1).size(), c.text.size());

        QTreeView view;
        kvo::retrieval::setupTreeView(view, model);
        view.resize(400, 200);
        view.show();
        QElapsedTimer t;
        t.start();
        view.expandAll();
        view.repaint();
        QCoreApplication::processEvents();
        // Tens of milliseconds here; the whole text would take the view seconds.
        EXPECT_LT(t.elapsed(), 3000);
    }
    QLocale::setDefault(previous);
}
