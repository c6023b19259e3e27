/*
 * Checks where the drop-down list is placed and what it returns. The placement tests are plain
 * rectangle arithmetic and need no window; the others show the list and drive it with key and
 * mouse events. ShowDropDownList returns only after the list has closed, so each of those tests
 * first arms WhenListOpens, whose timer fires during that wait. The outcome is read from the
 * return value, true for a picked entry, and from the result string, which otherwise holds the
 * current text.
 */
#include "ControlsTestHelpers.h"
#include "controls/DropDownListForm.h"
#include "Utils/tests/support/TestSupport.h"
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

TEST(DropDownListPlacement, OpensUnderOrAboveTheEdit)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect barBottom(0, 1040, 1920, 40);
    const QRect barTop(0, 0, 1920, 40);
    struct Case {
        const char* name;
        int editTop;
        QRect bar;
        int expectedTop;
    } cases[] = {
        {"room below, bar at the bottom", 500, barBottom, 520},
        {"would reach below the bar", 950, barBottom, 800},
        {"ends exactly at the bar's top", 870, barBottom, 890},
        {"bar at the bottom, list below the screen's middle fits", 800, barBottom, 820},
        {"bar at the top, does not fit", 950, barTop, 800},
        {"bar at the top, fits", 880, barTop, 900},
        {"no bar, ends exactly at the screen's bottom", 910, QRect(), 930},
        {"no bar, one pixel too many", 911, QRect(), 761},
    };
    // Under the edit the list starts at editTop + 20, above it at editTop - 150. With the bar at
    // the bottom, 870 gives 890 + 150 = 1040 and just fits; with the bar at the top the limit is
    // the screen's 1080, so 880 may end at 1050.
    for (const Case& c : cases) {
        const QRect edit(100, c.editTop, 200, 20);
        const QRect placed = PlaceDropDownList(edit, 150, screen, c.bar);
        EXPECT_EQ(placed, QRect(100, c.expectedTop, 200, 150)) << c.name;
    }
    // A second screen to the right and below keeps its own edges.
    const QRect second(1920, 200, 1280, 1024);
    // 1120 + 150 = 1270 passes this screen's lower edge at 200 + 1024 = 1224, so the list goes to
    // 1100 - 150.
    EXPECT_EQ(PlaceDropDownList(QRect(2000, 1100, 80, 20), 150, second, QRect()).top(), 950);
    EXPECT_EQ(PlaceDropDownList(QRect(2000, 1000, 80, 20), 150, second, QRect()).top(), 1020);
}

TEST(DropDownListPlacement, TaskBarFromTheWorkArea)
{
    EXPECT_EQ(BottomTaskBar(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)), QRect(0, 1040, 1920, 40));
    // Only a strip missing at the bottom counts: a bar at the top, or a work area as large as the
    // screen, gives an empty rectangle.
    EXPECT_TRUE(BottomTaskBar(QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040)).isEmpty());
    EXPECT_TRUE(BottomTaskBar(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)).isEmpty());
}

namespace {

// Runs `action` on the list once it is open, from within its wait.
void WhenListOpens(std::function<void(TDropDownListForm*)> action)
{
    // On the heap because this function returns before the list opens.
    auto timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        TDropDownListForm* form = DropDownListForm();
        if (!form || !form->isVisible())
            return;
        // Stopped before the action, so events processed inside it cannot start it twice;
        // deleteLater because this lambda still runs within the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(form);
    });
    timer->start();
}

const QStringList kModes{QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("FT8")};
const QRect kEdit(100, 100, 120, 20);

}  // namespace

TEST(DropDownList, EscapeKeepsTheCurrentTextAndTheFirstEntryIsSelected)
{
    int selected = -1;
    WhenListOpens([&](TDropDownListForm* form) {
        selected = form->ListBox->currentRow();
        EXPECT_EQ(form->geometry(), QRect(100, 120, 120, 80));
        QTest::keyClick(form->ListBox, Qt::Key_Escape);
    });
    QString result;
    // RTTY is not in kModes, so the first row is selected, yet Escape hands back RTTY and not that
    // row's CW.
    EXPECT_FALSE(ShowDropDownList(kEdit, 80, QStringLiteral("RTTY"), result, &kModes));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(result, QStringLiteral("RTTY"));
    EXPECT_EQ(DropDownListForm(), nullptr);
}

TEST(DropDownList, EnterPicksTheSelectedEntry)
{
    int selected = -1;
    WhenListOpens([&](TDropDownListForm* form) {
        selected = form->ListBox->currentRow();  // "ssb" matches "SSB" without regard to case
        // From row 1 down to row 2, so that Return gives FT8 and not the entry selected at the
        // start.
        QTest::keyClick(form->ListBox, Qt::Key_Down);
        QTest::keyClick(form->ListBox, Qt::Key_Return);
    });
    QString result;
    EXPECT_TRUE(ShowDropDownList(kEdit, 80, QStringLiteral("ssb"), result, &kModes));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(result, QStringLiteral("FT8"));
}

TEST(DropDownList, DoubleClickPicksTheEntry)
{
    WhenListOpens([](TDropDownListForm* form) {
        QListWidget* list = form->ListBox;
        // visualItemRect is in viewport coordinates, hence the clicks on the viewport.
        const QPoint at = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    QString result;
    EXPECT_TRUE(ShowDropDownList(kEdit, 80, QStringLiteral("CW"), result, &kModes));
    EXPECT_EQ(result, QStringLiteral("SSB"));
}

TEST(DropDownList, NoItemsAndEnterGiveTheCurrentText)
{
    WhenListOpens([](TDropDownListForm* form) { QTest::keyClick(form->ListBox, Qt::Key_Enter); });
    QString result;
    EXPECT_FALSE(ShowDropDownList(kEdit, 80, QStringLiteral("599"), result, nullptr));
    EXPECT_EQ(result, QStringLiteral("599"));
}

TEST(DropDownList, ClickOnAnotherWindowClosesTheList)
{
    QWidget other;
    other.setObjectName(QStringLiteral("OtherForm"));
    other.setGeometry(600, 600, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    bool otherStillWorks = false;
    auto ticker = std::make_unique<QTimer>();
    QObject::connect(ticker.get(), &QTimer::timeout, [&] { otherStillWorks = true; });
    ticker->start(1);
    WhenListOpens([&](TDropDownListForm*) {
        // The QWindow takes the click as a window system event, which passes through the
        // application before it reaches a widget.
        QWindow* w = other.windowHandle();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 50));
    });
    QString result;
    EXPECT_FALSE(ShowDropDownList(kEdit, 80, QStringLiteral("CW"), result, &kModes));
    EXPECT_EQ(result, QStringLiteral("CW"));
    EXPECT_TRUE(otherStillWorks);  // other timers and windows ran during the wait
}

TEST(DropDownList, AnotherWindowTakingTheFocusCancels)
{
    QWidget other;
    other.setGeometry(600, 600, 200, 100);
    WhenListOpens([&](TDropDownListForm* form) {
        // Moves off CW first: a cancel that took the selected row would return SSB.
        QTest::keyClick(form->ListBox, Qt::Key_Down);
        other.show();
        other.activateWindow();
    });
    QString result;
    EXPECT_FALSE(ShowDropDownList(kEdit, 80, QStringLiteral("CW"), result, &kModes));
    EXPECT_EQ(result, QStringLiteral("CW"));
}
