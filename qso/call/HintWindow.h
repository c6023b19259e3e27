#pragma once
// Topics: the one hint window of the program (THintWindowZr, ShowHintWindow,
//         HideHintWindow), its placement, and the country hint.
#include "Utils/station/FndCall.h"
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QTimer;

// Placement codes: the hint's nearest corner 5 px from the point.
constexpr int hpLeftAbove = 0, hpRightAbove = 1, hpLeftBelow = 2, hpRightBelow = 3;
constexpr int HintFollowMode = -1;  // time-out of the follow mode

// The rectangle of a hint of `size` placed at `point`: left placements end
// 5 px left of it (right edge x - 5), right ones begin 5 px right of it
// (x + 5); above ones end 5 px above (bottom y - 5), below ones begin 5 px
// below (y + 5). Edges as the platform counts them (right = x + width).
QRect HintPlacementRect(const QPoint& point, const QSize& size, int placement);

// Where the hint reads the cursor and the window under it; tests put their
// own in. Empty members: QCursor::pos() and the top-level window at that
// point.
struct THintWindowEnvironment {
    std::function<QPoint()> CursorPos;
    std::function<QWidget*(const QPoint& globalPos)> TopLevelAt;
};
// Seam. Empty: the real cursor and window under it.
void SetHintWindowEnvironment(const THintWindowEnvironment& environment);

// A frameless tool-tip window with its close timer (started at once): in
// follow mode (time-out -1) every 100 ms, freeing the hint as soon as the
// top-level window under the cursor is not the owner's; in timed mode once
// after the time-out, hiding the hint.
class THintWindowZr : public QWidget {
public:
    THintWindowZr(QWidget* owner, int timeOut);
    ~THintWindowZr() override;

    QWidget* OwnerHandle() const { return FOwnerHandle; }
    int TimeOut() const { return FTimeOut; }
    QTimer* CloseHintTimer() const { return FCloseHintTimer; }
    QString Text() const { return FText; }
    // The size the text needs, at most maxWidth wide (wrapped beyond).
    QRect CalcHintRect(int maxWidth, const QString& text) const;
    // Shows the hint at the rectangle with the text (a redraw).
    void ActivateHint(const QRect& rect, const QString& text);
    int ActivationCount() const { return FActivations; }
    // One tick of the close timer.
    void CloseHintTimerTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> FOwnerHandle;
    QTimer* FCloseHintTimer;
    int FTimeOut;
    QString FText;
    int FActivations = 0;
};

// The hint shown now; null when none.
THintWindowZr* HintWindow();
// The text last shown; empty once the hint is freed.
QString LastHintText();
// Shows the text in the shared hint: a hint of another owner is freed
// first, one of the same owner is reused with its close mode; the same text
// as last shown neither moves nor redraws it.
void ShowHintWindow(QWidget* owner, const QPoint& point, const QString& text, int timeOut, int placement);
// Frees the hint (if any) and forgets the last text.
void HideHintWindow();

// The optional lines of a country hint.
struct TCountryHintExtras {
    QString P150C;  // replaces the record's P150C prefix when not empty
    bool LoTWUser = false;
    bool EQSLUser = false;
    bool HamlogUser = false;
    QString Info;
    QString Freq;
    QString Extra1;
    QString Clubs;
    QString Spotter;
    QString Extra2;
};
// The country text (lines joined by CR LF), bearings and distance from the
// station's home position; "Country not found!" without a main prefix.
QString CountryHintText(const TCountryData& data, const TCountryHintExtras& extras = {});
// Shows the country text in follow mode.
void ShowCountryHint(QWidget* owner, const QPoint& point, const TCountryData& data, int placement,
                     const TCountryHintExtras& extras = {});
