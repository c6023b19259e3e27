/*
 * Shows one hint window at a time for the whole program and composes the text of the country hint.
 * ShowHintWindow makes or reuses the window, places it beside a point and remembers its text, so
 * that repeated calls with the same text change nothing. A timer ends the display: a timed hint is
 * hidden and kept for reuse, while a following hint is closed once the pointer is no longer over
 * its owner's window. Whatever takes the hint away must also clear the remembered text, or the
 * same text could not be shown again.
 */
#include "HintWindow.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace {
// A QPointer, so it turns null by itself when the window is destroyed.
QPointer<THintWindowZr>& hintInstance()
{
    static QPointer<THintWindowZr> hint;
    return hint;
}
QString& lastHintText()
{
    static QString text;
    return text;
}
THintWindowEnvironment& hintEnvironment()
{
    static THintWindowEnvironment environment;
    return environment;
}
constexpr int kHintGap = 5;
constexpr int kFollowInterval = 100;
constexpr int kHintMarginX = 4, kHintMarginY = 2;

// Used for measuring as well as for painting, so that both work on the same lines.
QString drawnText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}
}  // namespace

// A placement other than the three named here ends up right and below. For point (100, 50), size
// 80 x 20 and hpLeftAbove, x = 100 - 5 - 80 = 15 and y = 50 - 5 - 20 = 25.
QRect HintPlacementRect(const QPoint& point, const QSize& size, int placement)
{
    const bool left = placement == hpLeftAbove || placement == hpLeftBelow;
    const bool above = placement == hpLeftAbove || placement == hpRightAbove;
    const int x = left ? point.x() - kHintGap - size.width() : point.x() + kHintGap;
    const int y = above ? point.y() - kHintGap - size.height() : point.y() + kHintGap;
    return QRect(QPoint(x, y), size);
}

void SetHintWindowEnvironment(const THintWindowEnvironment& environment) { hintEnvironment() = environment; }

// The owner is not the Qt parent, so it does not delete the hint; HideHintWindow or the timer does
// that.
THintWindowZr::THintWindowZr(QWidget* owner, int timeOut)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FOwnerHandle(owner),
      FCloseHintTimer(new QTimer(this)), FTimeOut(timeOut)
{
    setObjectName(QStringLiteral("HintWindowZr"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont f = font();
    f.setPointSize(10);
    f.setBold(false);
    f.setItalic(false);
    setFont(f);
    // In follow mode the timer is a poll every 100 ms, otherwise it is the display time, with
    // negative values taken as 0.
    FCloseHintTimer->setInterval(timeOut == HintFollowMode ? kFollowInterval : std::max(timeOut, 0));
    connect(FCloseHintTimer, &QTimer::timeout, this, [this] { CloseHintTimerTimer(); });
    FCloseHintTimer->start();
}

THintWindowZr::~THintWindowZr()
{
    // A replaced hint is deleted later, when its successor may already be showing. The test keeps
    // it from clearing the successor's text.
    if (hintInstance() == this)
        lastHintText().clear();
}

QRect THintWindowZr::CalcHintRect(int maxWidth, const QString& text) const
{
    const QFontMetrics metrics(font());
    // The margins come off before wrapping and are added again to the result: a text of 100 x 30
    // needs 108 x 34. The lower limit of 1 keeps the wrapping width positive.
    const int inner = std::max(1, maxWidth - 2 * kHintMarginX);
    const QRect r = metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::AlignLeft | Qt::TextWordWrap, drawnText(text));
    return QRect(0, 0, r.width() + 2 * kHintMarginX, r.height() + 2 * kHintMarginY);
}

void THintWindowZr::ActivateHint(const QRect& rect, const QString& text)
{
    FText = text;
    ++FActivations;
    // A timed hint hidden by its time-out gets its time again.
    if (FTimeOut != HintFollowMode && !FCloseHintTimer->isActive())
        FCloseHintTimer->start();
    setGeometry(rect);
    show();
    // show() does nothing for a window that is already visible, so the repaint with the new text
    // is asked for here.
    update();
}

void THintWindowZr::CloseHintTimerTimer()
{
    if (FTimeOut != HintFollowMode) {
        FCloseHintTimer->stop();
        hide();
        // Hidden, the same text must be able to show it again.
        if (hintInstance() == this)
            lastHintText().clear();
        // The window stays the current instance; ActivateHint restarts its timer when it is shown
        // again.
        return;
    }
    const THintWindowEnvironment& env = hintEnvironment();
    const QPoint pos = env.CursorPos ? env.CursorPos() : QCursor::pos();
    QWidget* under = env.TopLevelAt ? env.TopLevelAt(pos) : QApplication::topLevelAt(pos);
    QWidget* ownerWindow = FOwnerHandle ? FOwnerHandle->window() : nullptr;
    // Closes too when the owner is gone, when no window of the program lies under the pointer, and
    // when the pointer is on the hint itself, which is a top-level window of its own.
    if (!ownerWindow || !under || under->window() != ownerWindow) {
        FCloseHintTimer->stop();
        // HideHintWindow acts on the current instance, so a hint that is no longer current removes
        // only itself.
        if (hintInstance() == this)
            HideHintWindow();
        else
            deleteLater();
    }
}

void THintWindowZr::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = QToolTip::palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    // drawRect with a pen covers one pixel more than the width and height given, hence the -1 to
    // keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(kHintMarginX, kHintMarginY, -kHintMarginX, -kHintMarginY),
               Qt::AlignLeft | Qt::TextWordWrap, drawnText(FText));
}

THintWindowZr* HintWindow() { return hintInstance(); }

QString LastHintText() { return lastHintText(); }

void ShowHintWindow(QWidget* owner, const QPoint& point, const QString& text, int timeOut, int placement)
{
    // A hint is bound to its owner for life. Hiding the old one also clears the last text, so the
    // new owner can show the same text.
    if (hintInstance() && hintInstance()->OwnerHandle() != owner)
        HideHintWindow();
    // The time-out counts only here; a hint that is reused keeps the one it was made with.
    if (!hintInstance())
        hintInstance() = new THintWindowZr(owner, timeOut);
    THintWindowZr* hint = hintInstance();
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const QRect rect = HintPlacementRect(point, hint->CalcHintRect(screenWidth, text).size(), placement);
    // With the text unchanged the hint is neither moved nor repainted, even if the point differs.
    if (text == lastHintText())
        return;
    hint->ActivateHint(rect, text);
    lastHintText() = text;
}

void HideHintWindow()
{
    if (THintWindowZr* hint = hintInstance()) {
        // Cleared first, so that the next ShowHintWindow makes a new window instead of taking the
        // one awaiting deletion.
        hintInstance() = nullptr;
        hint->CloseHintTimer()->stop();
        hint->hide();
        // Deletion is deferred because the call may come from the hint's own timer handler.
        hint->deleteLater();
    }
    lastHintText().clear();
}

QString CountryHintText(const TCountryData& data, const TCountryHintExtras& extras)
{
    if (data.MainPref.isEmpty())
        return QStringLiteral("Country not found!");
    const TCoordinate home = MyData().HomeCoordinate;
    const double shortPath = GetAzimuth(home.Lat, home.Lon, data.Lat, data.Lon);
    const double longPath = LongPathAzimuth(shortPath);
    const double distance = GetDistanceKm(home.Lat, home.Lon, data.Lat, data.Lon);
    // Rounds halves to the even number in the default rounding mode: 47.5 and 48.5 both give 48.
    auto whole = [](double v) { return QString::number(qint64(std::nearbyint(v))); };
    QStringList lines;
    lines << data.MainPref + QStringLiteral(": ") + data.Country;
    // A P150C value from the extras takes precedence over the one in the country data.
    lines << QStringLiteral("P150C: ") + (extras.P150C.isEmpty() ? data.P150C : extras.P150C);
    lines << data.Continent + QStringLiteral(": ") + whole(shortPath) + QStringLiteral("°/") + whole(longPath) +
                 QStringLiteral("°/") + whole(distance) + QStringLiteral(" km.");
    lines << QStringLiteral("WAZ: ") + QString::number(data.WAZ) + QStringLiteral("/") + QStringLiteral("ITU: ") +
                 QString::number(data.ITU);
    // From here on a line is added only when it has content, so missing extras leave no blank
    // lines.
    if (extras.LoTWUser)
        lines << QStringLiteral("LoTW user");
    if (extras.EQSLUser)
        lines << QStringLiteral("eQSL user");
    if (extras.HamlogUser)
        lines << QStringLiteral("Hamlog user");
    if (!extras.Info.isEmpty())
        lines << QStringLiteral("Info: ") + extras.Info;
    if (!extras.Freq.isEmpty())
        lines << QStringLiteral("Freq: ") + extras.Freq;
    if (!extras.Extra1.isEmpty())
        lines << extras.Extra1;
    if (!extras.Clubs.isEmpty())
        lines << QStringLiteral("Clubs: ") + extras.Clubs;
    if (!extras.Spotter.isEmpty())
        lines << QStringLiteral("Spotter: ") + extras.Spotter;
    if (!extras.Extra2.isEmpty())
        lines << extras.Extra2;
    return lines.join(QStringLiteral("\r\n"));
}

void ShowCountryHint(QWidget* owner, const QPoint& point, const TCountryData& data, int placement,
                     const TCountryHintExtras& extras)
{
    ShowHintWindow(owner, point, CountryHintText(data, extras), HintFollowMode, placement);
}
