#include "HintWindow.h"
#include <QTimer>

QRect HintPlacementRect(const QPoint&, const QSize&, int) { return {}; }
void SetHintWindowEnvironment(const THintWindowEnvironment&) {}
THintWindowZr::THintWindowZr(QWidget* owner, int timeOut)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), FOwnerHandle(owner), FCloseHintTimer(new QTimer(this)),
      FTimeOut(timeOut)
{
}
THintWindowZr::~THintWindowZr() = default;
QRect THintWindowZr::CalcHintRect(int, const QString&) const { return {}; }
void THintWindowZr::ActivateHint(const QRect&, const QString&) {}
void THintWindowZr::CloseHintTimerTimer() {}
void THintWindowZr::paintEvent(QPaintEvent*) {}
THintWindowZr* HintWindow() { return nullptr; }
QString LastHintText() { return {}; }
void ShowHintWindow(QWidget*, const QPoint&, const QString&, int, int) {}
void HideHintWindow() {}
QString CountryHintText(const TCountryData&, const TCountryHintExtras&) { return {}; }
void ShowCountryHint(QWidget*, const QPoint&, const TCountryData&, int, const TCountryHintExtras&) {}
