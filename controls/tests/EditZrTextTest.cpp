#include "controls/EditZrText.h"
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

// Without a view every character is 8 x 16 pixels and the text area is a
// settable rectangle: a width of 80 holds ten characters.
namespace {
QString Lines(int first, int count)
{
    QStringList l;
    for (int i = first; i < first + count; ++i)
        l << QStringLiteral("line %1").arg(i);
    return l.join(QStringLiteral("\r\n"));
}
} // namespace

TEST(StringListAttr, LinearPositionsCountHardBreaksAsTwo)
{
    TEditZrText t;
    t.SetText(QStringLiteral("ab\r\ncd"));
    const TStringListAttr& s = t.Strings();
    EXPECT_EQ(t.Text(), QStringLiteral("ab\r\ncd"));
    for (int pos = 0; pos <= 2; ++pos)
        EXPECT_EQ(s.TextPosToXY(pos), CaretCoord(pos, 0)) << pos;
    EXPECT_EQ(s.TextPosToXY(4), CaretCoord(0, 1));
    EXPECT_EQ(s.TextPosToXY(6), CaretCoord(2, 1));
    EXPECT_EQ(s.TextPosToXY(99), CaretCoord(2, 1));
    EXPECT_EQ(s.XYToTextPos(1, 1), 5);
    EXPECT_EQ(s.GetLenthAtIndex(1), 2);
    EXPECT_EQ(s.GetLenthAtIndex(2), 0);
    EXPECT_EQ(s.GetStringFromPos(1, 5), QStringLiteral("b\r\nc"));
    EXPECT_EQ(t.TextPosition(), 6); // setting Text leaves the caret at its end
}

TEST(StringListAttr, WrapPositionFollowsTheLastBlank)
{
    struct Case {
        const char* text;
        int width;
        int keep;
    } cases[] = {
        {"abcd efgh ijkl", 10, 10},                 // breaks after the second blank
        {"abcdefghijkl", 10, 10},                   // no blank: before the overflowing character
        {"abcd efghi jk", 10, 10},                  // the overflowing character is a blank
        {"abcd efghij kl", 10, 5},  {"abc", 10, 3}, // fits
        {"abcdef", 0, 1},                           // at least one character stays
    };
    for (const auto& c : cases) {
        const QString s = QString::fromLatin1(c.text);
        EXPECT_EQ(WrapPosition(s, std::vector<int>(size_t(s.size()), 1), c.width), c.keep) << c.text;
    }
}

TEST(EditZrText, SoftBreaksCountNothingAndCaretSurvivesResize)
{
    TEditZrText t;
    t.SetTextRect(QRect(0, 0, 80, 160));
    t.SetWordWrap(true);
    t.SetText(QStringLiteral("abcd efgh ijkl"));
    ASSERT_EQ(t.LineCount(), 2);
    EXPECT_EQ(t.GetStrings(0), QStringLiteral("abcd efgh "));
    EXPECT_EQ(t.GetStrings(1), QStringLiteral("ijkl"));
    EXPECT_EQ(t.Text(), QStringLiteral("abcd efgh ijkl"));
    EXPECT_EQ(t.Strings().TextPosToXY(10), CaretCoord(10, 0));
    EXPECT_EQ(t.Strings().TextPosToXY(12), CaretCoord(2, 1));

    t.SetTextPosition(12);
    t.SetTextRect(QRect(0, 0, 120, 160));
    EXPECT_EQ(t.LineCount(), 1);
    EXPECT_EQ(t.TextPosition(), 12);
    EXPECT_EQ(t.CaretXY(), CaretCoord(12, 0));
    t.SetTextRect(QRect(0, 0, 48, 160)); // six characters
    EXPECT_EQ(t.TextPosition(), 12);
    EXPECT_EQ(t.Text(), QStringLiteral("abcd efgh ijkl"));

    // Typing into a wrapped paragraph re-wraps it; turning wrap off joins it.
    t.SetTextRect(QRect(0, 0, 80, 160));
    t.SetTextPosition(0);
    t.KeyPress(QStringLiteral("xy "));
    EXPECT_EQ(t.Text(), QStringLiteral("xy abcd efgh ijkl"));
    EXPECT_EQ(t.GetStrings(0), QStringLiteral("xy abcd "));
    EXPECT_EQ(t.TextPosition(), 3);
    t.SetWordWrap(false);
    EXPECT_EQ(t.LineCount(), 1);
}

TEST(EditZrText, BackspaceAndDeleteAcrossBreaks)
{
    TEditZrText t;
    t.SetText(QStringLiteral("ab\r\ncd"));
    t.SetCaretXY(CaretCoord(0, 1));
    t.KeyDown(Qt::Key_Backspace, Qt::NoModifier); // removes the hard break
    EXPECT_EQ(t.Text(), QStringLiteral("abcd"));
    EXPECT_EQ(t.CaretXY(), CaretCoord(2, 0));
    t.KeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(t.Text(), QStringLiteral("abd"));

    // After a soft break Backspace takes the last character of the line above.
    t.SetTextRect(QRect(0, 0, 80, 160));
    t.SetWordWrap(true);
    t.SetText(QStringLiteral("abcdefghijKLM"));
    ASSERT_EQ(t.GetStrings(0), QStringLiteral("abcdefghij"));
    t.SetCaretXY(CaretCoord(0, 1));
    t.KeyDown(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(t.Text(), QStringLiteral("abcdefghiKLM"));
}

TEST(EditZrText, MaxCountDropsTheFirstLineWithOneChangeEvent)
{
    TEditZrText t;
    t.SetMaxCount(50);
    t.SetText(Lines(0, 50));
    ASSERT_EQ(t.LineCount(), 50);
    int changes = 0;
    t.OnChange = [&] { ++changes; };
    t.AddLine(QStringLiteral("line 50"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t.LineCount(), 50);
    EXPECT_EQ(t.GetStrings(0), QStringLiteral("line 1"));
    EXPECT_EQ(t.GetStrings(49), QStringLiteral("line 50"));

    // A batch of many appends: one event, cap applied at its end.
    changes = 0;
    t.BeginUpdate();
    for (int i = 51; i < 61; ++i)
        t.AddLine(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(t.LineCount(), 60);
    t.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t.LineCount(), 50);
    EXPECT_EQ(t.GetStrings(0), QStringLiteral("line 11"));

    // 0 keeps the cap, -1 re-applies it.
    t.SetMaxCount(0);
    EXPECT_EQ(t.MaxCount(), 50);
    t.SetMaxCount(-1);
    EXPECT_EQ(t.MaxCount(), 50);
}

TEST(EditZrText, ChangeLineFiresForEveryTouchedLine)
{
    TEditZrText t;
    t.SetText(QStringLiteral("abc"));
    std::vector<int> changed;
    t.OnChangeLine = [&](int i) { changed.push_back(i); };
    t.SetCaretXY(CaretCoord(1, 0));
    t.KeyPress(QStringLiteral("x"));
    EXPECT_EQ(changed, std::vector<int>({0}));
    changed.clear();
    t.InsertString(QStringLiteral("1\r\n2\r\n3"), 0, 0, 0, 0, false, false);
    EXPECT_EQ(changed, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(t.Text(), QStringLiteral("1\r\n2\r\n3axbc"));
    // Without SetCursorPos the caret keeps its place in the text.
    EXPECT_EQ(t.CaretXY(), CaretCoord(3, 2));
}

TEST(EditZrText, ReadOnlyPrefixBlocksTypingAndBackspace)
{
    TEditZrText t;
    t.SetText(QStringLiteral("Prompt> "));
    t.SetReadOnlyPos(5);
    t.SetTextPosition(3);
    t.KeyPress(QStringLiteral("x"));
    EXPECT_EQ(t.Text(), QStringLiteral("Prompt> "));
    t.SetTextPosition(5);
    t.KeyDown(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(t.Text(), QStringLiteral("Prompt> "));
    t.KeyDown(Qt::Key_Delete, Qt::NoModifier); // the character at 5 is writable
    EXPECT_EQ(t.Text(), QStringLiteral("Promp> "));
    t.SetText(QStringLiteral("Prompt> "));
    t.SetReadOnlyPos(5);
    t.SetTextPosition(8);
    t.KeyPress(QStringLiteral("x"));
    EXPECT_EQ(t.Text(), QStringLiteral("Prompt> x"));

    // A selection that starts inside the prefix collapses and nothing changes.
    t.SetSelStart(3);
    t.SetSelLength(4);
    ASSERT_TRUE(t.HasSelection());
    t.KeyPress(QStringLiteral("y"));
    EXPECT_EQ(t.Text(), QStringLiteral("Prompt> x"));
    EXPECT_FALSE(t.HasSelection());

    // The program may still append to it, and a read-only control too.
    t.SetReadOnly(true);
    t.KeyPress(QStringLiteral("z"));
    t.AddString(QStringLiteral("!"));
    EXPECT_EQ(t.Text(), QStringLiteral("Prompt> x!"));

    // Clamped to the text; the caret may be pushed behind it.
    t.SetReadOnlyPos(99);
    EXPECT_EQ(t.ReadOnlyPos(), 10);
    t.SetReadOnly(false);
    t.CursorAftertReadOnlyPos = true;
    t.SetTextPosition(0);
    t.SetReadOnlyPos(4);
    EXPECT_EQ(t.TextPosition(), 4);
}

TEST(EditZrText, ReadOnlyPrefixFollowsDroppedLines)
{
    TEditZrText t;
    t.SetMaxCount(2);
    t.SetText(QStringLiteral("old\r\ncmd> "));
    t.SetReadOnlyPos(t.Strings().TextLength()); // 10
    t.AddLine(QStringLiteral("new> "));         // drops "old" (5 positions)
    EXPECT_EQ(t.Text(), QStringLiteral("cmd> \r\nnew> "));
    EXPECT_EQ(t.ReadOnlyPos(), 5);

    // Text the program puts before the prefix's end moves it; text at its
    // end stays writable.
    t.SetReadOnlyPos(12);
    t.InsertStringPos(QStringLiteral("ok "), 0, 0, false, false);
    EXPECT_EQ(t.ReadOnlyPos(), 15);
    t.AddString(QStringLiteral("x"));
    EXPECT_EQ(t.ReadOnlyPos(), 15);
    t.InsertStringPos(QString(), 0, 10, false, false);
    EXPECT_EQ(t.ReadOnlyPos(), 5);

    // So do lines the program inserts before it.
    TEditZrText u;
    u.SetText(QStringLiteral("old\r\ncmd> "));
    u.SetReadOnlyPos(10);
    u.InsertLine(1, QStringLiteral("new"));
    ASSERT_EQ(u.Text(), QStringLiteral("old\r\nnew\r\ncmd> "));
    EXPECT_EQ(u.ReadOnlyPos(), 15);
    u.InsertLine(3, QStringLiteral("tail")); // after its end: stays writable
    EXPECT_EQ(u.ReadOnlyPos(), 15);

    // A line the program shortens leaves no prefix beyond the text.
    t.SetText(QStringLiteral("Prompt> "));
    t.SetReadOnlyPos(8);
    t.SetStrings(0, QStringLiteral("> "));
    EXPECT_EQ(t.ReadOnlyPos(), 2);
    t.SetTextPosition(2);
    t.KeyPress(QStringLiteral("x"));
    EXPECT_EQ(t.Text(), QStringLiteral("> x"));
}

TEST(EditZrText, UpperCaseOnTypingPasteAndSet)
{
    TEditZrText t;
    t.SetCharCase(TEditCharCase::ecUpperCase);
    t.SetText(QStringLiteral("dl1abc "));
    EXPECT_EQ(t.Text(), QStringLiteral("DL1ABC "));
    t.KeyPress(QStringLiteral("ok"));
    EXPECT_EQ(t.Text(), QStringLiteral("DL1ABC OK"));
    QGuiApplication::clipboard()->setText(QStringLiteral(" tu 73"));
    t.PasteFromClipboard();
    EXPECT_EQ(t.Text(), QStringLiteral("DL1ABC OK TU 73"));
    t.AddLine(QStringLiteral("qrz?"));
    EXPECT_EQ(t.GetStrings(1), QStringLiteral("QRZ?"));

    // A paste hook replaces the built-in paste.
    QString hooked;
    t.OnPasteFromClipboard = [&](const QString& s) { hooked = s; };
    t.PasteFromClipboard();
    EXPECT_EQ(hooked, QStringLiteral(" tu 73"));
    EXPECT_EQ(t.GetStrings(1), QStringLiteral("QRZ?"));
}

TEST(EditZrText, MaxLengthCutsInsertsAndSplitsLongLines)
{
    TEditZrText t;
    t.SetText(QStringLiteral("abcdefgh\r\nxy"));
    t.SetMaxLength(5);
    EXPECT_EQ(t.Text(), QStringLiteral("abcde\r\nfgh\r\nxy"));
    t.SetCaretXY(CaretCoord(1, 0));
    t.KeyPress(QStringLiteral("z")); // line already full
    EXPECT_EQ(t.GetStrings(0), QStringLiteral("abcde"));
    t.SetCaretXY(CaretCoord(3, 1));
    t.KeyPress(QStringLiteral("1234")); // cut to what fits
    EXPECT_EQ(t.GetStrings(1), QStringLiteral("fgh12"));
    t.SetMaxLength(-3);
    EXPECT_EQ(t.MaxLength(), 5);
}

TEST(EditZrText, EnterSplitsTheLineOnlyWithWantReturns)
{
    TEditZrText t;
    t.SetText(QStringLiteral("abcd"));
    t.SetCaretXY(CaretCoord(2, 0));
    EXPECT_TRUE(t.KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(t.Text(), QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(t.CaretXY(), CaretCoord(0, 1));
    t.SetWantReturns(false);
    EXPECT_FALSE(t.KeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(t.LineCount(), 2);
    // Control characters and Tab are never inserted.
    EXPECT_FALSE(t.KeyPress(QStringLiteral("\t\x1b")));
    EXPECT_FALSE(t.KeyDown(Qt::Key_Tab, Qt::NoModifier));
    t.SetWantTabs(true);
    EXPECT_TRUE(t.KeyDown(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(t.Text(), QStringLiteral("ab\r\ncd"));
    // A key handler that zeroes the key stops it.
    t.OnKeyDown = [](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Left)
            key = 0;
    };
    t.KeyDown(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(t.CaretXY(), CaretCoord(0, 1));
}

TEST(EditZrText, CaretMovesAndShiftSelects)
{
    TEditZrText t;
    t.SetText(QStringLiteral("abc\r\nde\r\nfghij"));
    t.SetCaretXY(CaretCoord(0, 1));
    t.KeyDown(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(t.CaretXY(), CaretCoord(3, 0));
    t.KeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(t.CaretXY(), CaretCoord(0, 1));
    t.KeyDown(Qt::Key_End, Qt::ShiftModifier);
    t.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(t.SelText(), QStringLiteral("de\r\nfg"));
    int selects = 0;
    t.OnChangeSelect = [&] { ++selects; };
    t.KeyDown(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(t.CaretXY(), CaretCoord(0, 0));
    EXPECT_FALSE(t.HasSelection());
    EXPECT_EQ(selects, 1);
    t.KeyDown(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t.CaretXY(), CaretCoord(5, 2));
    t.SelectAll();
    EXPECT_EQ(t.SelLength(), t.Strings().TextLength());
    t.FocusOut(); // losing the focus clears the selection
    EXPECT_FALSE(t.HasSelection());
}

TEST(EditZrText, AddStringColoursOnlyItsLastPiece)
{
    TEditZrText t;
    t.SetText(QStringLiteral("de "));
    t.AddString(QStringLiteral("R1\r\nAB"), clRed, clBlue, TFontStyle::fsBold);
    ASSERT_EQ(t.Text(), QStringLiteral("de R1\r\nAB"));
    const auto& l0 = t.Strings().FArray[0].FItems;
    const auto& l1 = t.Strings().FArray[1].FItems;
    EXPECT_EQ(l0[3].FontColor, t.NewFontColor());
    EXPECT_EQ(l1[0].FontColor, clRed);
    EXPECT_EQ(l1[1].BkColor, clBlue);
    EXPECT_TRUE(l1[1].FontStyles.testFlag(TFontStyle::fsBold));

    t.SetFontXY(1, 0, 0, 1, clGreen, clWhite, {});
    EXPECT_EQ(l0[0].FontColor, t.NewFontColor());
    EXPECT_EQ(l0[1].FontColor, clGreen);
    EXPECT_EQ(l0[4].FontColor, clGreen);
    EXPECT_EQ(l1[0].FontColor, clGreen);
    EXPECT_EQ(l1[1].FontColor, clRed);
}

TEST(EditZrText, DeleteLineMovesTheCaret)
{
    TEditZrText t;
    t.SetText(QStringLiteral("aa\r\nbbb\r\ncc"));
    t.SetCaretXY(CaretCoord(1, 2));
    t.DeleteLine(0);
    EXPECT_EQ(t.CaretXY(), CaretCoord(1, 1));
    t.DeleteLine(1); // the caret line: to the end of the line above
    EXPECT_EQ(t.CaretXY(), CaretCoord(3, 0));
    EXPECT_EQ(t.Text(), QStringLiteral("bbb"));
    t.DeleteLine(0);
    EXPECT_EQ(t.LineCount(), 1);
    EXPECT_EQ(t.Text(), QString());
    t.DeleteLine(5); // out of range: nothing
    EXPECT_EQ(t.LineCount(), 1);
}

TEST(EditZrText, MouseKeepsSelectionForRightClickInsideIt)
{
    TEditZrText t;
    t.SetText(QStringLiteral("CQ DX DL1ABC"));
    // 8 pixels a character; the word "DL1ABC" covers x 48..95.
    t.MouseDown(Qt::LeftButton, 50, 5, true);
    EXPECT_EQ(t.SelText(), QStringLiteral("DL1ABC"));
    // The word is the one of the character under the pointer, also in the
    // right half of a word's last character.
    t.MouseDown(Qt::LeftButton, 13, 5, true);
    EXPECT_EQ(t.SelText(), QStringLiteral("CQ"));
    t.MouseDown(Qt::LeftButton, 94, 5, true);
    EXPECT_EQ(t.SelText(), QStringLiteral("DL1ABC"));
    t.MouseDown(Qt::LeftButton, 50, 5, true);
    t.MouseDown(Qt::RightButton, 60, 5, false);
    EXPECT_EQ(t.SelText(), QStringLiteral("DL1ABC"));
    t.MouseDown(Qt::RightButton, 10, 5, false);
    EXPECT_FALSE(t.HasSelection());
    t.MouseDown(Qt::LeftButton, 60, 5, true);
    t.MouseDown(Qt::LeftButton, 61, 5, false);
    EXPECT_FALSE(t.HasSelection());
    EXPECT_EQ(t.CaretXY(), CaretCoord(8, 0)); // right half of the 8th cell

    // Drag to select; copy on release.
    t.SetCopyAfterSelect(true);
    QGuiApplication::clipboard()->clear();
    t.MouseDown(Qt::LeftButton, 0, 5, false);
    t.MouseMove(Qt::LeftButton, 15, 5);
    t.MouseUp(Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("CQ"));
    // A point in the lower part of a line stays on that line.
    t.SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(t.MouseToCursor(0, 15).Line, 0);
    EXPECT_EQ(t.MouseToCursor(0, 16).Line, 1);
    EXPECT_EQ(t.CursorToMouse(1, 1), QPoint(8, 16));
}

TEST(EditZrText, AlignmentAndScrollGeometry)
{
    TEditZrText t;
    t.SetTextRect(QRect(2, 2, 80, 32)); // two visible lines
    t.SetText(QStringLiteral("ab\r\nabcd\r\nx"));
    EXPECT_EQ(t.VisibleLineCount(), 2);
    EXPECT_EQ(t.FirstVisibleLine(), 1); // caret at the end was scrolled into view
    EXPECT_TRUE(t.VScrollEnabled());
    EXPECT_EQ(t.VScrollMax(), 1);
    t.SetAlignment(TZrAlignment::taRightJustify);
    EXPECT_EQ(t.LineLeft(0), 2 + 80 - 16);
    t.SetAlignment(TZrAlignment::taCenter);
    EXPECT_EQ(t.LineLeft(1), 2 + 40 - 16);
    t.SetVerticalAlignment(TZrVerticalAlignment::taAlignBottom);
    EXPECT_EQ(t.BlockTop(), 2);
    t.SetText(QStringLiteral("one"));
    EXPECT_EQ(t.BlockTop(), 2 + 32 - 16);
    t.SetVerticalAlignment(TZrVerticalAlignment::taVerticalCenter);
    EXPECT_EQ(t.BlockTop(), 2 + 8);

    // A line wider than the view scrolls horizontally to the caret.
    t.SetAlignment(TZrAlignment::taLeftJustify);
    t.SetText(QStringLiteral("0123456789ABCDEF"));
    EXPECT_TRUE(t.HScrollEnabled());
    EXPECT_EQ(t.HScrollMax(), 128 - 80 + 1);
    EXPECT_EQ(t.OffsetX(), -56); // caret cell at the right edge, whole characters
    t.KeyDown(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(t.OffsetX(), 0);
    t.MouseWheel(-1);
    EXPECT_EQ(t.FirstVisibleLine(), 0);
}

TEST(EditZrText, RandomEditsKeepTheTextConsistent)
{
    // Invariants under a long run of mixed edits: at least one line, the
    // caret inside the text, the linear length equal to the text's, no
    // break after the last line, and re-wrapping never changes the text.
    for (uint32_t run = 0; run < 8; ++run) {
        TEditZrText t;
        t.SetTextRect(QRect(0, 0, 80, 64));
        t.SetWordWrap(run % 2 == 0);
        t.SetMaxCount(12);
        uint32_t seed = 12345 + run * 7919;
        auto rnd = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % uint32_t(n));
        };
        const QString words[] = {QStringLiteral("cq "),  QStringLiteral("dl1abc"),   QStringLiteral("\r\n"),
                                 QStringLiteral("5nn "), QStringLiteral("tu\r\n73"), QString()};
        const int keys[] = {Qt::Key_Left, Qt::Key_Right,     Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Home,
                            Qt::Key_End,  Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_PageDown};
        for (int step = 0; step < 3000; ++step) {
            switch (rnd(8)) {
            case 0:
                t.KeyPress(words[rnd(6)].left(4));
                break;
            case 1:
                t.KeyDown(keys[rnd(10)], rnd(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
                break;
            case 2: {
                const int len = t.Strings().TextLength();
                t.InsertStringPos(words[rnd(6)], rnd(len + 1), rnd(len + 1), rnd(2) == 0, rnd(2) == 0);
                break;
            }
            case 3:
                t.AddString(words[rnd(6)], RGBToColor(rnd(255), 0, 0), clWhite, {}, rnd(2) == 0);
                break;
            case 4:
                if (rnd(4) == 0) {
                    t.DeleteLine(rnd(t.LineCount() + 1));
                } else {
                    t.AddLine(words[rnd(6)]);
                    ASSERT_LE(t.LineCount(), 12) << step; // the cap holds after every change
                }
                break;
            case 5:
                t.SetReadOnlyPos(rnd(t.Strings().TextLength() + 1));
                break;
            case 6: {
                const QString before = t.Text();
                t.SetTextRect(QRect(0, 0, 8 * (3 + rnd(12)), 64));
                ASSERT_EQ(t.Text(), before) << step;
                break;
            }
            default:
                t.SetMaxLength(rnd(3) == 0 ? 0 : 10 + rnd(10));
                break;
            }
            ASSERT_GE(t.LineCount(), 1) << step;
            ASSERT_EQ(t.Strings().TextLength(), t.Text().size()) << step;
            ASSERT_FALSE(t.Strings().FArray.back().LineBreak) << step;
            ASSERT_GE(t.CaretY(), 0);
            ASSERT_LT(t.CaretY(), t.LineCount()) << step;
            ASSERT_LE(t.CaretX(), t.Strings().GetLenthAtIndex(t.CaretY())) << step;
            ASSERT_LE(t.ReadOnlyPos(), t.Strings().TextLength()) << step;
            ASSERT_LE(t.SelEnd(), t.Strings().TextLength()) << step;
            ASSERT_EQ(t.Strings().GetStringFromPos(0, t.Strings().TextLength()), t.Text()) << step;
            for (const auto& line : t.Strings().FArray) {
                ASSERT_TRUE(!t.WordWrap() || line.Count() <= 1 || line.Width() <= t.EditorTextRect().width()) << step;
            }
        }
    }
}
