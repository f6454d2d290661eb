// The grid's model on its own: a column proxy over the dataset model. Given a three-field dataset and a
// layout of grid columns, it shows each column's field (rows as "a|b|c" texts), the columns' titles, the
// dataset model's flags masked by the grid's editing switch, and a changed value in every column that
// shows the field; the model tester checks it all along.
#include "grid/grid_view_parts.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/dataset_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kvo::grid::test {
namespace {

struct Layout {
    const char* name;
    QStringList fields; // one grid column each; "FALTA" names no field of the dataset
    QString titles;
    QStringList rows;
    QString editable; // per column: E takes edits with the grid's editing on, - does not
};

class GridModelTest : public testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        ds.addField(QStringLiteral("ID"), data::ftInteger);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 20)->setDisplayLabel(QStringLiteral("Nombre"));
        ds.addField(QStringLiteral("NOTAS"), data::ftMemo);
        ds.open();
        ds.appendRecord({1, QStringLiteral("Ana"), QStringLiteral("nota")});
        ds.appendRecord({2, QStringLiteral("Luis"), QVariant()});
        // The columns find their fields through the grid's data source.
        owner.setDataSource(&src);
        owner.Columns().Clear();
        for (const QString& name : GetParam().fields)
            owner.Columns().Add()->setFieldName(name);
        model.setSourceModel(&source);
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QStringList rows() const
    {
        QStringList result;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(r, c).data().toString();
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    QString titles() const
    {
        QStringList result;
        for (int c = 0; c < model.columnCount(); ++c)
            result << model.headerData(c, Qt::Horizontal).toString();
        return result.join(QLatin1Char('|'));
    }

    QString editable() const
    {
        QString result;
        for (int c = 0; c < model.columnCount(); ++c) {
            const Qt::ItemFlags flags = model.flags(model.index(0, c));
            EXPECT_TRUE(flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable));
            result += flags.testFlag(Qt::ItemIsEditable) ? QLatin1Char('E') : QLatin1Char('-');
        }
        return result;
    }

    data::Dataset ds;
    data::DataSource src{&ds};
    TDBGrid owner;
    data::DatasetModel source{&ds};
    GridModel model{&owner.Columns()};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_P(GridModelTest, ShowsEachColumnsFieldWithItsTitleAndTheDatasetsEditingRule)
{
    const Layout& layout = GetParam();
    EXPECT_EQ(titles(), layout.titles);
    EXPECT_EQ(rows(), layout.rows);
    // The memo takes no edits in the dataset model, so none in the grid either.
    model.setEditable(true);
    EXPECT_EQ(editable(), layout.editable);
    model.setEditable(false);
    EXPECT_EQ(editable(), QString(layout.editable).replace(QLatin1Char('E'), QLatin1Char('-')));
}

TEST_P(GridModelTest, MapsCellsToTheirFieldAndBack)
{
    for (int c = 0; c < model.columnCount(); ++c) {
        const QModelIndex cell = model.index(1, c);
        const QModelIndex inSource = model.mapToSource(cell);
        const int field = source.columnOfField(ds.findField(GetParam().fields[c]));
        EXPECT_EQ(inSource.isValid() ? inSource.column() : -1, field) << c;
        if (inSource.isValid()) {
            EXPECT_EQ(inSource.row(), 1);
            // A field shown twice maps back to its first column.
            EXPECT_EQ(model.mapFromSource(inSource).column(),
                      GetParam().fields.indexOf(GetParam().fields[c]));
        }
    }
}

TEST_P(GridModelTest, RowsAndChangedValuesPassThroughInEveryColumn)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.first();
    ds.edit();
    ds.fieldByName(QStringLiteral("ID"))->setAsInteger(7);
    ds.fieldByName(QStringLiteral("NOMBRE"))->setAsString(QStringLiteral("Eva"));
    ds.post();
    ASSERT_FALSE(changed.isEmpty());
    for (const QList<QVariant>& change : changed) {
        EXPECT_EQ(change[0].toModelIndex(), model.index(0, 0));
        EXPECT_EQ(change[1].toModelIndex(), model.index(0, model.columnCount() - 1));
    }
    ds.appendRecord({3, QStringLiteral("Sol"), QVariant()});
    EXPECT_EQ(model.rowCount(), 3);
    QString first = GetParam().rows.first();
    EXPECT_EQ(rows().first(), first.replace(QLatin1Char('1'), QLatin1Char('7'))
                                  .replace(QLatin1String("Ana"), QLatin1String("Eva")));
}

const Layout layouts[] = {
    {"reordered", {"NOTAS", "NOMBRE", "ID"}, "NOTAS|Nombre|ID", {"(MEMO)|Ana|1", "(Memo)|Luis|2"}, "-EE"},
    {"fieldTwice", {"ID", "NOMBRE", "ID"}, "ID|Nombre|ID", {"1|Ana|1", "2|Luis|2"}, "EEE"},
    {"columnWithoutField", {"ID", "FALTA", "NOMBRE"}, "ID|FALTA|Nombre", {"1||Ana", "2||Luis"}, "E-E"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, GridModelTest, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kvo::grid::test
