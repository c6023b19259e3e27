/*
 * Shows one extra receive channel: its text, spectrum, status bar and mode menu. Characters
 * collect in ReceivedStr, and a timer on the window's thread drains them to the host one by one,
 * tagged with the channel number. Modem settings go straight to the shared modem under the same
 * number. Closing switches the channel off and schedules deletion, and the destructor then
 * detaches the spectrum panel and reports the channel as gone. The modem and host are held by
 * reference, so both must outlive the window.
 */
#include "ChanelForm.h"
#include "MMVariStrip.h"
#include "controls/EditZr.h"
#include "digital/spectrum/FFTColors.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/ModemControl.h"
#include "digital/window/DigitalEngine.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

TChanelStatusBar::TChanelStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setFixedHeight(22);
}

QString TChanelStatusBar::Text(int panel) const
{
    return panel >= 0 && panel < int(FTexts.size()) ? FTexts[size_t(panel)] : QString();
}

void TChanelStatusBar::SetText(int panel, const QString& text)
{
    // Unchanged text returns early, which saves a repaint when the same value is set repeatedly.
    if (panel < 0 || panel >= int(FTexts.size()) || FTexts[size_t(panel)] == text)
        return;
    FTexts[size_t(panel)] = text;
    update();
}

// Adds up the widths until x falls left of a panel's right edge. With 50, 80 and 100 the edges are
// 50, 130 and 230, so x = 130 gives panel 2, while x = 500, beyond the total of 410, still gives
// panel 5.
int TChanelStatusBar::PanelAt(int x) const
{
    if (x < 0)
        return -1;
    int right = 0;
    for (size_t i = 0; i < Widths.size(); ++i) {
        right += Widths[i];
        if (x < right || i + 1 == Widths.size())
            return int(i);
    }
    return -1;
}

void TChanelStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    int left = 0;
    for (size_t i = 0; i < Widths.size(); ++i) {
        // The last panel starts at 360, so a bar 480 wide draws it 120 wide; a narrower bar keeps
        // its nominal 50. PanelAt follows the same layout, so clicks match what is drawn.
        const int w = i + 1 == Widths.size() ? std::max(Widths[i], width() - left) : Widths[i];
        const QRect r(left, 0, w - 2, height() - 1);
        p.setPen(palette().mid().color());
        p.drawRect(r);
        p.setPen(palette().windowText().color());
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, FTexts[i]);
        left += w;
    }
}

void TChanelStatusBar::mousePressEvent(QMouseEvent* event)
{
    const int panel = PanelAt(int(event->position().x()));
    if (panel >= 0 && OnPanelClick)
        OnPanelClick(panel, event->globalPosition().toPoint());
}

TChanelForm::TChanelForm(QWidget* parent, int channel, TModemControl& modem, TDigitalEngineHost& host)
    : QWidget(parent, Qt::Window), FTag(channel), FModem(modem), FHost(host)
{
    setObjectName(QStringLiteral("ChanelForm%1").arg(channel));
    setWindowTitle(QStringLiteral("Chanel ") + QString::number(channel));
    resize(480, 260);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    RxWindow = new TEditZr(splitter, QStringLiteral("RxWindow"));
    RxWindow->SetColor(QColor(Qt::white));
    RxWindow->SetReadOnly(true);
    RxWindow->SetScrollBars(TZrScrollStyle::ssVertical);
    Panel1 = new QWidget(splitter);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(60);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    LevelIndicator = new TXMMVLvl(Panel1, QStringLiteral("XMMVLvl"));
    FFTPanelZr = new TFFTPanelZr(Panel1);
    FFTPanelZr->setObjectName(QStringLiteral("FFTPanelZr"));
    FFTPanelZr->SetViewType(vtFFT);
    FFTPanelZr->SetFFTViewType(fftLinear);
    FFTPanelZr->MMVARICanel = channel;
    row->addWidget(LevelIndicator);
    row->addWidget(FFTPanelZr, 1);
    // Only the text pane has a stretch factor, so it takes the extra height when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({170, 70});
    layout->addWidget(splitter, 1);
    StatusBar = new TChanelStatusBar(this);
    layout->addWidget(StatusBar);

    ModePopupMenu = new QMenu(this);
    ModePopupMenu->setObjectName(QStringLiteral("ModePopupMenu"));
    // Modes are numbered from 0 to wModeMax() - 1, and each item carries its number as data for
    // ModePopupMenuPopup to compare.
    for (int i = 0; i < FModem.wModeMax(); ++i) {
        QAction* item = ModePopupMenu->addAction(FModem.strModeList(i));
        item->setCheckable(true);
        item->setData(i);
        QObject::connect(item, &QAction::triggered, this, [this, i] { FModem.SetwMode(FTag, i); });
    }
    QObject::connect(ModePopupMenu, &QMenu::aboutToShow, this, [this] { ModePopupMenuPopup(); });
    // Only the mode panel reacts to clicks, and an empty mode list opens no menu.
    StatusBar->OnPanelClick = [this](int panel, const QPoint& at) {
        if (panel == 0 && !ModePopupMenu->isEmpty())
            ModePopupMenu->popup(at);
    };
    RxWindow->OnChangeLine = [this](int line) { FHost.RxWindowChangeLine(RxWindow, line); };
    auto* clear = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_W), this);
    QObject::connect(clear, &QShortcut::activated, this, [this] { RxWindow->ClearAll(); });

    RXTimer = new QTimer(this);
    RXTimer->setInterval(100);
    QObject::connect(RXTimer, &QTimer::timeout, this, [this] { RXTimerTimer(); });
    RXTimer->start();
    FFTPanelZr->SetMMVARI(&FModem);
}

// The child widgets still exist here, because QWidget's destructor deletes them only after this
// body. The panel is therefore detached from the registry and the modem first, and OnGone runs
// last, when the form no longer uses either.
TChanelForm::~TChanelForm()
{
    RXTimer->stop();
    LeaveFFTPanelRegistry(FFTPanelZr);
    FFTPanelZr->SetMMVARI(nullptr);
    if (OnGone)
        OnGone(FTag);
}

void TChanelForm::ShowChannel(int carrier)
{
    // A null font leaves the window's current one in place.
    if (const QFont* font = FHost.RxWindowFont())
        RxWindow->SetFont(*font);
    FModem.SetbRxEnabled(FTag, true);
    FModem.SetwRxCarrier(FTag, carrier);
    show();
    raise();
}

void TChanelForm::RXTimerTimer()
{
    // Taking and clearing in one call means text added during the loop waits for the next tick.
    const QString text = ReceivedStr.GetStrAndClear();
    for (const QChar c : text)
        FHost.AddCharToRXWindow(c, FTag);
}

void TChanelForm::ModePopupMenuPopup()
{
    // Checks are set afresh at each opening, since a click toggles a checkable item by itself and
    // the mode may have changed elsewhere.
    for (QAction* item : ModePopupMenu->actions())
        item->setChecked(item->data().toInt() == FModem.wMode(FTag));
}

void TChanelForm::closeEvent(QCloseEvent* event)
{
    FModem.SetbRxEnabled(FTag, false);
    event->accept();
    // Deletion waits for the event loop, because this object is still handling its own close
    // event.
    deleteLater();
}
