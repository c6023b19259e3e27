#include "ShowMessagesForm.h"
#include "EditZr.h"
#include "SaveRestoreFormUnit.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QMutex>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kDesignedClientWidth = 558;
constexpr int kDesignedClientHeight = 416;

// The one window, for the posting threads.
QMutex gWindowLock;
TShowMessagesForm* gWindow = nullptr;
// A delivery is posted and not yet begun; a line queued meanwhile asked to
// be shown. Both under gWindowLock.
bool gDeliveryPosted = false;
bool gShowAsked = false;

}  // namespace

TThreadsafeStringList& MessagesQueue()
{
    static TThreadsafeStringList queue(MessagesLineCap);
    return queue;
}

void AddMessageLine(const QString& text, bool show)
{
    MessagesQueue().Add(text);
    QMutexLocker lock(&gWindowLock);
    if (!gWindow)
        return;  // kept for the window's first delivery
    gShowAsked = gShowAsked || show;
    if (!gDeliveryPosted) {
        gDeliveryPosted = true;
        PostMessageZr(gWindow, WM_SHOW_MESSAGES, gShowAsked ? 1 : 0, 0);
    }
}

QString MessagesIniFileName()
{
    return JoinPath(GetDataFolderPath(), QStringLiteral("INI/Messages.ini"));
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
    MessagesEdit->SetMaxCount(MessagesLineCap);
    layout->addWidget(MessagesEdit);

    // Position and size under the form state hook's rules, in its own file.
    SaveRestoreForm(this, FSettings.get(), srfCreate);

    QMutexLocker lock(&gWindowLock);
    gWindow = this;
    gDeliveryPosted = gShowAsked = false;
}

TShowMessagesForm::~TShowMessagesForm()
{
    {
        QMutexLocker lock(&gWindowLock);
        if (gWindow == this) {
            gWindow = nullptr;
            gDeliveryPosted = gShowAsked = false;  // a posted delivery goes with the window
        }
    }
    SaveRestoreForm(this, FSettings.get(), srfDestroy);
    FSettings->SaveIfChanged();
}

void TShowMessagesForm::SaveSettings()
{
    SaveFormPos(this, FSettings.get());
    FSettings->SaveIfChanged();
}

void TShowMessagesForm::DeliverQueuedLines(bool show)
{
    {
        // Lines queued from here on post a delivery of their own.
        QMutexLocker lock(&gWindowLock);
        gDeliveryPosted = false;
        show = show || gShowAsked;
        gShowAsked = false;
    }
    // Taking the lines and emptying the queue is one locked step, so a line
    // is never lost or delivered twice. They are appended, the oldest lines
    // beyond the cap giving way.
    const QString queued = MessagesQueue().GetTextAndDelete();
    if (!queued.isEmpty()) {
        MessagesEdit->BeginUpdate();
        MessagesEdit->AddString(queued, false);
        MessagesEdit->EndUpdate();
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
        RestoreFormStateAndStyle(this, FSettings.get());
}

