// The focus highlight: owner checks, qualification, the glow following focus, activation and geometry.
#include "formaids/focus_helper.h"
#include "formaids/form_aid_error.h"
#include "formaids/main_window_aids.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <memory>

using namespace kvo::formaids;

namespace {

QString ownerError(QObject* owner)
{
    try {
        TPFocusHelper helper(owner);
    } catch (const FormAidError& e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

void activate(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class FocusHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(400, 300);
        edit->setGeometry(20, 20, 120, 24);
        other->setGeometry(20, 60, 120, 24);
        button->setGeometry(20, 100, 80, 24);
        check->setGeometry(20, 140, 80, 20);
        panel->setGeometry(200, 20, 100, 60);
        clipped->setGeometry(50, 10, 120, 24); // half of it lies outside the panel
        helper = new TPFocusHelper(&form);
        activate(&form);
    }

    void focus(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    bool glowVisible() const { return helper->FocusWindow() && helper->FocusWindow()->isVisible(); }
    QRect glow() const { return helper->FocusWindow() ? helper->FocusWindow()->geometry() : QRect(); }
    // Where the glow of the control at `r` lies with Size 4 and no glyph.
    static QRect glowAround(const QRect& r)
    {
        return {r.left() - 4, r.top() - 4, r.width() + 9, r.height() + 9};
    }

    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    QLineEdit* other = new QLineEdit(&form);
    QPushButton* button = new QPushButton(QStringLiteral("Aceptar"), &form);
    QCheckBox* check = new QCheckBox(QStringLiteral("Filtrar"), &form);
    QWidget* panel = new QWidget(&form);
    QLineEdit* clipped = new QLineEdit(panel);
    TPFocusHelper* helper = nullptr;
};

} // namespace

TEST(FocusHelperOwner, MustBeAFormWithOneHelper)
{
    QObject plain;
    QWidget window;
    auto* child = new QWidget(&window);
    EXPECT_EQ(ownerError(nullptr), QStringLiteral("Control parent must be a form!"));
    EXPECT_EQ(ownerError(&plain), QStringLiteral("Control parent must be a form!"));
    EXPECT_EQ(ownerError(child), QStringLiteral("Control parent must be a form!"));

    auto* first = new TPFocusHelper(&window);
    EXPECT_EQ(ownerError(&window), QStringLiteral("El formulario ya contiene un componente TPFocusHelper"));
    EXPECT_EQ(window.findChildren<TPFocusHelper*>(), QList<TPFocusHelper*>{first});
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), first);
}

TEST(FocusHelperOwner, DefaultsAndSetterRules)
{
    QWidget window;
    TPFocusHelper helper(&window);
    EXPECT_TRUE(helper.Active());
    EXPECT_EQ(helper.Blur(), 3);
    EXPECT_EQ(helper.Size(), 4);
    EXPECT_EQ(helper.Color(), QColor(151, 211, 253));
    EXPECT_EQ(helper.Opacity(), 230);
    EXPECT_EQ(helper.Rounding(), 5);
    EXPECT_EQ(helper.GlyphPosition(), gpAfterControl);
    EXPECT_TRUE(helper.Glyph().isNull());
    EXPECT_TRUE(helper.IncludeControls().empty());
    EXPECT_TRUE(helper.ExcludeControls().empty());
    EXPECT_EQ(helper.Version(), QStringLiteral("1.0.1.0"));
    helper.setVersion(QStringLiteral("9.9"));
    EXPECT_EQ(helper.Version(), QStringLiteral("1.0.1.0"));

    helper.setBlur(10);
    helper.setBlur(-1);
    helper.setSize(15);
    helper.setSize(-1);
    EXPECT_EQ(helper.Blur(), 3);
    EXPECT_EQ(helper.Size(), 4);
    helper.setBlur(0);
    helper.setSize(14);
    EXPECT_EQ(helper.Blur(), 0);
    EXPECT_EQ(helper.Size(), 14);

    applyMainWindowSettings(helper);
    EXPECT_EQ(helper.Color(), QColor(0, 255, 0));
    EXPECT_EQ(helper.Opacity(), 230);
    EXPECT_EQ(helper.IncludeControls(), (TIncludeControls{icEdit, icListBox, icComboBox, icDateTimePicker,
                                                          icButton, icDBLookupComboBox, icRadioGroup}));
}

TEST(FocusHelperOwner, FirstInstanceInstallsTheObserverAndActivationPicksTheCurrentOne)
{
    auto main = std::make_unique<QWidget>();
    auto* first = new TPFocusHelper(main.get());
    EXPECT_TRUE(first->HasHook());
    EXPECT_NE(TPFocusHelper::HookHandle(), nullptr);

    auto dialog = std::make_unique<QWidget>();
    auto* second = new TPFocusHelper(dialog.get());
    EXPECT_FALSE(second->HasHook());
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), first);

    activate(dialog.get());
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), second);
    auto plain = std::make_unique<QWidget>(); // a form without a helper leaves the current one
    activate(plain.get());
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), second);

    dialog.reset(); // never leaves a dangling current helper
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), first);
    main.reset();
    EXPECT_EQ(TPFocusHelper::HookHandle(), nullptr);
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), nullptr);
}

TEST_F(FocusHelperTest, QualificationTable)
{
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    auto* list = new QListWidget(&form);
    auto* memo = new QPlainTextEdit(&form);
    auto* spin = new QSpinBox(&form);
    auto* browser = new QTextBrowser(&form);
    auto* tagged = new QLineEdit(&form);
    setComponentTag(tagged, 7);
    setComponentTag(button, 7);
    helper->setControlTag(7);

    struct Case {
        TIncludeControls include;
        TExcludeControls exclude;
        QWidget* control;
        bool expected;
    };
    const Case cases[] = {
        {{}, {}, button, true},
        {{}, {}, check, true},
        {{}, {ecButton}, button, false},
        {{}, {ecButton}, check, true},
        {{}, {ecButton}, edit, true},
        {{}, {ecCheckBox}, check, false},
        {{}, {ecRadioButton}, check, true},
        {{}, {ecTagValue}, tagged, false},
        {{}, {ecTagValue}, edit, true},
        {{icEdit}, {ecButton}, button, false}, // a whitelist: only the included kinds
        {{icEdit}, {}, check, false},
        {{icButton}, {ecButton}, button, true}, // the exclude set no longer counts
        {{icButton}, {}, check, true},
        {{icEdit}, {}, edit, true},
        {{icEdit}, {}, memo, true},
        {{icEdit}, {}, spin, true},
        {{icEdit}, {}, browser, false},
        {{icMemo}, {}, memo, true},
        {{icMemo}, {}, edit, false},
        {{icListBox}, {}, list, true},
        {{icComboBox}, {}, combo, true},
        {{icComboBox}, {}, combo->lineEdit(), true}, // its edit part counts as the combo box
        {{icComboBox}, {}, edit, false},
        {{icTagValue}, {}, tagged, true},
        {{icTagValue}, {}, edit, false},
        {{icTagValue, icListBox}, {}, button, true},
        {{icTagValue}, {}, nullptr, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        helper->setIncludeControls(c.include);
        helper->setExcludeControls(c.exclude);
        QWidget* parent = c.control ? c.control->parentWidget() : nullptr;
        EXPECT_EQ(helper->CanShowFocus(c.control, parent), c.expected) << "case " << i;
        ++i;
    }
}

TEST_F(FocusHelperTest, GlowFollowsTheFocusAroundQualifyingControls)
{
    helper->setIncludeControls({icEdit});
    focus(edit);
    ASSERT_TRUE(glowVisible());
    EXPECT_EQ(helper->FocusControl(), edit);
    EXPECT_EQ(glow(), glowAround(edit->geometry()));
    EXPECT_EQ(helper->FocusWindow()->parentWidget(), &form);

    focus(button); // not included: the glow goes away
    EXPECT_FALSE(glowVisible());
    EXPECT_EQ(helper->FocusControl(), nullptr);

    focus(other);
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(other->geometry()));

    // The overlay takes neither the mouse nor the focus: what lies under the glow gets the click.
    const QPoint underGlow(other->x() - 2, other->y() + 10);
    EXPECT_TRUE(glow().contains(underGlow));
    EXPECT_EQ(form.childAt(underGlow), nullptr);
    EXPECT_EQ(form.childAt(other->geometry().center()), other);
    EXPECT_EQ(helper->FocusWindow()->focusPolicy(), Qt::NoFocus);
    // And it has a hole where the control is.
    const QRegion shape = helper->FocusWindow()->mask();
    EXPECT_TRUE(shape.contains(QPoint(1, 1)));
    EXPECT_FALSE(shape.contains(QPoint(4, 4)));
    EXPECT_FALSE(shape.contains(QPoint(4 + 119, 4 + 23)));
    EXPECT_TRUE(shape.contains(QPoint(4 + 120, 4 + 24)));
}

TEST_F(FocusHelperTest, ComboBoxesGlowWholeAndOtherFormsAreServedByTheCurrentHelper)
{
    auto* combo = new QComboBox(&form);
    combo->setEditable(true);
    combo->setGeometry(20, 180, 150, 24);
    combo->show();
    helper->setIncludeControls({icComboBox});
    focus(combo);
    ASSERT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(combo->geometry()));

    // A window without a helper of its own: the current helper's glow moves into it, and back.
    QWidget dialog;
    dialog.resize(200, 100);
    auto* field = new QComboBox(&dialog);
    field->setGeometry(10, 10, 100, 24);
    activate(&dialog);
    field->setFocus();
    EXPECT_EQ(TPFocusHelper::CurrentHelper(), helper);
    ASSERT_TRUE(glowVisible());
    EXPECT_EQ(helper->FocusWindow()->parentWidget(), &dialog);
    EXPECT_EQ(glow(), glowAround(field->geometry()));
    dialog.hide();
    activate(&form);
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(helper->FocusWindow()->parentWidget(), &form);
    EXPECT_EQ(glow(), glowAround(combo->geometry()));
}

TEST_F(FocusHelperTest, TheSystemsDialogsHoldNoControlOfTheProgram)
{
    QList<QWidget*> asked;
    helper->setOnShowFocus([&](QObject*, QWidget* control, bool&) { asked << control; });
    applyMainWindowSettings(*helper);

    // A window of the program's own: its button qualifies as a button.
    QWidget dialog;
    auto* accept = new QPushButton(QStringLiteral("Aceptar"), &dialog);
    activate(&dialog);
    focus(accept);
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(asked.last(), accept);
    dialog.hide();

    // A message box's button is none of the program's controls: the whitelist admits nothing there.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kvo"), QStringLiteral("Aviso"), QMessageBox::Ok);
    activate(&box);
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    focus(ok);
    EXPECT_FALSE(glowVisible());
    EXPECT_EQ(asked.last(), nullptr);

    // With no sets at all every focused window qualifies, the control still being none.
    helper->setIncludeControls({});
    helper->UpdateHelper();
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(asked.last(), nullptr);
    EXPECT_EQ(helper->FocusControl(), ok);
}

TEST_F(FocusHelperTest, ActiveAndOnShowFocus)
{
    QList<QWidget*> asked;
    bool allow = true;
    helper->setOnShowFocus([&](QObject* sender, QWidget* control, bool& show) {
        EXPECT_EQ(sender, helper);
        asked << control;
        show = allow;
    });
    helper->setIncludeControls({icEdit});

    focus(other);
    EXPECT_TRUE(glowVisible());
    helper->setActive(false);
    EXPECT_FALSE(glowVisible());
    focus(edit);
    EXPECT_FALSE(glowVisible());
    EXPECT_EQ(asked, QList<QWidget*>{other}); // not asked while inactive
    helper->setActive(true);                  // the focused control gets its glow at once
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(edit->geometry()));

    allow = false; // a veto
    focus(other);
    EXPECT_FALSE(glowVisible());
    allow = true; // consent for a control the include set refuses
    focus(button);
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(button->geometry()));

    // A form itself never gets a glow, whatever the event says.
    QWidget lonely;
    lonely.setFocusPolicy(Qt::StrongFocus);
    activate(&lonely);
    lonely.setFocus();
    EXPECT_FALSE(glowVisible());
}

TEST_F(FocusHelperTest, DeactivationHidesAndFocusBringsItBack)
{
    focus(edit);
    ASSERT_TRUE(glowVisible());
    QApplication::setActiveWindow(nullptr);
    QTest::qWait(10);
    EXPECT_FALSE(glowVisible());
    activate(&form);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(glowVisible());
}

TEST_F(FocusHelperTest, MovesReuseThePictureAndResizesRebuildIt)
{
    focus(edit);
    const int built = helper->RebuildCount();
    const QImage picture = helper->FocusWindow()->picture();

    edit->move(30, 40);
    EXPECT_EQ(glow(), glowAround(edit->geometry()));
    form.move(form.pos() + QPoint(25, 10));
    EXPECT_EQ(glow(), glowAround(edit->geometry()));
    EXPECT_EQ(helper->RebuildCount(), built);
    EXPECT_EQ(helper->FocusWindow()->picture(), picture);

    edit->resize(150, 30);
    EXPECT_EQ(helper->RebuildCount(), built + 1);
    EXPECT_EQ(glow(), glowAround(edit->geometry()));
    EXPECT_EQ(helper->FocusWindow()->picture().size(), QSize(159, 39));
}

TEST_F(FocusHelperTest, OnlyTheVisiblePartOfAClippedControlGlows)
{
    focus(clipped);
    ASSERT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(QRect(250, 30, 50, 24))); // cut by the panel's right edge

    clipped->move(150, 10); // scrolled entirely out of view
    EXPECT_FALSE(glowVisible());
    clipped->move(0, 10);
    EXPECT_TRUE(glowVisible());
    EXPECT_EQ(glow(), glowAround(QRect(200, 30, 100, 24)));
}

TEST_F(FocusHelperTest, GlyphSitsBesideTheControl)
{
    QImage glyph(10, 12, QImage::Format_RGB32);
    glyph.fill(qRgb(255, 0, 255));
    glyph.setPixel(5, 5, qRgb(200, 0, 0));
    helper->setGlyph(glyph);

    focus(other);
    focus(edit);
    const QRect plain = glowAround(edit->geometry());
    EXPECT_EQ(glow(), plain.adjusted(0, 0, 14, 0));

    focus(other);
    helper->setGlyphPosition(gpBeforeControl);
    focus(edit);
    EXPECT_EQ(glow(), plain.adjusted(-14, 0, 0, 0));
    EXPECT_FALSE(helper->FocusWindow()->mask().contains(QPoint(14 + 4, 4))); // the hole moved with it
    // The glyph's own red pixel, opaque, in the glyph column at (2 + 5, GY + 5).
    const int glyphTop = (plain.height() - 12) / 2;
    EXPECT_EQ(helper->FocusWindow()->picture().pixel(2 + 5, glyphTop + 5), qRgba(200, 0, 0, 255));
}

TEST_F(FocusHelperTest, ScreenshotGlowSurroundsTheEditAndLeavesItUntouched)
{
    helper->setColor(QColor(0, 255, 0));
    focus(other);
    helper->setActive(false);
    const QImage without = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    helper->setActive(true);
    ASSERT_TRUE(glowVisible());
    const QImage with = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(with.size(), without.size());

    const QRect r = other->geometry();
    int changedInside = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changedInside += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_EQ(changedInside, 0);

    // Just outside each side the background turns green.
    const QPoint outside[] = {{r.left() - 2, r.center().y()},
                              {r.right() + 3, r.center().y()},
                              {r.center().x(), r.top() - 2},
                              {r.center().x(), r.bottom() + 3}};
    for (const QPoint& p : outside) {
        const QColor before = QColor(without.pixel(p));
        const QColor after = QColor(with.pixel(p));
        EXPECT_GT(after.green() - after.red(), before.green() - before.red() + 60) << p.x() << "," << p.y();
    }
    // Far from the control nothing changes.
    EXPECT_EQ(with.pixel(r.left() - 6, r.center().y()), without.pixel(r.left() - 6, r.center().y()));
    EXPECT_EQ(with.pixel(r.center().x(), r.bottom() + 7), without.pixel(r.center().x(), r.bottom() + 7));
}
