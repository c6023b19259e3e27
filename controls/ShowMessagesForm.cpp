#include "ShowMessagesForm.h"
#include "EditZr.h"
#include "ThreadsafeStringList.h"
#include "Utils_Forms.h"
#include "Utils_Messages.h"
#include "Utils_Path.h"
#include "Utils_System.h"
#include "ZrIniFile.h"
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kDesignedClientWidth = 558;
constexpr int kDesignedClientHeight = 416;
constexpr int kStyleNormal = 0;
constexpr int kStyleStayOnTop = 3;

// The one window, for the posting threads.
QMutex gWindowLock;
TShowMessagesForm* gWindow = nullptr;

bool IsOnTop(const QWidget* w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

int StateOrdinal(Qt::WindowStates state)
{
    if (state.testFlag(Qt::WindowMaximized))
        return 2;
    if (state.testFlag(Qt::WindowMinimized))
        return 1;
    return 0;
}

}  // namespace

TThreadsafeStringList& MessagesQueue()
{
    static TThreadsafeStringList queue;
    return queue;
}

void AddMessageLine(const QString& text, bool show)
{
    MessagesQueue().Add(text);
    QMutexLocker lock(&gWindowLock);
    if (gWindow)
        PostMessageZr(gWindow, WM_SHOW_MESSAGES, show ? 1 : 0, 0);
}

QString MessagesIniFileName()
{
    return JoinPath(GetDataFolderPath(), QStringLiteral("INI/Messages.ini"));
}

QPoint PulledBackWindowPos(QPoint stored, QSize outerSize, QSize screenSize, int monitorCount)
{
    if (monitorCount != 1)
        return stored;
    QPoint p = stored;
    if (p.x() >= screenSize.width() - 20)
        p.setX(std::max(0, screenSize.width() - outerSize.width()));
    if (p.y() >= screenSize.height() - 20)
        p.setY(std::max(0, screenSize.height() - outerSize.height()));
    return p;
}

TShowMessagesForm::TShowMessagesForm(const QString& settingsFileName, TZrIniFile* mainSettings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      FSettings(std::make_unique<TZrIniFile>(settingsFileName)),
      FMainSettings(mainSettings)
{
    setObjectName(QStringLiteral("ShowMessagesForm"));
    setWindowTitle(QStringLiteral("Information and messages"));
    resize(kDesignedClientWidth, kDesignedClientHeight);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MessagesEdit = new TEditZr(this, QStringLiteral("MessagesEdit"));
    MessagesEdit->SetColor(QColor(Qt::white));
    MessagesEdit->SetFont(QFont(QStringLiteral("Tahoma"), 8));
    MessagesEdit->SetBorderStyle(TZrBorderStyle::bsSingle);
    MessagesEdit->SetBorderColor(QColor(Qt::gray));
    MessagesEdit->SetWordWrap(true);
    MessagesEdit->SetReadOnly(true);
    MessagesEdit->SetScrollBars(TZrScrollStyle::ssVertical);
    MessagesEdit->SetMaxCount(0);
    layout->addWidget(MessagesEdit);

    RestorePosition();

    QMutexLocker lock(&gWindowLock);
    gWindow = this;
}

TShowMessagesForm::~TShowMessagesForm()
{
    {
        QMutexLocker lock(&gWindowLock);
        if (gWindow == this)
            gWindow = nullptr;
    }
    SavePosition();
    FSettings->SaveIfChanged();
}

void TShowMessagesForm::DeliverQueuedLines(bool show)
{
    // Taking the lines and emptying the queue is one locked step, so a line
    // is never lost or delivered twice.
    const QString queued = MessagesQueue().GetTextAndDelete();
    if (!queued.isEmpty()) {
        MessagesEdit->SetText(MessagesEdit->Text() + queued);
        MessagesEdit->ScrollToBottom();
    }
    if (isHidden() &&
        (show || (FMainSettings && FMainSettings->ReadBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorWindow"), false))))
        this->show();
}

bool TShowMessagesForm::event(QEvent* e)
{
    if (e->type() == TZrMessageEvent::EventType()) {
        auto m = static_cast<TZrMessageEvent*>(e);
        if (m->Msg == WM_SHOW_MESSAGES) {
            DeliverQueuedLines(m->WParam == 1);
            return true;
        }
    }
    return QWidget::event(e);
}

void TShowMessagesForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!property("FormStyleChanging").toBool() && !e->spontaneous())
        RestoreStateAndStyle();
}

// The position rules every tool window keeps (its section is its name).
void TShowMessagesForm::RestorePosition()
{
    const QString section = objectName();
    setWindowState(Qt::WindowNoState);
    const int w = FSettings->ReadInteger(section, QStringLiteral("Width"), width());
    const int h = FSettings->ReadInteger(section, QStringLiteral("Height"), height());
    resize(w, h);
    const QPoint stored(FSettings->ReadInteger(section, QStringLiteral("Left"), 0),
                        FSettings->ReadInteger(section, QStringLiteral("Top"), 0));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    move(PulledBackWindowPos(stored, frameGeometry().size(), screenSize, int(QGuiApplication::screens().size())));
}

void TShowMessagesForm::RestoreStateAndStyle()
{
    const QString section = objectName();
    const int state = FSettings->ReadInteger(section, QStringLiteral("State"), StateOrdinal(windowState()));
    setWindowState(state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    const int style =
        FSettings->ReadInteger(section, QStringLiteral("FormStyle"), IsOnTop(this) ? kStyleStayOnTop : kStyleNormal);
    const bool onTop = style == kStyleStayOnTop;
    if (onTop != IsOnTop(this))
        SetFormStyleSilently(this, onTop ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
}

void TShowMessagesForm::SavePosition()
{
    const QString section = objectName();
    FSettings->WriteInteger(section, QStringLiteral("Left"), pos().x());
    FSettings->WriteInteger(section, QStringLiteral("Top"), pos().y());
    FSettings->WriteInteger(section, QStringLiteral("State"), StateOrdinal(windowState()));
    FSettings->WriteInteger(section, QStringLiteral("Width"), width());
    FSettings->WriteInteger(section, QStringLiteral("Height"), height());
    FSettings->WriteInteger(section, QStringLiteral("FormStyle"), IsOnTop(this) ? kStyleStayOnTop : kStyleNormal);
}
