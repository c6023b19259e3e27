#pragma once
#include "StringListAttr.h"
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>
#include <functional>

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TZrAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TZrVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };

// The editing core of TEditZr: text, caret, selection, read-only prefix,
// caps, word wrap, keyboard and mouse rules and the batched events, with no
// window. The view supplies its geometry and measurements through the
// virtual hooks; without a view the text area is a settable rectangle and
// every character measures 8 x 16 pixels.
class TEditZrText {
public:
    TEditZrText();
    virtual ~TEditZrText() = default;
    TEditZrText(const TEditZrText&) = delete;
    TEditZrText& operator=(const TEditZrText&) = delete;

    // --- events ---
    std::function<void()> OnChange;              // once per batch
    std::function<void(int Index)> OnChangeLine; // for each line changed
    std::function<void()> OnChangeSelect;        // once per batch
    std::function<void(const QString& S)> OnPasteFromClipboard;
    std::function<void()> OnFirstVisibleLineChange;
    // Run before the built-in handling; a key set to 0 is not handled.
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(QChar& Key)> OnKeyPress;

    // --- update batches ---
    void BeginUpdate();
    void EndUpdate();
    void ChangeLine(int Index);

    // --- text operations ---
    void AddLine(const QString& S);
    void InsertLine(int LineIndex, const QString& S);
    void AddString(const QString& S, bool SetCursorPos = true);
    void AddString(const QString& S, TColor FontColor, TColor BkColor, TFontStyles FontStyles,
                   bool SetCursorPos = true);
    bool InsertString(const QString& S, int StartX, int StartY, int EndX, int EndY, bool CheckreadOnlyPos,
                      bool SetCursorPos);
    bool InsertStringPos(const QString& S, int StartPos, int EndPos, bool CheckreadOnlyPos, bool SetCursorPos);
    void DeleteLine(int LineIndex);
    void ClearAll();
    void SelectAll();
    void ClearSelection();
    void SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor, TColor BkColor,
                   TFontStyles FontStyles);
    void SetFontForLine(int Line, TColor FontColor, TColor BkColor, TFontStyles FontStyles);
    // The word around character X of line Y (words end at a blank, double
    // quote, apostrophe, comma or semicolon), its first and last index.
    QString WordAtXY(int X, int Y, bool Select, int* First = nullptr, int* Last = nullptr);
    void ScrollToBottom();
    void ScrollToTop();
    void ScrollToLeft();
    void ScrollToRight();
    TCaretCoord MouseToCursor(int X, int Y) const;
    QPoint CursorToMouse(int CursorX, int CursorY) const;
    void CopyToClipboard();
    void PasteFromClipboard();
    void CutToClipboard();
    QString GetStrings(int Index) const;
    void SetStrings(int Index, const QString& S);

    // --- properties ---
    QString Text() const { return FText.GetText(); }
    void SetText(const QString& S);
    int CaretX() const { return FCaret.Char; }
    int CaretY() const { return FCaret.Line; }
    TCaretCoord CaretXY() const { return FCaret; }
    void SetCaretX(int X) { SetCaretXY(CaretCoord(X, FCaret.Line)); }
    void SetCaretY(int Y) { SetCaretXY(CaretCoord(FCaret.Char, Y)); }
    void SetCaretXY(TCaretCoord C);
    int TextPosition() const { return FText.XYToTextPos(FCaret.Char, FCaret.Line); }
    void SetTextPosition(int Pos);
    int SelStart() const;
    int SelEnd() const;
    int SelLength() const { return SelEnd() - SelStart(); }
    void SetSelStart(int Pos);
    void SetSelLength(int Len);
    QString SelText() const { return FText.GetStringFromPos(SelStart(), SelEnd()); }
    bool HasSelection() const { return !(FSelStart == FSelEnd); }
    TCaretCoord SelStartXY() const { return std::min(FSelStart, FSelEnd); }
    TCaretCoord SelEndXY() const { return std::max(FSelStart, FSelEnd); }
    // Extends the selection from its anchor to `C` (the caret follows).
    void SelectTo(TCaretCoord C);
    int ReadOnlyPos() const { return FReadOnlyPos; }
    void SetReadOnlyPos(int Pos);
    int FirstVisibleLine() const { return FFirstVisibleLine; }
    void SetFirstVisibleLine(int Line);
    int OffsetX() const { return FOffsetX; }
    void SetOffsetX(int Offset);

    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase C) { FCharCase = C; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    int MaxCount() const { return FMaxCount; }
    void SetMaxCount(int Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    bool CopyAfterSelect() const { return FCopyAfterSelect; }
    void SetCopyAfterSelect(bool Value) { FCopyAfterSelect = Value; }
    TZrAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TZrAlignment A);
    TZrVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TZrVerticalAlignment A);
    // Attributes that new characters take.
    TColor NewFontColor() const { return FNewFontColor; }
    TFontStyles NewFontStyles() const { return FNewFontStyles; }
    TColor BackgroundColor() const { return FBkColor; }

    // When set, making the caret's position read-only moves the caret there.
    bool CursorAftertReadOnlyPos = false;

    const TStringListAttr& Strings() const { return FText; }
    int LineCount() const { return FText.Count(); }
    int LineHeight() const { return FText.FFontHeight; }

    // --- layout (plain arithmetic on the text rectangle) ---
    int VisibleLineCount() const;
    int BlockTop() const;         // top of the block of visible lines
    int LineLeft(int Line) const; // x of the first character of a line
    bool IsPosReadOnly(int Pos) const { return FReadOnly || Pos < FReadOnlyPos; }
    // Scroll-bar model: vertical range 0..VScrollMax, horizontal 0..HScrollMax.
    int VScrollMax() const;
    bool VScrollEnabled() const;
    int HScrollMax() const;
    bool HScrollEnabled() const;

    // --- input, as the view hands it over ---
    // Returns whether the key was handled by the control.
    bool KeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool KeyPress(const QString& Chars);
    void MouseDown(Qt::MouseButton Button, int X, int Y, bool DoubleClick);
    void MouseMove(Qt::MouseButtons Buttons, int X, int Y);
    void MouseUp(Qt::MouseButton Button);
    void MouseWheel(int Notches); // positive: up
    void FocusOut();
    // Re-wraps the whole text for a new text width (resize).
    void Rewrap();

    // Headless geometry (no view): the editor text rectangle.
    void SetTextRect(const QRect& R);

    virtual QRect EditorTextRect() const { return FTextRect; }

protected:
    virtual QSize MeasureChar(QChar C, TFontStyles Styles) const;
    virtual void Invalidate() {}
    virtual void UpdateScrollBars() {}
    // New default attributes, all characters re-styled and re-measured.
    void ResetAttributes(TColor FontColor, TFontStyles Styles, int LineHeight);
    void SetBackgroundColor(TColor Color);
    void RemeasureAll();
    TStringListAttr& MutableStrings() { return FText; } // the view records visible ranges

private:
    QString ConvertCase(const QString& S) const;
    TCharAttr MakeChar(QChar c) const;
    void Measure(TCharAttr& a) const;
    void InsertChars(TCharAttrArray& line, int at, const QString& s);
    void WrapParagraphs(int firstLine, int lastLine);
    int JoinParagraph(int line); // returns the joined line's index
    void WrapLine(int line, int width);
    void UnwrapAll();
    // The wrapped lines of one line of text (no wrap with width 0).
    void WrapInto(TCharAttrArray line, int width, std::vector<TCharAttrArray>& out) const;
    // The paragraphs from line `start` to line `end` (whole ones) joined and
    // wrapped again (width 0: joined only).
    void RebuildParagraphs(int start, int end, int width);
    void ApplyAttr(int startPos, int endPos, TColor FontColor, TColor BkColor, TFontStyles FontStyles);
    void ApplyMaxLength();
    void TrimToMaxCount();
    void SetSelRaw(TCaretCoord anchor, TCaretCoord end);
    void ScrollCaretIntoView();
    TCaretCoord ClampXY(TCaretCoord c) const;
    void KeepPositions(const std::function<void()>& change);

    TStringListAttr FText;
    bool FLinesChanged = false;
    bool FSelChanged = false;
    bool FFirstVisibleChanged = false;
    int FOffsetX = 0;
    TCaretCoord FSelStart; // anchor
    TCaretCoord FSelEnd;
    TCaretCoord FCaret;
    int FFirstVisibleLine = 0;
    int FReadOnlyPos = 0;
    bool FMouseSelecting = false;

    TEditCharCase FCharCase = TEditCharCase::ecNormal;
    int FMaxLength = 0;
    int FMaxCount = 0;
    bool FWordWrap = false;
    bool FReadOnly = false;
    bool FWantReturns = true;
    bool FWantTabs = false;
    bool FCopyAfterSelect = false;
    TZrAlignment FAlignment = TZrAlignment::taLeftJustify;
    TZrVerticalAlignment FVerticalAlignment = TZrVerticalAlignment::taAlignTop;
    TColor FNewFontColor = clBlack;
    TFontStyles FNewFontStyles;
    TColor FBkColor = clWhite;
    QRect FTextRect{0, 0, 400, 160};
};
