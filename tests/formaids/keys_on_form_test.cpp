// The keyboard aid on a small form: Enter as Tab, grid walking, function keys, Alt+arrows, Escape.
#include "formaids/form_aid_error.h"
#include "formaids/keys_on_form.h"
#include "formaids/main_window_aids.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using kvo::formaids::FormAidError;
using kvo::formaids::TKeysOnForm;

namespace {

// A memo under a class name of its own: not one of the kinds that keep Enter.
class NotesEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
};

// A form whose close processing can refuse.
class Form : public QWidget {
public:
    bool refuseClose = false;

protected:
    void closeEvent(QCloseEvent* event) override { refuseClose ? event->ignore() : event->accept(); }
};

// Counts the key releases a control receives.
class ReleaseCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease)
            ++count;
        return false;
    }
};

class KeysOnFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&form);
        for (auto* w : std::initializer_list<QWidget*>{first, second, memo, list, notes, grid, last})
            layout->addWidget(w);
        model.setRowCount(3);
        model.setColumnCount(3);
        grid->setModel(&model);
        grid->setCurrentIndex(model.index(0, 0));
        aid = new TKeysOnForm(&form);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void focus(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    QWidget* press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    }
    QPoint cell() const { return {grid->currentIndex().column(), grid->currentIndex().row()}; }

    Form form;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    QPlainTextEdit* memo = new QPlainTextEdit;
    QListWidget* list = new QListWidget;
    NotesEdit* notes = new NotesEdit;
    QTableView* grid = new QTableView;
    QLineEdit* last = new QLineEdit;
    QStandardItemModel model;
    TKeysOnForm* aid = nullptr;
};

} // namespace

TEST(KeysOnFormOwner, MustBeAForm)
{
    QObject plain;
    QWidget window;
    auto* child = new QWidget(&window);
    for (QObject* owner : {static_cast<QObject*>(nullptr), &plain, static_cast<QObject*>(child)}) {
        try {
            TKeysOnForm aid(owner);
            FAIL() << "accepted a non-form owner";
        } catch (const FormAidError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("El Owner debe ser un Form"));
        }
    }
    EXPECT_TRUE(plain.children().isEmpty());
    EXPECT_EQ(child->children().size(), 0);

    auto* aid = new TKeysOnForm(&window);
    EXPECT_EQ(aid->ParentForm(), &window);
    EXPECT_EQ(aid->parent(), &window);
    EXPECT_FALSE(aid->EnterAsTab() || aid->EnterAsTabInDBGrid() || aid->CloseOnEscape() ||
                 aid->PriorControlOnALTLeft() || aid->NextControlOnALTRight());
}

TEST_F(KeysOnFormTest, SettersKeepOneActionPerKey)
{
    QPushButton button;
    aid->setCloseOnEscape(true);
    aid->setEscapeButton(&button);
    EXPECT_FALSE(aid->CloseOnEscape());
    EXPECT_EQ(aid->EscapeButton(), &button);
    aid->setCloseOnEscape(false);
    EXPECT_EQ(aid->EscapeButton(), &button); // only True clears the button
    aid->setCloseOnEscape(true);
    EXPECT_EQ(aid->EscapeButton(), nullptr);

    aid->setOnFunctionKey(3, [](QObject*, int&, Qt::KeyboardModifiers) {});
    aid->setFunctionKeyButton(3, &button);
    EXPECT_FALSE(aid->OnFunctionKey(3));
    aid->setOnFunctionKey(3, [](QObject*, int&, Qt::KeyboardModifiers) {});
    EXPECT_EQ(aid->FunctionKeyButton(3), nullptr);
    EXPECT_TRUE(aid->OnFunctionKey(3));
    aid->setFunctionKeyButton(3, nullptr); // clearing the button leaves the event
    EXPECT_TRUE(aid->OnFunctionKey(3));
    aid->setFunctionKeyButton(11, &button);
    EXPECT_EQ(aid->FunctionKeyButton(11), nullptr);
}

TEST_F(KeysOnFormTest, EnterMovesLikeTabExceptInControlsThatUseIt)
{
    aid->setEnterAsTab(true);
    int returnPressed = 0;
    QObject::connect(first, &QLineEdit::returnPressed, [&] { ++returnPressed; });

    focus(first);
    EXPECT_EQ(press(Qt::Key_Return), second);
    EXPECT_EQ(returnPressed, 1); // the key still reached the edit it was typed in
    EXPECT_EQ(press(Qt::Key_Return, Qt::ShiftModifier), first);
    EXPECT_EQ(press(Qt::Key_Enter), second); // the keypad's Enter too
    focus(first);
    EXPECT_EQ(press(Qt::Key_Return, Qt::ShiftModifier), last); // wraps as Shift+Tab does
    EXPECT_EQ(press(Qt::Key_Return), first);

    struct Case {
        QWidget* control;
        QWidget* expected;
    };
    for (const Case& c : {Case{memo, memo}, Case{list, list}, Case{grid, grid}, Case{notes, grid}}) {
        focus(c.control);
        EXPECT_EQ(press(Qt::Key_Return), c.expected) << c.control->metaObject()->className();
    }
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n")); // the memo got its new line

    // A cell editor open in the grid belongs to the grid: Enter ends the edit and stays there.
    focus(grid);
    grid->setCurrentIndex(model.index(1, 1));
    grid->edit(model.index(1, 1));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    ASSERT_TRUE(grid->isAncestorOf(editor));
    QTest::keyClicks(editor, QStringLiteral("42"));
    press(Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid closes its editor on a queued call
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("42"));

    aid->setEnterAsTab(false);
    focus(first);
    EXPECT_EQ(press(Qt::Key_Return), first);
}

TEST(KeysOnFormNested, EachKeyCountsOnceAndKeysSentToTheFormItselfCount)
{
    // An edit deep inside containers ignores Enter, which then passes every container on its way up.
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* box = new QGroupBox(QStringLiteral("Filtrar Moneda"));
    auto* inner = new QVBoxLayout(box);
    auto* panel = new QWidget;
    auto* panelLayout = new QVBoxLayout(panel);
    QLineEdit* edits[4];
    for (QLineEdit*& e : edits)
        e = new QLineEdit;
    panelLayout->addWidget(edits[0]);
    panelLayout->addWidget(edits[1]);
    inner->addWidget(panel);
    layout->addWidget(box);
    layout->addWidget(edits[2]);
    layout->addWidget(edits[3]);
    auto* aid = new TKeysOnForm(&form);
    aid->setEnterAsTab(true);
    aid->setNextControlOnALTRight(true);
    int f4 = 0;
    aid->setOnFunctionKey(4, [&](QObject*, int&, Qt::KeyboardModifiers) { ++f4; });
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    edits[0]->setFocus();
    for (int step = 1; step <= 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), edits[step]) << step;
    }
    QTest::keyClick(&form, Qt::Key_F4);
    QTest::keyClick(&form, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(f4, 1);
    EXPECT_EQ(QApplication::focusWidget(), edits[0]);
    QTest::keyClick(edits[0], Qt::Key_F4);
    EXPECT_EQ(f4, 2);
}

TEST_F(KeysOnFormTest, EnterWalksTheGridsColumnsAndRecords)
{
    aid->setEnterAsTabInDBGrid(true);
    focus(grid);
    grid->setCurrentIndex(model.index(0, 1));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), QPoint(2, 0));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), QPoint(0, 1)); // last column: first column of the next record
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(cell(), QPoint(2, 0)); // first column: last column of the previous record
    grid->setCurrentIndex(model.index(0, 0));
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(cell(), QPoint(2, 0)); // the first record stays
    grid->setCurrentIndex(model.index(2, 2));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), QPoint(0, 2)); // the last record stays
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Hidden columns are not walked.
    grid->setColumnHidden(1, true);
    grid->setCurrentIndex(model.index(1, 0));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), QPoint(2, 1));
    grid->setColumnHidden(1, false);

    // A grid named dbgInformes, or one without data, is left alone.
    grid->setObjectName(QStringLiteral("dbgInformes"));
    grid->setCurrentIndex(model.index(1, 1));
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), QPoint(1, 1));
    grid->setObjectName(QString());
    QStandardItemModel empty(0, 3);
    grid->setModel(&empty);
    press(Qt::Key_Return);
    EXPECT_FALSE(grid->currentIndex().isValid());
    grid->setModel(&model);

    // With Enter as Tab as well, Enter in the edit before the grid lands in it one column to the right.
    aid->setEnterAsTab(true);
    grid->setCurrentIndex(model.index(1, 0));
    focus(notes);
    notes->setTabChangesFocus(true);
    focus(list);
    QWidget::setTabOrder(last, grid);
    focus(last);
    EXPECT_EQ(press(Qt::Key_Return), grid);
    EXPECT_EQ(cell(), QPoint(1, 1));
}

TEST_F(KeysOnFormTest, FunctionKeysRunTheirEventOrButtonOnlyWithoutModifiers)
{
    int events = 0;
    QObject* eventSender = nullptr;
    aid->setOnFunctionKey(5, [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        ++events;
        eventSender = sender;
        EXPECT_EQ(key, int(Qt::Key_F5));
    });
    focus(first);
    for (Qt::KeyboardModifiers held : {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier})
        press(Qt::Key_F5, held);
    EXPECT_EQ(events, 0);
    press(Qt::Key_F5);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(eventSender, &form);
    press(Qt::Key_F6);
    EXPECT_EQ(events, 1);

    // A button: its click handler runs, even while it is disabled.
    QPushButton button;
    button.setEnabled(false);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    aid->setFunctionKeyButton(5, &button);
    press(Qt::Key_F5);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(clicks, 1);
    press(Qt::Key_F5, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);

    // A control that is not a button does nothing; a destroyed button is forgotten.
    aid->setFunctionKeyButton(5, second);
    press(Qt::Key_F5);
    auto gone = std::make_unique<QPushButton>();
    aid->setFunctionKeyButton(7, gone.get());
    gone.reset();
    press(Qt::Key_F7);
    EXPECT_EQ(clicks, 1);

    // An event that clears the key keeps its release from the focused control.
    ReleaseCounter releases;
    first->installEventFilter(&releases);
    aid->setOnFunctionKey(2, [](QObject*, int& key, Qt::KeyboardModifiers) { key = 0; });
    press(Qt::Key_F2);
    EXPECT_EQ(releases.count, 0);
    press(Qt::Key_F5);
    EXPECT_EQ(releases.count, 1);
}

TEST_F(KeysOnFormTest, AltArrowsMoveOnlyWithAltAlone)
{
    aid->setPriorControlOnALTLeft(true);
    aid->setNextControlOnALTRight(true);
    focus(second);
    EXPECT_EQ(press(Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier), second);
    EXPECT_EQ(press(Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier), second);
    EXPECT_EQ(press(Qt::Key_Right, Qt::ControlModifier), second);
    EXPECT_EQ(press(Qt::Key_Left, Qt::AltModifier), first);
    EXPECT_EQ(press(Qt::Key_Right, Qt::AltModifier), second);
    focus(grid); // out of a grid as well
    EXPECT_EQ(press(Qt::Key_Right, Qt::AltModifier), last);

    aid->setPriorControlOnALTLeft(false);
    EXPECT_EQ(press(Qt::Key_Left, Qt::AltModifier), last);
}

TEST_F(KeysOnFormTest, EscapeClosesTheFormOrRunsItsButton)
{
    focus(first);
    press(Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()); // off by default

    QPushButton button;
    button.hide();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    aid->setEscapeButton(&button);
    press(Qt::Key_Escape);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.isVisible());

    aid->setCloseOnEscape(true);
    form.refuseClose = true;
    press(Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()); // the form's close processing refused
    EXPECT_EQ(clicks, 1);
    form.refuseClose = false;
    press(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(KeysOnFormTest, GoneAidLeavesTheFormsKeysAlone)
{
    aid->setEnterAsTab(true);
    delete aid;
    aid = nullptr;
    focus(first);
    EXPECT_EQ(press(Qt::Key_Return), first);

    // Closing a form that deletes itself on Escape takes the aid with it without harm.
    auto* dialog = new QWidget;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* edit = new QLineEdit(dialog);
    QPointer<TKeysOnForm> doomed = new TKeysOnForm(dialog);
    doomed->setCloseOnEscape(true);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(doomed.isNull());
}

TEST_F(KeysOnFormTest, MainWindowSettings)
{
    kvo::formaids::applyMainWindowSettings(*aid);
    EXPECT_FALSE(aid->CloseOnEscape());
    EXPECT_TRUE(aid->EnterAsTab());
    EXPECT_FALSE(aid->EnterAsTabInDBGrid());
    EXPECT_TRUE(aid->PriorControlOnALTLeft());
    EXPECT_TRUE(aid->NextControlOnALTRight());

    // Enter in the grid does nothing of the aid's; in an edit it moves on.
    focus(grid);
    grid->setCurrentIndex(model.index(0, 0));
    EXPECT_EQ(press(Qt::Key_Return), grid);
    EXPECT_EQ(cell(), QPoint(0, 0));
    focus(first);
    EXPECT_EQ(press(Qt::Key_Return), second);
}

#include "keys_on_form_test.moc"
