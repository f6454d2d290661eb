// A small dataset behind a TClientDataSetGrid, shown offscreen, for the grid's tests.
#pragma once

#include "fake_desktop_services.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace kvo::grid::test {

// ID, NOMBRE, CIUDAD (with a lookup of the city's name), ACTIVO (0/1), EMAIL, WEB, NOTAS (memo) and a
// calculated DOBLE.
struct GridFixture : ::testing::Test {
    // The grid is created in SetUp and released in TearDown, before the datasets and the fake
    // desktop it uses are destroyed.
    kvo::test::FakeDesktopServices desktop;
    data::Dataset cities;
    data::Dataset ds;
    data::DataSource src{&ds};
    std::unique_ptr<TClientDataSetGrid> grid;
    // Checks the grid's model through every change a test makes.
    std::unique_ptr<QAbstractItemModelTester> modelTester;

    void SetUp() override
    {
        cities.addField(QStringLiteral("COD"), data::ftString, 3);
        cities.addField(QStringLiteral("CIUDAD_NOMBRE"), data::ftString, 30);
        cities.open();
        cities.appendRecord({QStringLiteral("MAD"), QStringLiteral("Madrid")});
        cities.appendRecord({QStringLiteral("BCN"), QStringLiteral("Barcelona")});
        cities.appendRecord({QStringLiteral("SEV"), QStringLiteral("Sevilla")});

        ds.addField(QStringLiteral("ID"), data::ftInteger);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 20)->setDisplayLabel(QStringLiteral("Nombre"));
        ds.addField(QStringLiteral("CIUDAD"), data::ftString, 3);
        // The test data includes ACTIVO values of 2 and null, which fall outside this constraint.
        ds.addField(QStringLiteral("ACTIVO"), data::ftInteger)
            ->setCustomConstraint(QStringLiteral("valor = 0 or valor = 1"));
        ds.addField(QStringLiteral("EMAIL"), data::ftString, 40);
        ds.addField(QStringLiteral("WEB"), data::ftString, 40);
        ds.addField(QStringLiteral("NOTAS"), data::ftMemo);
        // L_CIUDAD matches CIUDAD against cities.COD and shows CIUDAD_NOMBRE.
        ds.addLookupField(QStringLiteral("L_CIUDAD"), 30, &cities, QStringLiteral("CIUDAD"),
                          QStringLiteral("COD"), QStringLiteral("CIUDAD_NOMBRE"));
        // DOBLE is always twice ID; the handler fills it in.
        ds.addCalculatedField(QStringLiteral("DOBLE"), data::ftInteger);
        ds.setOnCalcFields([](data::Dataset& d) {
            d.fieldByName(QStringLiteral("DOBLE"))
                ->setAsInteger(2 * d.fieldByName(QStringLiteral("ID"))->asInteger());
        });
        ds.open();
        // The natural order is not the order of any column, so every sort shows.
        ds.appendRecord({3, QStringLiteral("carmen"), QStringLiteral("SEV"), 1,
                         QStringLiteral("carmen@example.es"), QStringLiteral("www.example.es"),
                         QStringLiteral("corta")});
        // ID 1 has an empty EMAIL and a 200-character memo.
        ds.appendRecord({1, QStringLiteral("Ana"), QStringLiteral("MAD"), 0, QString(),
                         QStringLiteral("https://a.example"), QString(200, QLatin1Char('x'))});
        ds.appendRecord({2, QStringLiteral("bea"), QStringLiteral("BCN"), 2, QStringLiteral("bea@example.es"),
                         QStringLiteral("bea@example.es"), QString()});
        // ID 4 repeats the NOMBRE "Ana" of ID 1, so sorting by name has a tie.
        ds.appendRecord(
            {4, QStringLiteral("Ana"), QStringLiteral("BCN"), QVariant(), QString(), QString(), QString()});
        ds.first();

        grid = std::make_unique<TClientDataSetGrid>();
        grid->resize(700, 220);
        grid->setDataSource(&src);
        // In Fatal mode any inconsistency in the model ends the test at once.
        modelTester = std::make_unique<QAbstractItemModelTester>(
            grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    void TearDown() override
    {
        // The tester watches the grid's model, so it is released before the grid.
        modelTester.reset();
        grid.reset();
    }

    int columnOf(const QString& fieldName) const
    {
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName() == fieldName)
                return i;
        // The result is -1 when no column is bound to that field.
        return -1;
    }

    // The field values of a column in the dataset's current order.
    QStringList valuesInOrder(const QString& fieldName)
    {
        QStringList values;
        data::Field* f = ds.fieldByName(fieldName);
        for (int r = 0; r < ds.recordCount(); ++r)
            values << f->asStringAt(r);
        return values;
    }

    // Clicks a title as the user does (Shift held for an added key).
    void clickTitle(const QString& fieldName, Qt::KeyboardModifiers mods = {})
    {
        QHeaderView* h = grid->horizontalHeader();
        const int pos = columnOf(fieldName);
        // The click lands in the middle of the section, in the header viewport's coordinates.
        const QPoint p(h->sectionViewportPosition(pos) + h->sectionSize(pos) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, p);
    }

    QImage shot()
    {
        // Pending events are processed first, so the image shows the latest state, and it is
        // converted to a single format so images can be compared.
        QApplication::processEvents();
        return grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace kvo::grid::test
