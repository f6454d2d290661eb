/*
 * Checks that ui::desktop() hands out whichever services object is installed, using
 * FakeDesktopServices, which installs itself while alive and restores the previous one when
 * destroyed, even when nested. The fake records busy-cursor depth, dialog titles and messages, and
 * takes scripted save answers. The last two tests install the real QtDesktopServices and answer
 * its modal question boxes with key presses through test::runWithModal.
 */
#include "fake_desktop_services.h"
#include "modal_dialog.h"
#include "platform/ui/qt_desktop_services.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kvo;

TEST(DesktopServices, FakeIsInstalledForItsLifetimeAndRestoresThePrevious)
{
    // Keeps the services installed before the test, so the last check can prove both fakes
    // restored it.
    ui::DesktopServices* before = &ui::desktop();
    {
        test::FakeDesktopServices fake;
        EXPECT_EQ(&ui::desktop(), &fake);
        {
            test::FakeDesktopServices inner;
            EXPECT_EQ(&ui::desktop(), &inner);
        }
        EXPECT_EQ(&ui::desktop(), &fake);
    }
    EXPECT_EQ(&ui::desktop(), before);
}

TEST(DesktopServices, BusyCursorNestsAndUnwindsOnException)
{
    test::FakeDesktopServices fake;
    try {
        ui::BusyCursor outer;
        ui::BusyCursor inner;
        // Each live BusyCursor adds one to busyDepth; their destructors, run during unwinding,
        // bring it back to 0 while maxBusyDepth keeps the peak of 2.
        EXPECT_EQ(fake.busyDepth, 2);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fake.busyDepth, 0);
    EXPECT_EQ(fake.maxBusyDepth, 2);
}

TEST(DesktopServices, ScriptedAnswersAreTakenInOrderThenCancel)
{
    test::FakeDesktopServices fake;
    fake.saveAnswers = {QStringLiteral("/tmp/a.xml")};
    EXPECT_EQ(ui::desktop().saveFileName(QStringLiteral("Guardar")), QStringLiteral("/tmp/a.xml"));
    // The single scripted answer is used up, so this call answers as a cancel, nullopt, yet its
    // title is still recorded.
    EXPECT_EQ(ui::desktop().saveFileName(QStringLiteral("Guardar")), std::nullopt);
    EXPECT_EQ(fake.saveDialogTitles, QStringList({"Guardar", "Guardar"}));
    fake.shellFails = true;
    EXPECT_FALSE(ui::desktop().openUrl(QUrl(QStringLiteral("http://x"))));
    ui::desktop().warning(QStringLiteral("¡Atención!!"));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(fake.lastMessage(), QStringLiteral("¡Atención!!"));
}

TEST(DesktopServices, MessageBoxCaptionIsTheApplicationTitle)
{
    EXPECT_EQ(ui::applicationTitle(), QStringLiteral("Peltrix Kvo: Consulta de datos en Internet"));
}

// A question whose Yes risks the user's data has No as its default: Enter answers No.
TEST(DesktopServices, TheRiskyQuestionDefaultsToNo)
{
    ui::QtDesktopServices qt;
    // Installs the real Qt services so that ui::desktop() reaches QtDesktopServices.
    ui::ScopedDesktopServices scope(qt);
    for (const bool defaultNo : {true, false}) {
        // Starts opposite to the expected answer, so a question that never sets it fails.
        bool answer = !defaultNo;
        test::runWithModal(
            [&] {
                answer = defaultNo ? ui::desktop().askYesNoDefaultNo(QStringLiteral("¿Guardar?"))
                                   : ui::desktop().askYesNo(QStringLiteral("¿Guardar?"));
            },
            [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        // Return picks the default button: No for askYesNoDefaultNo gives false, and Yes for
        // askYesNo gives true.
        EXPECT_EQ(answer, !defaultNo) << defaultNo;
    }
}

TEST(DesktopServices, AQuestionWithNoAsDefaultIsDeclinedByEnterAndEscape)
{
    ui::QtDesktopServices qt;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool answer = true;
        QString text;
        bool noIsDefault = false;
        test::runWithModal([&] { answer = qt.askYesNoDefaultNo(QStringLiteral("¿Mostrar?")); },
                           [&](QWidget* dialog) {
                               auto* box = qobject_cast<QMessageBox*>(dialog);
                               ASSERT_TRUE(box);
                               text = box->text();
                               // Read before the key press closes the box.
                               noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                               QTest::keyClick(box, key);
                           });
        EXPECT_EQ(text, QStringLiteral("¿Mostrar?"));
        EXPECT_TRUE(noIsDefault);
        EXPECT_FALSE(answer) << key;
    }
}
