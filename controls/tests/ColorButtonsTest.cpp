/*
 * Tests the button matrix from its arithmetic up to real widgets. ColorButtonsLayout turns a panel
 * size and the column, row and group counts into positions, and TColorButtonsZr applies them to
 * buttons on a panel, inside a scroll box when not every row is visible at once. The remaining
 * tests cover single buttons: the group rule for the down state, the place of the picture and the
 * clicks of a double click.
 */
#include "controls/ColorButtonZr.h"
#include "Utils/tests/support/TestSupport.h"
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QMouseEvent>
#include <gtest/gtest.h>

TEST(ColorButtonsLayout, TwelveColumnsInGroupsOfFour)
{
    const TColorButtonsLayout l = ColorButtonsLayout(400, 100, 12, 4, 4);
    EXPECT_EQ(l.GapTotal, 10);
    // (400 - 10) / 12 = 32.5, cut to 32. The pixels lost this way go to the last column, which is
    // 35 wide: it starts at 363 and ends at 398.
    EXPECT_EQ(l.ColumnWidth, 32);
    EXPECT_EQ(l.Lefts[0], 1);
    EXPECT_EQ(l.Lefts[3], 1 + 3 * 32);
    EXPECT_EQ(l.Lefts[4], l.Lefts[3] + 32 + 5);  // gaps before columns 4 and 8
    EXPECT_EQ(l.Lefts[5], l.Lefts[4] + 32);
    EXPECT_EQ(l.Lefts[8], l.Lefts[7] + 32 + 5);
    EXPECT_EQ(l.Lefts[11], l.Lefts[10] + 32);
    EXPECT_EQ(l.Widths[10], 32);
    EXPECT_EQ(l.Lefts[11] + l.Widths[11], 398);  // the last column ends at 398
    EXPECT_EQ(l.RowHeight, 25);
}

TEST(ColorButtonsLayout, GapsRowHeightsAndOneColumn)
{
    const TColorButtonsLayout nine = ColorButtonsLayout(400, 100, 9, 4, 4);
    EXPECT_EQ(nine.GapTotal, 11);
    EXPECT_EQ(nine.Lefts[4], nine.Lefts[3] + nine.ColumnWidth + 5);
    EXPECT_EQ(nine.Lefts[8], nine.Lefts[7] + nine.ColumnWidth);  // no gap before the last column

    // Rounding up is kept only when the rows still fit, so that the last row is not cut off at the
    // bottom.
    EXPECT_EQ(ColorButtonsLayout(400, 95, 4, 10, 4).RowHeight, 9);  // 9.5 rounds to 10, 100 > 95
    EXPECT_EQ(ColorButtonsLayout(400, 100, 4, 10, 4).RowHeight, 10);
    EXPECT_EQ(ColorButtonsLayout(400, 100, 4, 3, 4).RowHeight, 33);

    EXPECT_EQ(ColorButtonsLayout(400, 100, 4, 2, 4).GapTotal, 0);  // one group: no gaps
    const TColorButtonsLayout one = ColorButtonsLayout(200, 50, 1, 1, 1);
    EXPECT_EQ(one.Lefts[0], 1);
    EXPECT_EQ(one.Widths[0], 198);
}

TEST(ColorButtons, MatrixOnAPanelAndScrolling)
{
    QWidget panel;
    panel.resize(400, 100);
    panel.show();
    TColorButtonsZr matrix(&panel);
    int clicks = 0;
    TColorButtonZr* last = nullptr;
    matrix.CreateButtons(12, 4, 4, 4, [&](TColorButtonZr* b) { ++clicks; last = b; }, {});
    ASSERT_NE(matrix.GetButton(11, 3), nullptr);
    EXPECT_EQ(matrix.GetButton(12, 0), nullptr);
    EXPECT_EQ(matrix.GetButton(5), matrix.GetButton(5, 0));
    // A single index counts along the rows: 13 = 1 * 12 + 1 is column 1 of row 1.
    EXPECT_EQ(matrix.GetButton(13), matrix.GetButton(1, 1));
    EXPECT_EQ(matrix.ScrollBox(), nullptr);
    EXPECT_EQ(matrix.GetButton(11, 2)->geometry(), QRect(363, 2 * 25 + 1, 35, 25));
    EXPECT_EQ(matrix.GetButton(4, 0)->x(), 134);

    matrix.GetButton(2, 1)->setObjectName(QStringLiteral("Macro7"));
    EXPECT_EQ(matrix.ButtonByName(QStringLiteral("Macro7")), matrix.GetButton(2, 1));
    EXPECT_EQ(matrix.ButtonByName(QStringLiteral("Nothing")), nullptr);
    matrix.GetButton(2, 1)->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(last, matrix.GetButton(2, 1));

    panel.resize(800, 100);  // the panel's resize lays the buttons out again
    EXPECT_EQ(matrix.GetButton(11, 0)->x() + matrix.GetButton(11, 0)->width(), 798);

    // A second CreateButtons replaces the first matrix, so button pointers from before are not
    // used again. Five visible rows in 100 pixels make a row 20 high, and one scroll step moves by
    // one row.
    matrix.CreateButtons(3, 10, 5, 3, {}, {});  // rebuilt: five of ten rows visible
    ASSERT_NE(matrix.ScrollBox(), nullptr);
    EXPECT_EQ(matrix.ScrollBox()->geometry(), panel.rect());
    EXPECT_EQ(matrix.GetButton(0, 9)->parentWidget(), matrix.ScrollBox()->widget());
    EXPECT_EQ(matrix.GetButton(0, 0)->height(), 20);
    EXPECT_EQ(matrix.ScrollBox()->verticalScrollBar()->singleStep(), 20);
    matrix.FreeButtons();
    EXPECT_EQ(matrix.GetButton(0, 0), nullptr);
    EXPECT_EQ(matrix.ScrollBox(), nullptr);
}

TEST(ColorButtons, DownReleasesTheOthersOfItsGroupOnTheSameParent)
{
    // Declared before the buttons, because locals are destroyed in reverse order: the buttons
    // leave their parent first, and the panel never tries to delete objects that live on the
    // stack.
    QWidget panel, otherPanel;
    TColorButtonZr a(&panel), b(&panel), c(&panel), other(&otherPanel);
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    c.SetGroupIndex(2);
    other.SetGroupIndex(1);
    c.SetDown(true);
    other.SetDown(true);
    a.SetDown(true);
    b.SetDown(true);
    EXPECT_FALSE(a.Down());
    EXPECT_TRUE(b.Down());
    EXPECT_TRUE(c.Down());      // another group
    EXPECT_TRUE(other.Down());  // another panel

    TColorButtonZr free1(&panel), free2(&panel);  // group 0: independent
    free1.SetDown(true);
    free2.SetDown(true);
    EXPECT_TRUE(free1.Down());
    EXPECT_TRUE(free2.Down());
    EXPECT_TRUE(b.Down());
}

TEST(ColorButtons, PicturePlacesAndDoubleClick)
{
    const QSize button(40, 30), picture(11, 10);
    // The half sizes are cut separately: 40 / 2 - 11 / 2 = 20 - 5 = 15, where (40 - 11) / 2 would
    // give 14. At the edges 3 pixels stay free at the left and top and 2 at the right and bottom,
    // as in 40 - 11 - 2 = 27.
    EXPECT_EQ(PicturePlace(PLCenterTop, button, picture), QPoint(15, 3));  // 20 - 5
    EXPECT_EQ(PicturePlace(PLCenterBottom, button, picture), QPoint(15, 18));
    EXPECT_EQ(PicturePlace(PLCenterLeft, button, picture), QPoint(3, 10));
    EXPECT_EQ(PicturePlace(PLCenterRight, button, picture), QPoint(27, 10));
    EXPECT_EQ(PicturePlace(PLCenter, button, picture), QPoint(15, 10));

    TColorButtonZr b;
    b.resize(40, 30);
    b.show();
    QSignalSpy clicked(&b, &QPushButton::clicked);
    // What the system sends for a double click: the second press arrives as a double click.
    const QPointF at(10, 10);
    const QPointF global = b.mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&b, &e);
    }
    // The double-click event has to count as a second press; otherwise the second release would
    // give no click and fast clicking would lose every other one.
    EXPECT_EQ(clicked.count(), 2);
}
