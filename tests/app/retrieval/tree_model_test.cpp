// The compact tree behind tvDatos, checked by Qt's own model tester and against its building order.
#include "app/retrieval/tree_model.h"

#include <QAbstractItemModelTester>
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
