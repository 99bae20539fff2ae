/*
 * Tests a row of one-digit PIN cells, then a flag icon, a validation banner and a row of share
 * buttons. The PIN fixture links four cells in a shown window and sends keys to whichever widget
 * has the focus, so the cells' own focus moves decide where the next key lands. The other tests
 * call their widgets directly, without a fixture.
 */
#include "shared/theme/app_fonts.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/pin_and_flag.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora {
namespace {

class PinRowTest : public ::testing::Test {
protected:
    // The layout gives the button and the cells to the window, which deletes them. The window has
    // to be active for focused() to return a widget.
    void SetUp() override
    {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(before);
        for (int i = 0; i < 4; ++i) {
            cells[i] = new PinDigitBox;
            row->addWidget(cells[i]);
        }
        // Linking needs a second loop, because setNext takes a cell that the first loop would not
        // have created yet. The first cell gets no previous one and the last no next one.
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                cells[i]->setPrevious(cells[i - 1]);
            if (i < 3)
                cells[i]->setNext(cells[i + 1]);
        }
        cells[3]->setLast(true);
        cells[3]->onCompleted = [this] { ++completed; };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        cells[0]->lineEdit()->setFocus();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Each key goes where the focus is at that moment, as from a keyboard.
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClicks(focused(), QString(c));
    }

    QWidget window;
    QPushButton* before = new QPushButton("Back");
    PinDigitBox* cells[4] {};
    int completed = 0;
};

TEST_F(PinRowTest, DigitsMoveForwardAndTheLastCompletesOnce)
{
    type("12");
    EXPECT_EQ(focused(), cells[2]->lineEdit());
    type("34");
    EXPECT_EQ(focused(), cells[3]->lineEdit()) << "the last cell keeps the focus";
    EXPECT_EQ(completed, 1);
    QStringList digits;
    for (auto* c : cells)
        digits << c->digit();
    EXPECT_EQ(digits, QStringList({ "1", "2", "3", "4" }));
    // The cell shows a bullet (U+2022) while digit() still returns the real character.
    EXPECT_EQ(cells[0]->lineEdit()->displayText(), QString(QChar(0x2022)));
}

TEST_F(PinRowTest, OnlyOneAsciiDigitGetsIn)
{
    QLineEdit* first = cells[0]->lineEdit();
    // Arabic-Indic three is a digit, but not an ASCII one.
    for (const QString& key : { QString("a"), QString("%"), QString(" "), QString(QChar(0x0663)) }) {
        // The event is built by hand with an unknown key code, so its text alone can decide
        // whether the cell takes it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(first, &press);
    }
    EXPECT_EQ(cells[0]->digit(), "");
    EXPECT_EQ(focused(), first);
    // A paste keeps its first digit and moves on.
    QApplication::clipboard()->setText("a97");
    first->paste();
    EXPECT_EQ(cells[0]->digit(), "9");
    // Typing into a filled cell whose digit is not selected changes nothing.
    first->setFocus();
    // A selected digit would be replaced by the next key, as in any line edit. Clearing the
    // selection and moving to the end makes this a real attempt to add a second character.
    first->deselect();
    first->end(false);
    QTest::keyClicks(first, "5");
    EXPECT_EQ(cells[0]->digit(), "9");
}

TEST_F(PinRowTest, BackspaceDeletesThenGoesBackAndAutoRepeatMovesOnlyOnce)
{
    type("123");
    ASSERT_EQ(focused(), cells[3]->lineEdit());
    // The focused fourth cell is still empty, so one press both moves back and clears the 3. A
    // filled cell would have lost its own digit instead.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(focused(), cells[2]->lineEdit());
    EXPECT_EQ(cells[2]->digit(), "") << "the previous cell's digit is cleared";
    // Held: the first press moves back, the repeats do not.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), true);
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(focused(), cells[1]->lineEdit());
    QApplication::sendEvent(focused(), &repeat);
    QApplication::sendEvent(focused(), &repeat);
    EXPECT_EQ(focused(), cells[1]->lineEdit());
    // From the first empty cell the focus goes to the control before it.
    cells[0]->lineEdit()->clear();
    cells[0]->lineEdit()->setFocus();
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(focused(), before);
}

TEST_F(PinRowTest, ReadOnlyCellIgnoresTypingAndReportsNothing)
{
    // Text set from code does not count as completing the row: completed is still 0 at the end,
    // although this is the last cell.
    cells[3]->lineEdit()->setText("7");
    cells[3]->setReadOnly(true);
    QTest::keyClicks(cells[3]->lineEdit(), "8");
    EXPECT_EQ(cells[3]->digit(), "7");
    EXPECT_EQ(completed, 0);
}

TEST(FlagIconTest, CodesOfAnyCaseAndLengthFindTheSameFlag)
{
    // Case is ignored and three-letter codes map to two-letter keys, while regional codes such as
    // GB-ENG keep their full form. Scotland has a key of its own. A code without a flag, including
    // one shaped like a path, gives an empty key.
    const std::pair<QString, QString> cases[] = {
        { "tz", "TZ" },
        { "TZ", "TZ" },
        { "tza", "TZ" },
        { "KEN", "KE" },
        { "gb-eng", "GB-ENG" },
        { "GB-NIR", "GB-NIR" },
        { "GB-SCT", "_scotland" },
        { "xk", "XK" },
        { "zz", "" },
        { "../etc", "" },
        { "", "" },
    };
    for (const auto& [code, key] : cases)
        EXPECT_EQ(FlagIcon::keyFor(code), key) << code.toStdString();
    FlagIcon flag("tz", 24);
    // The second argument is the height, and the width follows at 4:3: 24 * 4 / 3 = 32.
    EXPECT_EQ(flag.size(), QSize(32, 24));
    EXPECT_FALSE(FlagIcon("zz").isKnown());
}

TEST(ValidationBannerTest, EmptyMessageTakesNoSpaceAndCloseCalls)
{
    ValidationBanner banner;
    banner.setMessage("");
    EXPECT_FALSE(banner.isVisibleTo(nullptr) && banner.isVisible());
    int closed = 0;
    banner.onClose = [&] { ++closed; };
    banner.setMessage("Enter a price");
    // Setting a non-empty message is enough to reveal the banner; the test does not call show().
    EXPECT_FALSE(banner.isHidden());
    banner.findChild<QPushButton*>("validationCloseButton")->click();
    EXPECT_EQ(closed, 1);
}

TEST(ReminderShareRowTest, ButtonsWithoutCallbacksAreOff)
{
    int sms = 0;
    // Callbacks and buttons share the same order. An empty callback leaves its button in the row
    // but disabled, so there are still three buttons and the second stays at index 1.
    ReminderShareRow row({}, [&] { ++sms; }, {});
    ASSERT_EQ(row.buttons().size(), 3);
    EXPECT_FALSE(row.buttons()[0]->isEnabled());
    EXPECT_TRUE(row.buttons()[1]->isEnabled());
    row.buttons()[1]->click();
    EXPECT_EQ(sms, 1);
    // Disabled buttons need an accessible name too, so the check covers the whole row.
    for (auto* b : row.buttons())
        EXPECT_FALSE(b->accessibleName().isEmpty());
}

} // namespace
} // namespace kivora
