/*
 * Tests the grid, the panel, the float spin edit and the drawing routines. For the grid and the
 * spin edit the plain functions for column shares, font sizes and number texts come first, and the
 * widgets built on them are then driven by keys, wheel and focus changes. Painted results are
 * checked by single pixels of an image. Error messages are recorded instead of awaited: a test
 * clears the record, causes the error and reads the record back.
 */
#include "ControlsTestHelpers.h"
#include "controls/FloatSpinEditZr.h"
#include "controls/PanelZr.h"
#include "controls/StringGridZr.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/Utils_Draw.h"
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
} // namespace

// --- grid -----------------------------------------------------------------------

TEST(StringGridZr, ColumnFitSharesTheClientWidth)
{
    const std::vector<int> requested{50, 100, 100, 200};
    // The shares are percentages of the non-fixed columns alone: 100 of 400 is 25 and 200 of 400
    // is 50. The fixed first column keeps its 50 pixels.
    const auto shares = GridColumnShares(requested, 1, 64);
    EXPECT_DOUBLE_EQ(shares[1], 25.0);
    EXPECT_DOUBLE_EQ(shares[3], 50.0);
    // A = 600 - 5 - 50 = 545: 136, 136, 272 and the remainder to the first.
    EXPECT_EQ(FitGridColumns(requested, shares, 1, 600, 1, 64), std::vector<int>({50, 137, 136, 272}));
    // 0 counts as the default width.
    EXPECT_EQ(GridColumnShares({0, 0, 64}, 1, 64), std::vector<double>({0, 50, 50}));
    // Without fixed columns the spread never exceeds the space.
    const auto fit = FitGridColumns({10, 10, 10}, GridColumnShares({10, 10, 10}, 0, 64), 0, 104, 1, 64);
    // Three columns take four grid lines, which leaves 104 - 4 = 100. A third is cut to 33, and
    // the one pixel left over goes to the first column.
    EXPECT_EQ(fit, std::vector<int>({34, 33, 33}));
    // One row: all of the height, no division by zero.
    EXPECT_EQ(FitGridRows(GridRowShares({24}, 24), 50, 1), std::vector<int>({48}));
    // Rows follow the same sum: 104 - 4 = 100, shared as 25, 25 and 50 percent.
    EXPECT_EQ(FitGridRows(GridRowShares({24, 24, 48}, 24), 104, 1), std::vector<int>({25, 25, 50}));
}

TEST(StringGridZr, AutomaticFontHeight)
{
    // The row height is first turned from pixels into points, 20 * 72 / 96 = 15, and the font size
    // is then taken from that. A limit of -1 means that there is none.
    EXPECT_EQ(AutoFontPointSize(20, 96, -1, -1), 12); // s = 15
    struct Case {
        int s, points;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {10, 8}, {14, 12}, {15, 12}, {16, 12}, {30, 26}};
    // At 72 dots per inch a pixel is a point, so the height passed in is s itself.
    for (const auto& c : cases)
        EXPECT_EQ(AutoFontPointSize(c.s, 72, -1, -1), c.points) << c.s;
    // The third argument is the lower limit and the fourth the upper one: a height of 30 would
    // give 26 points but is held at 10, and a height of 2 would give 1 but is raised to 6.
    EXPECT_EQ(AutoFontPointSize(30, 72, -1, 10), 10);
    EXPECT_EQ(AutoFontPointSize(2, 72, 6, -1), 6);

    TStringGridZr grid;
    // The setters correct the value instead of refusing it: a maximum below 8 becomes 8 and a
    // minimum of 0 becomes 1, while -1 passes through as "no limit".
    grid.SetMaxFontHeightForAutoHeight(5);
    EXPECT_EQ(grid.MaxFontHeightForAutoHeight(), 8);
    grid.SetMaxFontHeightForAutoHeight(-1);
    EXPECT_EQ(grid.MaxFontHeightForAutoHeight(), -1);
    grid.SetMinFontHeightForAutoHeight(0);
    EXPECT_EQ(grid.MinFontHeightForAutoHeight(), 1);
}

TEST(StringGridZr, WidgetFitsColumnsRowsAndRejectsBadIndexes)
{
    TStringGridZr grid(nullptr, QStringLiteral("DataGrid"));
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.SetColCount(4);
    grid.SetRowCount(5);
    grid.SetColAutoFit(true);
    grid.SetColWidths(0, 50);
    grid.SetColWidths(1, 100);
    grid.SetColWidths(2, 100);
    grid.SetColWidths(3, 200);
    grid.resize(600, 106);
    grid.show();
    // The columns are fitted to the viewport, so the widths are read only once it has its final
    // 600 pixels.
    ASSERT_TRUE(ProcessEventsUntil([&] { return grid.viewport()->width() == 600; }, 2000));
    EXPECT_EQ(grid.RealGetColWidths(0), 50);
    EXPECT_EQ(grid.RealGetColWidths(1), 137);
    EXPECT_EQ(grid.RealGetColWidths(2), 136);
    EXPECT_EQ(grid.RealGetColWidths(3), 272);
    // GetColWidths still returns the requested width and RealGetColWidths the fitted one. Keeping
    // the request lets a later fit start from the same proportions instead of from rounded
    // results.
    EXPECT_EQ(grid.GetColWidths(1), 100);

    grid.SetRowAutoFit(true);
    grid.AutoFontHeight = true;
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(grid.RealGetRowHeights(r), 20) << r; // (106 - 6) / 5
    EXPECT_EQ(grid.CellFontPointSize(2), AutoFontPointSize(20, grid.logicalDpiY(), -1, -1));
    // Without the fit the rows return to the default height of 24.
    grid.SetRowAutoFit(false);
    EXPECT_EQ(grid.RealGetRowHeights(2), 24);

    ClearRecordedMessages();
    // Valid columns are 0 to 3. A bad index gives a message rather than an exception, so the test
    // goes on and finds the two messages in the order of the calls.
    grid.SetColWidths(4, 10);
    grid.SetRowHeights(-1, 10);
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(msgs[0].Text.endsWith(QStringLiteral("Column index out of rage!")));
    EXPECT_EQ(msgs[0].Caption, QStringLiteral("Error!"));
    EXPECT_TRUE(msgs[1].Text.endsWith(QStringLiteral("Row index out of rage!")));

    // Rows: a new row holds blanks; a bad index changes nothing.
    grid.SetCells(1, 1, QStringLiteral("DL"));
    // The new row takes index 1 and pushes "DL" down to row 2. Its cells hold one space, not an
    // empty text.
    grid.InsertRow(1);
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral(" "));
    EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("DL"));
    grid.InsertRow(9);
    EXPECT_EQ(grid.RowCount(), 6);
    grid.MoveRow(2, 4);
    EXPECT_EQ(grid.Cells(1, 4), QStringLiteral("DL"));
    grid.DeleteRow(4);
    EXPECT_EQ(grid.RowCount(), 5);
    // With five rows left the last index is 4, so 5 is already out of range and nothing is
    // deleted.
    grid.DeleteRow(5);
    EXPECT_EQ(grid.RowCount(), 5);

    // The wheel moves the current row by one within the non-fixed rows.
    grid.SetRow(1);
    // An angle delta of 120 is one notch of a normal wheel; a negative value turns towards the
    // user and moves the current row down.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(grid.Row(), 2);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &up);
    // The second notch up finds the row already at 1. Row 0 is fixed, so the current row stays
    // where it is.
    QApplication::sendEvent(grid.viewport(), &up);
    EXPECT_EQ(grid.Row(), 1);
    // A touch pad's small steps add up to whole notches.
    QWheelEvent small(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Three steps of -40 make one notch of -120: the row must not change after the second step and
    // has to change with the third.
    QApplication::sendEvent(grid.viewport(), &small);
    QApplication::sendEvent(grid.viewport(), &small);
    EXPECT_EQ(grid.Row(), 1);
    QApplication::sendEvent(grid.viewport(), &small);
    EXPECT_EQ(grid.Row(), 2);
}

TEST(StringGridZr, ScreenshotShowsTheFittedGridLines)
{
    TStringGridZr grid;
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.SetColCount(4);
    grid.SetRowCount(3);
    grid.SetColAutoFit(true);
    for (int i = 0; i < 4; ++i)
        grid.SetColWidths(i, std::vector<int>{50, 100, 100, 200}[size_t(i)]);
    grid.resize(600, 80);
    grid.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return grid.RealGetColWidths(1) == 137; }, 2000));
    const QImage img = grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Row 0 is 24 pixels high and a grid line follows, so row 1 starts at 25 and y = 35 lies well
    // inside it.
    const int y = 24 + 1 + 10; // inside row 1
    // Column 0 covers x 0 to 49, which puts its line at 50. Column 1 then covers 51 to 187 with
    // its line at 188, and column 2 ends before the line at 325.
    const QRgb line = img.pixel(50, y);
    const QRgb cell = img.pixel(100, y);
    EXPECT_NE(line, cell);
    EXPECT_EQ(img.pixel(50 + 1 + 137, y), line);           // after column 1
    EXPECT_EQ(img.pixel(50 + 1 + 137 + 1 + 136, y), line); // after column 2
    EXPECT_EQ(img.pixel(187, y), cell);
    // The fixed column has the button face.
    EXPECT_EQ(img.pixel(25, y), grid.palette().color(QPalette::Button).rgb());
}

// --- panel ------------------------------------------------------------------------

TEST(PanelZr, PaintsThroughItsEvent)
{
    TPanelZr panel(nullptr, QStringLiteral("FormPanel"));
    panel.resize(40, 30);
    panel.show();
    QImage img = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Without an OnPaint handler the panel shows the plain window colour.
    EXPECT_EQ(img.pixel(20, 15), panel.palette().color(QPalette::Window).rgb());
    int resized = 0;
    panel.OnResize = [&] { ++resized; };
    panel.OnPaint = [&](QPainter& canvas) {
        canvas.fillRect(panel.rect(), QColor(10, 20, 30));
        DrawArrowUp(canvas, 20, 5, Qt::yellow);
    };
    // One pixel more is a real size change, so OnResize has to run exactly once.
    panel.resize(41, 30);
    EXPECT_EQ(resized, 1);
    img = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(2, 2), qRgb(10, 20, 30));
    EXPECT_EQ(img.pixel(20, 5), qRgb(255, 255, 0));
    // The arrow's tip is at (20, 5) and its shaft reaches 10 pixels further down, so y = 14 is
    // still inside it.
    EXPECT_EQ(img.pixel(20, 14), qRgb(255, 255, 0));
}

// --- spin edit --------------------------------------------------------------------

TEST(FloatSpinEditZr, ValueText)
{
    const QChar dot = QLatin1Char('.');
    // Equal limits, here 0 and 0, switch the range check off; with 0 and 10 the value 15 is held
    // at 10. Trailing zeros are dropped, so 2.50 becomes "2.5" and 3.999, rounded to 4.00, becomes
    // "4".
    EXPECT_EQ(FloatSpinText(1.05, 0, 0, 2, dot), QStringLiteral("1.05"));
    EXPECT_EQ(FloatSpinText(2.50, 0, 0, 2, dot), QStringLiteral("2.5"));
    EXPECT_EQ(FloatSpinText(3.999, 0, 0, 2, dot), QStringLiteral("4"));
    EXPECT_EQ(FloatSpinText(-0.5, 0, 0, 2, dot), QStringLiteral("-0.5"));
    EXPECT_EQ(FloatSpinText(0.125, 0, 0, 2, dot), QStringLiteral("0.12")); // ties to even
    // With no decimals the value is cut, not rounded: 3.7 gives "3".
    EXPECT_EQ(FloatSpinText(3.7, 0, 0, 0, dot), QStringLiteral("3"));
    EXPECT_EQ(FloatSpinText(15, 0, 10, 2, dot), QStringLiteral("10"));
    EXPECT_EQ(FloatSpinText(14074.5, 0, 0, 1, QLatin1Char(',')), QStringLiteral("14074,5"));
    // Magnitudes and digit counts beyond a 64-bit integer keep their digits.
    EXPECT_EQ(FloatSpinText(1e20, 0, 0, 2, dot), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(FloatSpinText(-1e20, 0, 0, 0, dot), QStringLiteral("-100000000000000000000"));
    EXPECT_EQ(FloatSpinText(1.5, 0, 0, 20, dot), QStringLiteral("1.5"));
    // A negative value that shrinks to zero loses its sign, so that the editor never shows "-0".
    EXPECT_EQ(FloatSpinText(-0.4, 0, 0, 0, dot), QStringLiteral("0"));
    EXPECT_EQ(FloatSpinText(-0.001, 0, 0, 2, dot), QStringLiteral("0"));

    struct Case {
        const char* text;
        int decimal;
        bool ok;
        double value;
    } cases[] = {
        {"-7.5", 2, true, -7.5}, {"7.123", 2, true, 7.12}, {"-0.5", 2, true, -0.5}, {"", 2, true, 0},
        {"15", 2, true, 15},     {"+3.25", 1, true, 3.2},  {"7.9", 0, true, 7},     {"abc", 2, false, 0},
        {"1.2.3", 2, false, 0},  {"1-2", 2, false, 0},     {".", 2, false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a successful parse that forgets to set the
        // result is noticed. For a failed parse the value is not checked.
        double v = -1;
        EXPECT_EQ(FloatSpinParse(QString::fromLatin1(c.text), c.decimal, dot, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

namespace {
// A shown window with the spin edit and a second editor to move the focus to. The spin edit reads
// its text when it loses the focus, so a test calls Type, then Leave, and then looks at Value. The
// window owns both children, which is why the plain pointers are not deleted here.
struct TSpinFixture {
    QWidget window;
    TFloatSpinEditZr* spin;
    QLineEdit* other;
    TSpinFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        spin = new TFloatSpinEditZr(&window, QStringLiteral("FreqEdit"));
        other = new QLineEdit(&window);
        layout->addWidget(spin);
        layout->addWidget(other);
        window.show();
        // Keyboard focus exists only in the active window; without this line setFocus could leave
        // hasFocus false and the wait would run out.
        QApplication::setActiveWindow(&window);
        spin->setFocus(Qt::TabFocusReason);
        ProcessEventsUntil([this] { return spin->hasFocus(); }, 2000);
    }
    void Leave()
    {
        other->setFocus();
        // Waits for the focus to arrive, because the typed text has been read by then.
        ProcessEventsUntil([this] { return other->hasFocus(); }, 2000);
    }
    void Type(const QString& s)
    {
        spin->setFocus(Qt::TabFocusReason);
        ProcessEventsUntil([this] { return spin->hasFocus(); }, 2000);
        // Selects the old text so that the typed keys replace it instead of being added to it.
        spin->selectAll();
        QTest::keyClicks(spin, s);
    }
};
} // namespace

TEST(FloatSpinEditZr, TypingAndLeavingSetsTheValue)
{
    TSpinFixture f;
    EXPECT_EQ(f.spin->text(), QStringLiteral("0"));
    int changes = 0;
    f.spin->OnChange = [&] { ++changes; };
    f.Type(QStringLiteral("7.123"));
    // OnChange already runs while typing, before the text has been turned into a value.
    EXPECT_GT(changes, 0);
    f.Leave();
    EXPECT_DOUBLE_EQ(f.spin->Value(), 7.12);
    EXPECT_EQ(f.spin->text(), QStringLiteral("7.12"));

    f.Type(QStringLiteral("-7.5"));
    f.Leave();
    EXPECT_DOUBLE_EQ(f.spin->Value(), -7.5);

    f.spin->SetMinValue(0);
    f.spin->SetMaxValue(10);
    f.Type(QStringLiteral("15"));
    f.Leave();
    EXPECT_DOUBLE_EQ(f.spin->Value(), 10);
    EXPECT_EQ(f.spin->text(), QStringLiteral("10"));
    // The text shows the value read back also when the value stays the same.
    f.Type(QStringLiteral("15"));
    f.Leave();
    EXPECT_DOUBLE_EQ(f.spin->Value(), 10);
    EXPECT_EQ(f.spin->text(), QStringLiteral("10"));
    f.spin->SetValue(7.12);
    f.Type(QStringLiteral("7.123"));
    f.Leave();
    EXPECT_DOUBLE_EQ(f.spin->Value(), 7.12);
    EXPECT_EQ(f.spin->text(), QStringLiteral("7.12"));

    // Letters are dropped; Up and Down step by the increment.
    f.Type(QStringLiteral("4x"));
    EXPECT_EQ(f.spin->text(), QStringLiteral("4"));
    // Leaving first turns the text into the value 4, from which the steps below count: up to 4.5,
    // then twice down to 3.5.
    f.Leave();
    f.spin->Increment = 0.5;
    f.spin->setFocus();
    QTest::keyClick(f.spin, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(f.spin->Value(), 4.5);
    QTest::keyClick(f.spin, Qt::Key_Down);
    QTest::keyClick(f.spin, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(f.spin->Value(), 3.5);
    // Read-only stops the arrow keys as well as typing.
    f.spin->setReadOnly(true);
    QTest::keyClick(f.spin, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(f.spin->Value(), 3.5);
    f.spin->setReadOnly(false);

    // The spin button steps too.
    TSpinButtonZr* b = f.spin->Button();
    // A click near the top hits the upper half, which steps up; one 2 pixels above the bottom edge
    // steps down.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, 2));
    EXPECT_DOUBLE_EQ(f.spin->Value(), 4);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, b->height() - 2));
    EXPECT_DOUBLE_EQ(f.spin->Value(), 3.5);
}

TEST(FloatSpinEditZr, UnreadableTextAndDisabledEditor)
{
    TSpinFixture f;
    f.spin->SetValue(5);
    ClearRecordedMessages();
    // Each character is allowed by itself, so the key filter lets the text in and only reading it
    // on leaving fails. The value then becomes 0; the earlier 5 is not kept.
    f.Type(QStringLiteral("1-2"));
    f.Leave();
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].Text.endsWith(QStringLiteral("Not valid value! Value: 1-2")));
    EXPECT_EQ(msgs[0].Caption, QStringLiteral("Error!"));
    EXPECT_DOUBLE_EQ(f.spin->Value(), 0);

    // Opening a pop-up menu is no leaving: the text is not read yet.
    ClearRecordedMessages();
    // A lone minus sign is the start of a number but not yet one. Reading it when the menu opens
    // would give a message in the middle of the input.
    f.Type(QStringLiteral("-"));
    QMenu menu(f.spin);
    menu.addAction(QStringLiteral("Paste"));
    menu.popup(f.spin->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return menu.isVisible(); }, 2000));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(f.spin->text(), QStringLiteral("-"));
    menu.close();
    f.Leave();
    EXPECT_EQ(RecordedMessages().size(), 1u);

    // Neither typing nor Backspace may change the text, which still shows the 0 left by the failed
    // read. SetValue below works in spite of this, since it is not keyboard input.
    f.spin->EditorEnabled = false;
    f.Type(QStringLiteral("9"));
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    EXPECT_EQ(f.spin->text(), QStringLiteral("0"));
    f.spin->SetDecimal(3);
    f.spin->SetValue(1.23456);
    EXPECT_EQ(f.spin->text(), QStringLiteral("1.235"));
}

TEST(FloatSpinEditZr, ScreenshotShowsTheSpinButton)
{
    TFloatSpinEditZr spin;
    spin.resize(120, 24);
    spin.show();
    const QImage img = spin.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect b = spin.Button()->geometry();
    // The button is 15 pixels wide and sits at the right edge, with at most 2 pixels of frame
    // beside it.
    EXPECT_EQ(b.width(), 15);
    EXPECT_GE(b.left(), 120 - 15 - 2);
    const QRgb face = spin.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(img.pixel(b.left() + 3, b.top() + 2), face);
    // The up arrow's middle is drawn in the button text colour.
    const int half = b.height() / 2;
    EXPECT_TRUE(NearColor(img.pixel(b.left() + 7, b.top() + half / 2 + 1),
                          spin.palette().color(QPalette::ButtonText).rgb(), 40));
    EXPECT_NE(img.pixel(b.left() - 10, 12), face);
}

// --- drawing routines -------------------------------------------------------------

TEST(UtilsDraw, ArrowsFillTheirPolygons)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::blue);
        // The given point is the tip. The head widens to 5 pixels on either side at x = 15, and
        // the shaft, 2 pixels on either side of the middle, ends at x = 10.
        DrawArrowRight(p, 20, 20, Qt::red);
        EXPECT_EQ(p.pen().color(), QColor(Qt::blue)); // restored
    }
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(img.pixel(20, 20), red); // tip
    EXPECT_EQ(img.pixel(15, 15), red); // head corners
    EXPECT_EQ(img.pixel(15, 25), red);
    EXPECT_EQ(img.pixel(10, 18), red); // tail
    EXPECT_EQ(img.pixel(10, 22), red);
    EXPECT_EQ(img.pixel(17, 18), red);
    EXPECT_EQ(img.pixel(12, 17), white); // beside the shaft
    EXPECT_EQ(img.pixel(9, 20), white);
    EXPECT_EQ(img.pixel(21, 20), white);

    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawArrowUp(p, 20, 20, Qt::red);
    }
    EXPECT_EQ(img.pixel(20, 20), red);
    EXPECT_EQ(img.pixel(15, 25), red);
    EXPECT_EQ(img.pixel(25, 25), red);
    EXPECT_EQ(img.pixel(18, 30), red);
    EXPECT_EQ(img.pixel(22, 30), red);
    EXPECT_EQ(img.pixel(16, 28), white);
    EXPECT_EQ(img.pixel(20, 19), white);
}

TEST(UtilsDraw, AlphaFillsBlendOverWhatIsDrawn)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // The corners are given in reverse, so the rectangle has a negative size until it is put
        // in order; the area from 10 to 30 must be filled all the same.
        FillRectAlpha(p, QRect(QPoint(30, 30), QPoint(10, 10)), QColor(255, 0, 0), 128); // reversed
    }
    // Alpha 128 over white leaves 255 - 128 = 127 of green and blue, while red stays at 255.
    EXPECT_TRUE(NearColor(img.pixel(15, 15), qRgb(255, 127, 127), 1));
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));

    img.fill(Qt::black);
    {
        QPainter p(&img);
        // The number 2 is the index of the last point used, so three points form a triangle and
        // (99, 99) is left out. Its slanted side runs where x + y = 39: (5, 5) lies inside and
        // (35, 35) outside.
        PaintInClipBox(p, {{0, 0}, {39, 0}, {0, 39}, {99, 99}}, 2, 80, QColor(0, 0, 255));
    }
    EXPECT_TRUE(NearColor(img.pixel(5, 5), qRgb(0, 0, 80), 1));
    EXPECT_EQ(img.pixel(35, 35), qRgb(0, 0, 0)); // outside the triangle
}

TEST(UtilsDraw, RotatedTextTurnsCounterClockwise)
{
    QImage img(120, 120, QImage::Format_RGB32);
    // Counts the dark pixels of a rectangle, both edges included. The tests ask for more than 20
    // instead of an exact count, because the shapes depend on the installed font.
    auto inked = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        // At angle 0 the point is the top left corner of the text: the ink starts at row 60 or
        // below and none lies above.
        TextOutRotated(p, 0, 10, 60, QStringLiteral("MMMM"));
    }
    EXPECT_GT(inked(QRect(10, 60, 60, 20)), 20);
    EXPECT_EQ(inked(QRect(0, 0, 120, 59)), 0);

    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        TextOutRotated(p, 90, 60, 100, QStringLiteral("MMMM"));
    }
    // Written upwards from (60, 100), the glyphs' tops towards the left.
    EXPECT_GT(inked(QRect(60, 40, 20, 61)), 20);
    EXPECT_EQ(inked(QRect(0, 0, 59, 120)), 0);
    EXPECT_EQ(inked(QRect(0, 102, 120, 18)), 0);
}

TEST(Controls, PublishedPropertiesAreReachableByName)
{
    TStringGridZr grid;
    // setProperty returns true only for a declared property. For an unknown name QObject would
    // store a dynamic property and return false, so the result shows that the name is really
    // published.
    EXPECT_TRUE(grid.setProperty("ColAutoFit", true));
    EXPECT_TRUE(grid.ColAutoFit());
    EXPECT_TRUE(grid.setProperty("MaxFontHeightForAutoHeight", 5));
    // The 5 comes back as 8, so access by name goes through the same correction as the setter.
    EXPECT_EQ(grid.property("MaxFontHeightForAutoHeight").toInt(), 8);
    TFloatSpinEditZr spin;
    EXPECT_TRUE(spin.setProperty("Decimal", 1));
    EXPECT_TRUE(spin.setProperty("Value", 2.25));
    // 2.25 lies exactly half-way between 2.2 and 2.3 and goes to the even digit. Decimal is set
    // before Value here, so one decimal already applies.
    EXPECT_EQ(spin.text(), QStringLiteral("2.2"));
    EXPECT_TRUE(spin.setProperty("Increment", 0.1));
    EXPECT_DOUBLE_EQ(spin.Increment, 0.1);
}
