/*
 * Draws a digital clock in a frameless window from the pictures of a skin. LoadClockSkin joins
 * them into one strip, DrawClockDigits copies cells of the strip into an image, and the form shows
 * that image. A timer drives ClockTimerTimer, which rebuilds FClockDigits and fits the window to
 * it; paintEvent only copies the finished image. The view ini is used on the first show and again
 * in the destructor.
 */
#include "ClockForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/ZrException.h"
#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
// A QPointer turns null when its widget is destroyed, so ClockForm() gives null once the window
// has closed.
QPointer<TClockForm> gClockForm;

QImage picture(const QString& folder, const QString& name)
{
    const QString file = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
    QImage image(file);
    if (image.isNull())
        throw EZrException(QStringLiteral("Can not load image ") + file);
    return image;
}
}  // namespace

TClockForm* ClockForm() { return gClockForm.data(); }

TClockSkin LoadClockSkin(const QString& folder)
{
    TClockSkin skin;
    QImage digits[10];
    for (int i = 0; i < 10; ++i)
        digits[i] = picture(folder, QString::number(i) + QStringLiteral(".bmp"));
    const QImage dots = picture(folder, QStringLiteral("R.bmp"));
    skin.DigitWidth = digits[0].width();
    skin.DotsWidth = dots.width();
    // Cells are found by arithmetic: the pitch comes from 0.bmp and the height from R.bmp, so the
    // ten digits must share one width. With digits 16 and dots 8 wide the strip is 168 wide, digit
    // 7 starts at 112 and the dots at 160.
    skin.AllDigits = QImage(10 * skin.DigitWidth + skin.DotsWidth, dots.height(), dots.format());
    skin.AllDigits.fill(Qt::black);
    QPainter p(&skin.AllDigits);
    int x = 0;
    for (const QImage& d : digits) {
        p.drawImage(x, 0, d);
        x += d.width();
    }
    p.drawImage(x, 0, dots);
    return skin;
}

QImage DrawClockDigits(const TClockSkin& skin, const QString& utc, const QString& local)
{
    const int rowHeight = skin.AllDigits.height();
    // A null local gives one row; an empty but non-null one still gets the height of two.
    QImage out(6 * skin.DigitWidth + 2 * skin.DotsWidth, local.isNull() ? rowHeight : 2 * rowHeight,
               skin.AllDigits.format());
    out.fill(Qt::black);
    QPainter p(&out);
    auto row = [&](const QString& text, int y) {
        int x = 0;
        for (const QChar c : text) {
            if (c.isDigit()) {
                p.drawImage(x, y, skin.AllDigits, skin.DigitWidth * c.digitValue(), 0, skin.DigitWidth, rowHeight);
                x += skin.DigitWidth;
            } else {
                p.drawImage(x, y, skin.AllDigits, 10 * skin.DigitWidth, 0, skin.DotsWidth, rowHeight);
                x += skin.DotsWidth;
            }
        }
    };
    row(utc, 0);
    if (!local.isNull())
        row(local, out.height() / 2);
    return out;
}

TClockForm::TClockForm(QWidget* owner, const QString& skinFolder, TZrIniFile* viewIni)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), FSkin(LoadClockSkin(skinFolder)), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("ClockForm"));
    setWindowTitle(QStringLiteral("Clock"));
    // Closing deletes the form, and that runs the destructor that stores its place.
    setAttribute(Qt::WA_DeleteOnClose);
    FMenu = new QMenu(this);
    ShowLocalTimeMenu = FMenu->addAction(QStringLiteral("Show local time"));
    ShowLocalTimeMenu->setObjectName(QStringLiteral("ShowLocalTimeMenu"));
    ShowLocalTimeMenu->setCheckable(true);
    SynchronizeTimeMenu = FMenu->addAction(QStringLiteral("Synchronize time from Inernet"));
    SynchronizeTimeMenu->setObjectName(QStringLiteral("SynchronizeTimeMenu"));
    CloseMenu = FMenu->addAction(QStringLiteral("Close"));
    CloseMenu->setObjectName(QStringLiteral("CloseMenu"));
    connect(SynchronizeTimeMenu, &QAction::triggered, this, [this] {
        if (OnSynchronize)
            OnSynchronize();
    });
    connect(CloseMenu, &QAction::triggered, this, &QWidget::close);
    FClockTimer = new QTimer(this);
    FClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    FClockTimer->setInterval(400);
    connect(FClockTimer, &QTimer::timeout, this, [this] { ClockTimerTimer(); });
    FClockTimer->start();
    // The first image and the window size must exist before the form is shown.
    ClockTimerTimer();
    gClockForm = this;
}

TClockForm::~TClockForm()
{
    // A form that was never shown did not load its place, so it must not write its default one
    // over the stored one.
    if (FViewIni && FRestored)
        SaveRestoreForm(this, FViewIni, srfDestroy);
    // A newer form may have registered itself since; closing the older one must not unregister it.
    if (gClockForm == this)
        gClockForm = nullptr;
}

void TClockForm::ClockTimerTimer()
{
    const QString utc = QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss"));
    const QString local = ShowLocalTimeMenu->isChecked()
                              ? QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"))
                              : QString();
    FClockDigits = DrawClockDigits(FSkin, utc, local);
    if (size() != FClockDigits.size())
        setFixedSize(FClockDigits.size());
    update();
}

void TClockForm::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, FClockDigits);
}

void TClockForm::showEvent(QShowEvent* event)
{
    // Show events come again after hiding, and restoring twice would throw away where the user has
    // since moved the window.
    if (FViewIni && !FRestored) {
        FRestored = true;
        SaveRestoreForm(this, FViewIni, srfCreate);
        RestoreFormStateAndStyle(this, FViewIni);
    }
    ClockTimerTimer();
    QWidget::showEvent(event);
}

void TClockForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        FMenu->popup(event->globalPosition().toPoint());
        return;
    }
    // The lock is asked at the press only. FDragging keeps its value after the release, so
    // mouseMoveEvent also looks at the held buttons and ignores the right one.
    FDragging = !(WindowsLocked && WindowsLocked());
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TClockForm::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragging && (event->buttons() & ~Qt::RightButton))
        move(event->globalPosition().toPoint() - FDragOffset);
}
