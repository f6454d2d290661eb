// "Tabla y gráfico" in a program that does not link the rates window in, as the installed program:
// the window's module is loaded on first use, and one that is missing or cannot be loaded is reported
// once, without a window and without ending the program. (The rest of the suite links the window in.)
#include "app/rates_window_loader.h"
#include "app/retrieval/rates_table.h"
#include "app/retrieval/tree_model.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "fake_desktop_services.h"
#include "program_module_cases.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

constexpr char kRefusal[] = "No se puede abrir la tabla y el gráfico: ";

const QString kModule = QStringLiteral("kvo-tabla-grafico.so");

TEST(RatesWindowModule, MissingOrBrokenModuleIsReportedAndNoWindowOpens)
{
    ASSERT_FALSE(QFile::exists(test::moduleBesideProgram(kModule))) << "a stale file beside the test program";
    retrieval::TreeData tree;
    tree.addNode(retrieval::TreeData::NoParent, "2024-01-02");

    for (const test::ModuleFailure& c : test::moduleFailures(kModule)) {
        test::FakeDesktopServices desktop;
        const test::ModuleFileForCase module(kModule, c.moduleBytes);
        QWidget* window = openRatesWindowOnDemand(
            [&](data::Dataset& rates) {
                return retrieval::pivotRates(tree, retrieval::ConversionMode::DateFirst, rates);
            },
            QStringLiteral("prueba"), nullptr);
        EXPECT_EQ(window, nullptr) << c.name;
        ASSERT_EQ(desktop.messages.size(), 1u) << c.name;
        EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error) << c.name;
        EXPECT_TRUE(desktop.messages[0].text.startsWith(QString::fromUtf8(kRefusal))) << c.name;
        EXPECT_TRUE(desktop.messages[0].text.contains(c.saysWhy)) << desktop.messages[0].text.toStdString();
        // The path the user reads is the plain one, without "..".
        EXPECT_FALSE(desktop.messages[0].text.contains(QStringLiteral("/../"))) << c.name;
    }
}

} // namespace
} // namespace kvo::app
