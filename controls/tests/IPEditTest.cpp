#include "controls/IPEdit.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// An address edit with a plain edit after it, in a shown, active window.
struct TIPEditFixture {
    QWidget window;
    TIPEdit* ip;
    QLineEdit* other;
    TIPEditFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        ip = new TIPEdit(&window, QStringLiteral("AddressIPEdit"));
        other = new QLineEdit(&window);
        layout->addWidget(ip);
        layout->addWidget(other);
        window.resize(200, 80);
        window.show();
        QApplication::setActiveWindow(&window);
        other->setFocus();
        ProcessEventsUntil([this] { return other->hasFocus(); }, 2000);
    }
    // Keys go where the focus is, as the operator's typing does.
    void Type(const QString& keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QLineEdit* Focused() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
};
}  // namespace

TEST(IPEdit, TextIsMadeValidPartByPart)
{
    struct Case {
        const char* start;
        const char* set;
        const char* shown;
    };
    const Case cases[] = {
        {"1.2.3.4", "10.0.0", "10.0.0.4"},          // the fourth part keeps its value
        {"1.2.3.4", "300.1.1.x", "255.1.1.0"},      // over 255 and not a number
        {"1.2.3.4", "  192.168.1.20 ", "192.168.1.20"},
        {"1.2.3.4", "-5.7..9", "0.7.0.9"},          // negative and empty parts
        {"1.2.3.4", "8.8.8.8.8", "8.8.8.8"},        // at most four parts
        {"1.2.3.4", "", "0.2.3.4"},
    };
    TIPEdit ip;
    for (const Case& c : cases) {
        ip.SetText(QString::fromLatin1(c.start));
        ip.SetText(QString::fromLatin1(c.set));
        EXPECT_EQ(ip.Text(), QString::fromLatin1(c.shown)) << c.set;
    }
}

TEST(IPEdit, ValueIsTheBytesHighestFirst)
{
    TIPEdit ip;
    EXPECT_EQ(ip.Text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ip.Value(), 2130706433u);
    ip.SetValue(0xE0000001u);
    EXPECT_EQ(ip.Text(), QStringLiteral("224.0.0.1"));
    ip.SetText(QStringLiteral("255.255.255.255"));
    EXPECT_EQ(ip.Value(), 0xFFFFFFFFu);
    ip.SetValue(0x0A01FF02u);
    EXPECT_EQ(ip.Text(), QStringLiteral("10.1.255.2"));
    EXPECT_EQ(ip.property("Value").toUInt(), 0x0A01FF02u);
}

TEST(IPEdit, EnabledReachesEveryPartAndChangesAreReported)
{
    TIPEdit ip;
    int changes = 0;
    ip.OnChange = [&] { ++changes; };
    ip.SetText(QStringLiteral("10.0.0.2"));
    EXPECT_EQ(changes, 2);  // the parts whose text changed
    ip.SetEnabled(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(ip.IPByteEdit(i)->isEnabled());
    EXPECT_FALSE(ip.Dot(0)->isEnabled());
    ip.SetEnabled(true);
    EXPECT_TRUE(ip.IPByteEdit(3)->isEnabled());
    EXPECT_TRUE(ip.Dot(3)->isHidden());
    EXPECT_TRUE(ip.Dot(3)->text().isEmpty());
}

TEST(IPEdit, TypingMovesOnAfterThreeDigitsAndAtADot)
{
    TIPEditFixture f;
    int enters = 0;
    int exits = 0;
    f.ip->OnEnter = [&] { ++enters; };
    f.ip->OnExit = [&] { ++exits; };
    f.ip->SetText(QStringLiteral("0.0.0.0"));
    f.ip->setFocus();  // entering the control starts in the first part
    ASSERT_EQ(f.Focused(), f.ip->IPByteEdit(0));
    EXPECT_EQ(enters, 1);
    f.ip->IPByteEdit(0)->selectAll();
    f.Type(QStringLiteral("1921"));
    EXPECT_EQ(f.ip->IPByteEdit(0)->text(), QStringLiteral("192"));
    EXPECT_EQ(f.ip->IPByteEdit(1)->text(), QStringLiteral("1"));
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(1));
    f.Type(QStringLiteral("68x1.5"));  // letters are dropped, "." moves on
    EXPECT_EQ(f.ip->Text(), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(3));
    f.Type(QStringLiteral(".."));  // never past the last part
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(3));
    EXPECT_EQ(enters, 1);  // moves inside the control are no enter
    EXPECT_EQ(exits, 0);
    f.other->setFocus();
    ProcessEventsUntil([&] { return f.other->hasFocus(); }, 2000);
    EXPECT_EQ(exits, 1);
}

TEST(IPEdit, KeysBetweenAndWithinParts)
{
    TIPEditFixture f;
    f.ip->SetText(QStringLiteral("192.0.255.7"));
    f.ip->FocusPart(0, false);
    TIPByteEdit* first = f.ip->IPByteEdit(0);
    // A full part: a digit inside overwrites the one after the caret.
    first->setCursorPosition(1);
    f.Type(QStringLiteral("5"));
    EXPECT_EQ(first->text(), QStringLiteral("152"));
    EXPECT_EQ(first->cursorPosition(), 2);
    EXPECT_EQ(f.Focused(), first);
    // A digit at the end of a full part moves on without being typed.
    first->setCursorPosition(3);
    QTest::keyPress(first, Qt::Key_9, Qt::NoModifier);
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(1));
    EXPECT_EQ(first->text(), QStringLiteral("152"));
    EXPECT_EQ(f.ip->IPByteEdit(1)->text(), QStringLiteral("0"));
    QTest::keyRelease(f.Focused(), Qt::Key_9, Qt::NoModifier);

    // Page Up and Page Down step within 0..255 and select the part.
    f.Key(Qt::Key_PageUp);
    EXPECT_EQ(f.ip->IPByteEdit(1)->text(), QStringLiteral("0"));
    f.Key(Qt::Key_PageDown);
    f.Key(Qt::Key_PageDown);
    EXPECT_EQ(f.ip->IPByteEdit(1)->text(), QStringLiteral("2"));
    EXPECT_TRUE(f.ip->IPByteEdit(1)->hasSelectedText());
    f.ip->FocusPart(2, true);
    f.Key(Qt::Key_PageDown);
    EXPECT_EQ(f.ip->IPByteEdit(2)->text(), QStringLiteral("255"));

    // Right with the part selected or at its end moves on; Left at the start back.
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(3));
    f.Key(Qt::Key_Right);  // not from the last
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(3));
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.ip->IPByteEdit(3)->cursorPosition(), 0);
    f.Key(Qt::Key_Left);
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(2));
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Right);  // inside a part the caret just moves
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(2));
    EXPECT_EQ(f.ip->IPByteEdit(2)->cursorPosition(), 1);
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.ip->IPByteEdit(2)->cursorPosition(), 3);
    f.ip->FocusPart(0, false);
    first->setCursorPosition(0);
    f.Key(Qt::Key_Left);  // not from the first
    EXPECT_EQ(f.Focused(), first);
}

TEST(IPEdit, LeavingAPartMakesItValid)
{
    TIPEditFixture f;
    f.ip->FocusPart(1, true);
    f.Type(QStringLiteral("999"));  // the third digit moves on to part 2
    EXPECT_EQ(f.Focused(), f.ip->IPByteEdit(2));
    EXPECT_EQ(f.ip->IPByteEdit(1)->text(), QStringLiteral("255"));
    f.ip->IPByteEdit(2)->selectAll();
    f.Key(Qt::Key_Backspace);
    EXPECT_TRUE(f.ip->IPByteEdit(2)->text().isEmpty());
    f.other->setFocus();
    ProcessEventsUntil([&] { return f.other->hasFocus(); }, 2000);
    EXPECT_EQ(f.ip->Text(), QStringLiteral("127.255.0.1"));
}

TEST(IPEdit, ClicksOnPartsAndDotsAreTheControlsClicks)
{
    TIPEditFixture f;
    int clicks = 0;
    int doubles = 0;
    f.ip->OnClick = [&] { ++clicks; };
    f.ip->OnDblClick = [&] { ++doubles; };
    QTest::mouseClick(f.ip->IPByteEdit(2), Qt::LeftButton);
    QTest::mouseClick(f.ip->Dot(1), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    QTest::mouseDClick(f.ip->IPByteEdit(0), Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
    // The parts sit left to right, each at least "000" wide.
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(f.ip->IPByteEdit(i)->geometry().right(), f.ip->IPByteEdit(i + 1)->geometry().left());
    EXPECT_GE(f.ip->IPByteEdit(0)->width(), f.ip->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    f.ip->resize(10, 5);  // too small: it grows
    EXPECT_GE(f.ip->width(), f.ip->minimumSizeHint().width());
}
