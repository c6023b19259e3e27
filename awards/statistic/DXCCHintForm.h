#pragma once
// The worked/confirmed hint: a frameless pop-up that never takes the focus,
// showing the band-by-mode grid of one country beside a grid cell under the
// mouse; it closes within a quarter of a second once the pointer has left
// the grid that showed it.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QTimer;
class TWkdCfmFrame;

class TDXCCHintForm : public QWidget {
    Q_OBJECT
public:
    TDXCCHintForm();
    ~TDXCCHintForm() override;

    QTimer* CloseTimer = nullptr;
    QPointer<QWidget> FOwnerHandle;
    TWkdCfmFrame* DXCCFrame = nullptr;

    // `cellRect` in screen coordinates; `value` a call, or with `isCountry`
    // the country value itself.
    void ShowDXCCHint(QWidget* owner, const QRect& cellRect, const QString& value, bool isCountry);
    void CloseDXCCHint();
    // The hint's top-left: right of the cell, or left of it when it would
    // pass the work area's right edge; below, or above at the bottom edge.
    static QPoint HintPlace(const QRect& cellRect, const QSize& hintSize, const QRect& workArea);

    // The widget under the pointer (tests inject one; default the real one).
    std::function<QWidget*()> WidgetUnderPointer;
    // The work area of the screen at a point (tests inject one).
    std::function<QRect(const QPoint&)> WorkArea;

private:
    void CloseTimerTick();
    void Widen();
    QString StatisticName() const;
};

// The program-wide hint: made at start, freed at the end.
TDXCCHintForm* DXCCHintForm();
void CreateDXCCHintForm();
void FreeDXCCHintForm();
