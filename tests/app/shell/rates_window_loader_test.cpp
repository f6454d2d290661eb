// "Tabla y gráfico" in a program that does not link the rates window in, as the installed program:
// the window's module is loaded on first use, and one that is missing or cannot be loaded is reported
// once, without a window and without ending the program. (The rest of the suite links the window in.)
#include "app/rates_window_loader.h"
#include "app/retrieval/rates_table.h"
#include "app/retrieval/tree_model.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "fake_desktop_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

constexpr char kRefusal[] = "No se puede abrir la tabla y el gráfico: ";

QString moduleBesideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kvo-tabla-grafico.so"));
}

TEST(RatesWindowModule, MissingOrBrokenModuleIsReportedAndNoWindowOpens)
{
    ASSERT_FALSE(QFile::exists(moduleBesideProgram())) << "a stale file beside the test program";
    retrieval::TreeData tree;
    tree.addNode(retrieval::TreeData::NoParent, "2024-01-02");

    struct Case {
        const char* name;
        QByteArray moduleBytes; // empty: no module anywhere
        QString saysWhy;
    };
    const std::vector<Case> cases = {
        {"missing", {}, QStringLiteral("no se encuentra ")},
        {"not a library", QByteArrayLiteral("not an ELF file"), moduleBesideProgram()},
    };
    for (const Case& c : cases) {
        test::FakeDesktopServices desktop;
        QFile module(moduleBesideProgram());
        if (!c.moduleBytes.isEmpty()) {
            ASSERT_TRUE(module.open(QIODevice::WriteOnly)) << c.name;
            module.write(c.moduleBytes);
            module.close();
        }
        QWidget* window = openRatesWindowOnDemand(
            [&](data::Dataset& rates) {
                return retrieval::pivotRates(tree, retrieval::ConversionMode::DateFirst, rates);
            },
            QStringLiteral("prueba"), nullptr);
        module.remove();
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
