#pragma once
#include "EditZrText.h"
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <algorithm>
#include <memory>
#include <vector>

class QFontMetrics;
class QTimer;

enum class TZrBorderStyle { bsNone, bsSingle };
enum class TZrScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Message the editor posts to itself to take the keyboard focus.
constexpr uint32_t WM_EDITZR_ACTIVATE = 0x0400 + 361;

// The program's multi-line text control: colour, background and style per
// character, a read-only prefix, caps on lines and characters per line,
// soft word wrap and copy on select. The editing rules live in TEditZrText;
// this class measures, paints and turns Qt input into its calls.
class TEditZr : public QAbstractScrollArea, public TEditZrText {
    Q_OBJECT
    // Published properties, reachable by name (settings and form files).
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(int CharCase READ CharCaseValue WRITE SetCharCaseValue)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(int MaxCount READ MaxCount WRITE SetMaxCount)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int BorderStyle READ BorderStyleValue WRITE SetBorderStyleValue)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
    Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool OverShadowNotActive READ OverShadowNotActive WRITE SetOverShadowNotActive)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
    Q_PROPERTY(int VerticalAlignment READ VerticalAlignmentValue WRITE SetVerticalAlignmentValue)
    Q_PROPERTY(int ScrollBars READ ScrollBarsValue WRITE SetScrollBarsValue)
    Q_PROPERTY(bool ShowCaret READ ShowCaret WRITE SetShowCaret)
    Q_PROPERTY(bool CopyAfterSelect READ CopyAfterSelect WRITE SetCopyAfterSelect)
public:
    explicit TEditZr(QWidget* parent = nullptr, const QString& name = QString());
    ~TEditZr() override;

    QColor Color() const { return ColorToQColor(BackgroundColor()); }
    void SetColor(const QColor& c);
    void SetColor(TColor c);
    // Qt's colour names would otherwise convert to a TColor number.
    void SetColor(Qt::GlobalColor c) { SetColor(QColor(c)); }
    QFont Font() const { return FFont; }
    // The font of new text; resets every character's colour and style.
    void SetFont(const QFont& f);
    QColor FontColor() const { return ColorToQColor(NewFontColor()); }
    void SetFontColor(const QColor& c);
    void SetFontColor(TColor c);
    void SetFontColor(Qt::GlobalColor c) { SetFontColor(QColor(c)); }

    TZrBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TZrBorderStyle s);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int w); // 0..5, other values ignored
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& c);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v);
    bool OverShadowNotActive() const { return FOverShadowNotActive; }
    void SetOverShadowNotActive(bool v);
    TZrScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TZrScrollStyle s);
    bool ShowCaret() const { return FShowCaret; }
    void SetShowCaret(bool v);
    QMargins Margins() const { return FMargins; }
    void SetMargins(const QMargins& m);
    void SetWordWrap(bool v);

    // The enumerations as numbers, for the meta-properties.
    int CharCaseValue() const { return int(CharCase()); }
    void SetCharCaseValue(int v) { SetCharCase(TEditCharCase(std::clamp(v, 0, 2))); }
    int BorderStyleValue() const { return int(FBorderStyle); }
    void SetBorderStyleValue(int v) { SetBorderStyle(v ? TZrBorderStyle::bsSingle : TZrBorderStyle::bsNone); }
    int AlignmentValue() const { return int(Alignment()); }
    void SetAlignmentValue(int v) { SetAlignment(TZrAlignment(std::clamp(v, 0, 2))); }
    int VerticalAlignmentValue() const { return int(VerticalAlignment()); }
    void SetVerticalAlignmentValue(int v) { SetVerticalAlignment(TZrVerticalAlignment(std::clamp(v, 0, 2))); }
    int ScrollBarsValue() const { return int(FScrollBars); }
    void SetScrollBarsValue(int v) { SetScrollBars(TZrScrollStyle(std::clamp(v, 0, 3))); }

    QRect EditorClientRect() const;
    QRect EditorTextRect() const override;
    int BorderSize() const; // pixels of border on each side

    // Takes the keyboard focus, also when another window is in front. On
    // Linux the window manager decides: the window is raised and activated
    // as far as its focus-stealing rules allow.
    void ActivateEdit();

protected:
    QSize MeasureChar(QChar c, TFontStyles styles) const override;
    void Invalidate() override;
    void UpdateScrollBars() override;

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;

private:
    void RebuildMetrics();
    QFont StyledFont(TFontStyles s) const;
    void ApplyBorder();
    void PaintBorder();
    void RenderText(QImage& img);

    QFont FFont;
    std::vector<QFont> FFonts; // one per style set
    std::vector<std::unique_ptr<QFontMetrics>> FMetrics;
    TZrBorderStyle FBorderStyle = TZrBorderStyle::bsSingle;
    int FBorderWidth = 1;
    QColor FBorderColor{128, 128, 128};
    bool FCtl3D = false;
    bool FOverShadowNotActive = false;
    TZrScrollStyle FScrollBars = TZrScrollStyle::ssNone;
    bool FShowCaret = true;
    bool FCaretOn = false;
    QMargins FMargins{3, 3, 3, 3};
    QTimer* FCaretTimer = nullptr;
    bool FSyncingBars = false;
    int FWheelDelta = 0; // wheel steps not yet a whole notch
};

// Each RGB component reduced by `amount`, not below 0 (the unfocused look).
void DarkenImage(QImage& img, int amount = 48);
