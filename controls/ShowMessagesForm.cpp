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

    // Position and size under the form state hook's rules, in its own file.
    SaveRestoreForm(this, FSettings.get(), srfCreate);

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
        RestoreFormStateAndStyle(this, FSettings.get());
}

