/*
 * Drives the editor as a real widget: key, mouse, wheel and input method events go in through Qt,
 * and the text, selection, scroll position, clipboard or grabbed pixels are checked afterwards.
 * Tests that depend on the focus use TEditFixture, which puts the editor beside a second control
 * that can take the focus away; the others create a bare TEditZr. Focus changes and layout may
 * need the event loop, so such checks run events until the expected state appears. The clipboard
 * is shared by the tests in the process, so what one copies is still there for the next.
 */
#include "ControlsTestHelpers.h"
#include "controls/EditZr.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
// An editor in a window of its own, shown and focused.
struct TEditFixture {
    // Owns both controls below through Qt's parent link, so the raw pointers are valid as long as
    // the fixture and are not deleted by hand.
    QWidget window;
    TEditZr* edit;
    QLineEdit* other;
    TEditFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new TEditZr(&window, QStringLiteral("RxEdit"));
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(300, 200);
        window.show();
        // A widget gets the keyboard focus only in the active window, so activation comes before
        // setFocus, and the loop below gives the window system time to deliver it.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        ProcessEventsUntil([this] { return edit->hasFocus(); }, 2000);
    }
    // A point in viewport coordinates, halfway down the line and dx pixels right of the left edge
    // of cell x. The default of 1 stays in the cell's left half, so a click puts the caret before
    // that character and not after it.
    QPoint CellPoint(int x, int y, int dx = 1) const
    {
        const QPoint p = edit->CursorToMouse(x, y);
        return p + QPoint(dx, edit->LineHeight() / 2);
    }
};


// Counts the matching pixels of r, which must lie inside the image. QRect's right() and bottom()
// are the last pixels within the rectangle, so both loops include them.
int CountPixels(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& match)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(img.pixel(x, y)))
                ++n;
    return n;
}
} // namespace

TEST(EditZrWidget, TypingBackspaceEnterAndCharCase)
{
    TEditFixture f;
    EXPECT_EQ(f.edit->objectName(), QStringLiteral("RxEdit"));
    QTest::keyClicks(f.edit, QStringLiteral("cq de"));
    EXPECT_EQ(f.edit->Text(), QStringLiteral("cq de"));
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QTest::keyClick(f.edit, Qt::Key_Return);
    // Set only after the first line is typed: "cq d" keeps its small letters, and just the keys
    // that follow are turned into capitals.
    f.edit->SetCharCase(TEditCharCase::ecUpperCase);
    QTest::keyClicks(f.edit, QStringLiteral("dl1abc"));
    EXPECT_EQ(f.edit->Text(), QStringLiteral("cq d\r\nDL1ABC"));
    QTest::keyClick(f.edit, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.edit->SelText(), QStringLiteral("DL1ABC"));
    QTest::keyClick(f.edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("DL1ABC"));

    // The read-only prefix holds under real key events too.
    f.edit->SetCharCase(TEditCharCase::ecNormal);
    f.edit->SetText(QStringLiteral("Prompt> "));
    // Protects positions 0 to 4, "Promp". Backspace at 5 would take the "p" at 4 and is refused,
    // while "x" goes in at 5, before the "t".
    f.edit->SetReadOnlyPos(5);
    f.edit->SetTextPosition(5);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QTest::keyClicks(f.edit, QStringLiteral("x")); // at 5: writable
    EXPECT_EQ(f.edit->Text(), QStringLiteral("Prompxt> "));

    // Text an input method composes (dead keys, compose sequences) is typed.
    QInputMethodEvent composed;
    // The commit string arrives without a key press. The caret stands at 6, behind the "x", so the
    // letter lands there.
    composed.setCommitString(QStringLiteral("\u00e4"));
    QApplication::sendEvent(f.edit, &composed);
    EXPECT_EQ(f.edit->Text(), QStringLiteral("Prompx\u00e4t> "));
}

TEST(EditZrWidget, EnterAndTabGoToTheWindowUnlessWanted)
{
    TEditFixture f;
    f.edit->SetWantReturns(false);
    // Built by hand because the accepted flag has to be read afterwards: an ignored key event is
    // what Qt passes on to the parent window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(f.edit, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(f.edit->LineCount(), 1);
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_TRUE(ProcessEventsUntil([&] { return f.other->hasFocus(); }, 2000));

    f.edit->SetWantTabs(true);
    f.edit->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.edit->hasFocus(); }, 2000));
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_TRUE(f.edit->hasFocus());
    // Wanting tabs only keeps the focus here; no tab character is put into the text.
    EXPECT_EQ(f.edit->Text(), QString());
}

TEST(EditZrWidget, MouseSelectsAndCopiesOnRelease)
{
    TEditFixture f;
    f.edit->SetCopyAfterSelect(true);
    f.edit->SetText(QStringLiteral("CQ DX DL1ABC"));
    // Removes what an earlier test may have copied, so the clipboard check below can only see this
    // test's text.
    QGuiApplication::clipboard()->clear();
    // Cell 7 is the "L" of DL1ABC, which starts at 6; the double click takes the whole word around
    // it.
    QTest::mouseDClick(f.edit->viewport(), Qt::LeftButton, {}, f.CellPoint(7, 0));
    EXPECT_EQ(f.edit->SelText(), QStringLiteral("DL1ABC"));
    // A right click inside the selection keeps it, a left click clears it.
    QTest::mousePress(f.edit->viewport(), Qt::RightButton, {}, f.CellPoint(8, 0));
    QTest::mouseRelease(f.edit->viewport(), Qt::RightButton, {}, f.CellPoint(8, 0));
    EXPECT_EQ(f.edit->SelText(), QStringLiteral("DL1ABC"));
    QTest::mouseClick(f.edit->viewport(), Qt::LeftButton, {}, f.CellPoint(1, 0));
    EXPECT_FALSE(f.edit->HasSelection());
    EXPECT_EQ(f.edit->CaretXY(), CaretCoord(1, 0));

    QTest::mousePress(f.edit->viewport(), Qt::LeftButton, {}, f.CellPoint(0, 0));
    // For a move, the button argument is NoButton and the held buttons come after it; the left one
    // there makes this a drag. With dx 0 the point is on the left edge of cell 2, right behind
    // "CQ".
    QMouseEvent move(QEvent::MouseMove, QPointF(f.CellPoint(2, 0, 0)),
                     f.edit->viewport()->mapToGlobal(QPointF(f.CellPoint(2, 0, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.edit->viewport(), &move);
    QTest::mouseRelease(f.edit->viewport(), Qt::LeftButton, {}, f.CellPoint(2, 0, 0));
    EXPECT_EQ(f.edit->SelText(), QStringLiteral("CQ"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("CQ"));

    // A pop-up menu keeps the selection it works on; losing the focus to
    // another control clears it.
    f.edit->SelectAll();
    // Declared after the fixture and so destroyed before it. Were the editor to go first, it would
    // delete this child, which lives on the stack.
    QMenu menu(f.edit);
    menu.addAction(QStringLiteral("Copy"));
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu.popup(f.edit->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return menu.isVisible(); }, 2000));
    EXPECT_EQ(f.edit->SelText(), QStringLiteral("CQ DX DL1ABC"));
    menu.close();
    f.other->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.other->hasFocus(); }, 2000));
    EXPECT_FALSE(f.edit->HasSelection());
}

TEST(EditZrWidget, ScrollBarsFollowTheText)
{
    TEditFixture f;
    f.edit->SetScrollBars(TZrScrollStyle::ssVertical);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    f.edit->SetText(lines.join(QStringLiteral("\r\n")));
    QScrollBar* bar = f.edit->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isEnabled());
    // The highest value is the first visible line at which the last line is still in view: with 10
    // visible lines, for example, 40 - 10 = 30.
    EXPECT_EQ(bar->maximum(), 40 - f.edit->VisibleLineCount());
    EXPECT_EQ(bar->value(), f.edit->FirstVisibleLine());
    int scrolled = 0;
    // Hooked up after SetText has scrolled to the caret at the end, so only the move of the bar to
    // 0 is counted.
    f.edit->OnFirstVisibleLineChange = [&] { ++scrolled; };
    bar->setValue(0);
    EXPECT_EQ(f.edit->FirstVisibleLine(), 0);
    EXPECT_EQ(scrolled, 1);
    // Three lines a notch; a touch pad's small steps add up to notches.
    QWheelEvent small(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.edit->viewport(), &small);
    EXPECT_EQ(f.edit->FirstVisibleLine(), 0);
    QApplication::sendEvent(f.edit->viewport(), &small);
    EXPECT_EQ(f.edit->FirstVisibleLine(), 3);
    QTest::keyClick(f.edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(f.edit->horizontalScrollBar()->isVisible());
}

TEST(EditZrWidget, ActivateEditTakesTheFocus)
{
    TEditFixture f;
    // Takes the focus away first, otherwise the final check would hold without ActivateEdit doing
    // anything.
    f.other->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.other->hasFocus(); }, 2000));
    f.edit->ActivateEdit(); // posted: runs from the event loop
    EXPECT_FALSE(f.edit->hasFocus());
    EXPECT_TRUE(ProcessEventsUntil([&] { return f.edit->hasFocus(); }, 2000));
}

TEST(EditZrWidget, PaintsPerCharacterColoursBorderAndShadow)
{
    TEditZr edit(nullptr, QStringLiteral("Shot"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    edit.SetFont(font);
    edit.SetBorderWidth(2);
    edit.SetBorderColor(QColor(0, 0, 255));
    edit.resize(220, 60);
    edit.AddString(QStringLiteral("W"), clRed, clYellow, {});
    edit.AddString(QStringLiteral("W"), RGBToColor(0, 160, 0), clWhite, {});
    edit.show();
    // RGB32 has no transparency, so pixel() can be compared directly with qRgb values.
    QImage img = edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(220, 60));
    // The border of 2 pixels is taken off each side: 220 - 4 = 216 and 60 - 4 = 56.
    EXPECT_EQ(edit.viewport()->geometry(), QRect(2, 2, 216, 56));

    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, 30), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(219, 59), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(2, 30), qRgb(255, 255, 255)); // inside the border: Color

    const QPoint origin = edit.viewport()->pos();
    const auto& line = edit.Strings().FArray[0].FItems;
    // CursorToMouse counts from the viewport, but the picture shows the whole widget, so the
    // viewport's offset is added.
    const QRect cellA(origin + edit.CursorToMouse(0, 0), QSize(line[0].W, edit.LineHeight()));
    const QRect cellB(origin + edit.CursorToMouse(1, 0), QSize(line[1].W, edit.LineHeight()));
    // The first cell is filled with its own background and written in red.
    EXPECT_EQ(img.pixel(cellA.topLeft()), qRgb(255, 255, 0));
    // The tolerance of 60 admits the softened edges of the letter but not its background: yellow
    // differs from red by 255 in green.
    EXPECT_GT(CountPixels(img, cellA, [](QRgb c) { return NearColor(c, qRgb(255, 0, 0), 60); }), 5);
    EXPECT_EQ(CountPixels(img, cellB, [](QRgb c) { return NearColor(c, qRgb(255, 0, 0), 60); }), 0);
    EXPECT_GT(CountPixels(img, cellB, [](QRgb c) { return NearColor(c, qRgb(0, 160, 0), 60); }), 5);
    EXPECT_EQ(img.pixel(cellB.right() + 20, cellB.center().y()), qRgb(255, 255, 255));

    // Unfocused with the shadow on: every component 48 darker.
    edit.SetOverShadowNotActive(true);
    ASSERT_FALSE(edit.hasFocus());
    img = edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(cellB.right() + 20, cellB.center().y()), qRgb(207, 207, 207));
    // 255 - 48 = 207 for red and green; blue is already 0 and stays there instead of wrapping
    // round.
    EXPECT_EQ(img.pixel(cellA.topLeft()), qRgb(207, 207, 0));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 255)); // the border is not darkened
}

// One editor given font after font measures and paints each as that font
// does: fonts that differ in their styles alone, in size or in family.
TEST(EditZrWidget, EachNewFontMeasuresAndPaintsAsOnAFreshEditor)
{
    auto font = [](const char* family, int pixels, bool bold, bool italic) {
        QFont f{QString::fromLatin1(family)};
        f.setPixelSize(pixels);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    };
    // Neighbours differ in style, size or family, and the third font repeats the first, so going
    // back from bold to regular is covered too.
    const QFont fonts[] = {font("DejaVu Sans", 20, false, false), font("DejaVu Sans", 20, true, false),
                           font("DejaVu Sans", 20, false, false), font("DejaVu Sans", 12, false, false),
                           font("DejaVu Sans", 12, true, true),   font("DejaVu Serif", 12, true, true),
                           font("DejaVu Serif", 26, false, true)};
    auto shot = [](TEditZr& edit) {
        edit.resize(260, 60);
        edit.SetText(QStringLiteral("DL1ABC"));
        // The end position is included, so characters 2 and 3, "1A", become bold. The styles given
        // replace those of the font, which leaves these two upright even in an italic one.
        edit.SetFontXY(2, 0, 3, 0, clRed, clWhite, TFontStyle::fsBold);
        return edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Kept through the whole loop while a fresh editor is made for each font, so a width or glyph
    // left over from the font before shows up as a difference.
    TEditZr reused;
    for (const QFont& f : fonts) {
        SCOPED_TRACE(f.toString().toStdString());
        reused.SetFont(f);
        TEditZr fresh;
        fresh.SetFont(f);
        const QImage picture = shot(reused);
        EXPECT_EQ(reused.LineHeight(), QFontMetrics(f).height());
        // Each character as wide as its own style of the font makes it.
        const auto& items = reused.Strings().FArray[0].FItems;
        ASSERT_EQ(items.size(), 6u);
        for (size_t i = 0; i < items.size(); ++i) {
            QFont styled = f;
            styled.setBold(items[i].FontStyles.testFlag(TFontStyle::fsBold));
            styled.setItalic(items[i].FontStyles.testFlag(TFontStyle::fsItalic));
            // Measured one character at a time, because the editor keeps a width per character;
            // the advance of the whole string could include kerning.
            EXPECT_EQ(items[i].W, QFontMetrics(styled).horizontalAdvance(QStringLiteral("DL1ABC")[qsizetype(i)])) << i;
        }
        EXPECT_EQ(picture, shot(fresh));
    }
}

TEST(EditZrWidget, WrapFollowsTheWidth)
{
    TEditZr edit;
    // Without border and margins the text area is as wide as the widget, so the width set below is
    // the width used for wrapping.
    edit.SetBorderStyle(TZrBorderStyle::bsNone);
    edit.SetMargins(QMargins(0, 0, 0, 0));
    edit.SetWordWrap(true);
    edit.SetText(QStringLiteral("abcd efgh ijkl"));
    // Ten "a" cells wide: the text breaks after the second blank.
    QFontMetrics fm(edit.Font());
    int ten = 0;
    for (QChar c : QStringLiteral("abcd efgh "))
        ten += fm.horizontalAdvance(c);
    // One spare pixel is too little for the "i" that follows, so the line keeps exactly the ten
    // characters up to the second blank.
    edit.resize(ten + 1, 100);
    edit.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return edit.EditorTextRect().width() == ten + 1; }, 2000));
    EXPECT_EQ(edit.GetStrings(0), QStringLiteral("abcd efgh "));
    EXPECT_EQ(edit.GetStrings(1), QStringLiteral("ijkl"));
    // Position 12 is column 2 of the second line, since the first holds ten characters and a soft
    // break counts nothing. It must still be 12 when the wider window joins the lines.
    edit.SetTextPosition(12);
    edit.resize(ten * 3, 100);
    ASSERT_TRUE(ProcessEventsUntil([&] { return edit.LineCount() == 1; }, 2000));
    EXPECT_EQ(edit.TextPosition(), 12);
}

TEST(EditZrWidget, PublishedPropertiesAreReachableByName)
{
    TEditZr edit;
    // setProperty returns true only for a declared property that takes the value; a misspelt name
    // would create a dynamic property and return false. The case is set before the text, so "cq"
    // is stored as "CQ".
    EXPECT_TRUE(edit.setProperty("CharCase", int(TEditCharCase::ecUpperCase)));
    EXPECT_TRUE(edit.setProperty("Text", QStringLiteral("cq")));
    EXPECT_EQ(edit.property("Text").toString(), QStringLiteral("CQ"));
    EXPECT_TRUE(edit.setProperty("Color", QColor(Qt::black)));
    EXPECT_EQ(edit.Color(), QColor(Qt::black));
    EXPECT_EQ(edit.Strings().FArray[0].FItems[0].BkColor, clBlack);
    EXPECT_TRUE(edit.setProperty("MaxCount", 50));
    EXPECT_EQ(edit.MaxCount(), 50);
    // A new font colour or font resets every character's colour and style.
    edit.SetFontXY(0, 0, 1, 0, clLime, clBlack, TFontStyle::fsBold);
    // Characters 0 and 1 were just made lime and bold; index 1, the end of that range, must lose
    // both.
    edit.SetFontColor(QColor(255, 0, 0));
    EXPECT_EQ(edit.Strings().FArray[0].FItems[1].FontColor, clRed);
    EXPECT_FALSE(edit.Strings().FArray[0].FItems[1].FontStyles.testFlag(TFontStyle::fsBold));
    QFont italic = edit.Font();
    italic.setItalic(true);
    edit.SetFont(italic);
    EXPECT_TRUE(edit.Strings().FArray[0].FItems[0].FontStyles.testFlag(TFontStyle::fsItalic));
}

TEST(EditZrWidget, QtColourNamesAreColoursNotNumbers)
{
    TEditZr edit;
    // Qt::green is an enumerator with a small index as its value. A setter that took it as a
    // number would store that index as a colour, so the call has to go through QColor.
    edit.SetFontColor(Qt::green);
    EXPECT_EQ(edit.FontColor(), QColor(Qt::green));
    edit.SetColor(Qt::white);
    EXPECT_EQ(edit.Color(), QColor(Qt::white));
}
