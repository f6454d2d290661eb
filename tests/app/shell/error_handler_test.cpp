// The general error handler: an error that escapes a command is shown and the program goes on.
// This executable has its own main, so it runs under the program's application class.
#include "app/kvo_application.h"
#include "fake_desktop_services.h"

#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kvo::app {
namespace {

TEST(GeneralErrorHandler, ShowsTheErrorsOwnMessageAndKeepsRunning)
{
    test::FakeDesktopServices desktop;
    QPushButton button(QStringLiteral("Probar"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (clicks == 1)
            throw std::runtime_error("El campo \"CÓDIGO\" no admite el valor «x»");
        if (clicks == 2)
            throw 42; // not an exception class: still shown, with a general text
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("El campo \"CÓDIGO\" no admite el valor «x»"));
    EXPECT_EQ(desktop.messages[1].text, QStringLiteral("Error inesperado"));
    EXPECT_FALSE(button.isDown()); // the button did not stay pressed
}

TEST(GeneralErrorHandler, ErrorsInsideTheMessageLoopReturnToIt)
{
    test::FakeDesktopServices desktop;
    QTimer::singleShot(0, [] { throw std::runtime_error("primero"); });
    QTimer::singleShot(10, [] { throw std::runtime_error("segundo"); });
    QTimer::singleShot(20, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(desktop.messageTexts(), QStringList({"primero", "segundo"}));
}

TEST(ProgramStart, SetsTheTitleAndQtsOwnTextsInSpanish)
{
    ASSERT_TRUE(KvoApplication::setUp(*qApp)) << "qtbase_es.qm is not installed (qt6-translations-l10n)";
    EXPECT_EQ(QApplication::applicationDisplayName(),
              QStringLiteral("Peltrix Kvo: Consulta de datos en Internet"));
    EXPECT_EQ(ui::applicationTitle(), QStringLiteral("Peltrix Kvo: Consulta de datos en Internet"));
    // The buttons of Qt's standard dialogs and message boxes.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sí"));
}

TEST(ProgramStart, QtsOwnDialogsLeaveNoSettingsBehind)
{
    KvoApplication::setUp(*qApp);
    // Where a file dialog records its last folder: not in the user's configuration.
    const QString dialogSettings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(dialogSettings.startsWith(userConfig + QLatin1Char('/'))) << dialogSettings.toStdString();
}

} // namespace
} // namespace kvo::app

// Defining main here keeps the suite's own main (a plain QApplication) out of this executable.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kvo::app::KvoApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
