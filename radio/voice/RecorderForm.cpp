/*
 * Shows a small frameless window whose buttons drive an external recorder program through a text
 * channel. A click only sends a command; which buttons are enabled follows from the program's
 * replies. Playing also switches the active radio to transmit before the command goes out, and the
 * reply that playing has ended switches it back. The constructor opens the channel and the
 * destructor closes it, and both pass the window through the view settings when there are any.
 */
#include "RecorderForm.h"
#include "VoiceForm.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/ExternalProgramChannel.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {
// A QPointer turns null when the form is destroyed, so RecorderForm() gives no dangling pointer.
QPointer<TRecorderForm> gRecorderForm;
}

TRecorderForm* RecorderForm() { return gRecorderForm.data(); }

TRecorderForm::TRecorderForm(QWidget* owner, const QString& programFolder, const QStringList& arguments,
                             TZrIniFile* viewIni)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("RecorderForm"));
    setWindowTitle(QStringLiteral("Recorder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    auto button = [this, row](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        // Without focus, a click leaves the keyboard with the widget that had it.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    RecButton = button("RecButton", "Rec");
    PlayButton = button("PlayButton", "Play");
    StopButton = button("StopButton", "Stop");
    PauseButton = button("PauseButton", "Pause");
    StopButton->setEnabled(false);
    PauseButton->setEnabled(false);
    connect(RecButton, &QPushButton::clicked, this, [this] { RecClick(); });
    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(PauseButton, &QPushButton::clicked, this, [this] { PauseClick(); });
    if (FViewIni)
        SaveRestoreForm(this, FViewIni, srfCreate);

    FProgramPath = DrivenProgramPath(programFolder, QStringLiteral("Delmique"));
    // A failed connection is reported and the window still opens; Send and DelmiqueRunning test
    // the channel themselves.
    try {
        ConnectToExternalProgram(FProgramPath, arguments, FChannel);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    if (FChannel)
        FChannel->OnReadEvent = [this](TIPCCustomZr*, const QString& text) { Reply(text); };
    gRecorderForm = this;
}

TRecorderForm::~TRecorderForm()
{
    // The handler captures this, so it is removed before disconnecting and no late reply reaches a
    // form being destroyed.
    if (FChannel)
        FChannel->OnReadEvent = nullptr;
    DisconnectExternalProgram(FChannel, FProgramPath);
    if (FViewIni)
        SaveRestoreForm(this, FViewIni, srfDestroy);
    // A form created later may have taken the place already; then its pointer must stay.
    if (gRecorderForm == this)
        gRecorderForm = nullptr;
}

bool TRecorderForm::DelmiqueRunning() const
{
    return FChannel && FChannel->RemoteHandle() != 0 && IsProgramRunning(FProgramPath, true);
}

void TRecorderForm::Send(const char* command)
{
    if (FChannel)
        FChannel->WriteString(QLatin1String(command));
}

void TRecorderForm::RecClick() { Send("REC"); }
void TRecorderForm::StopClick() { Send("STOP"); }
void TRecorderForm::PauseClick() { Send("PAUSE"); }

// Checked before transmit goes on, because this form switches it off only on the program's
// "PlayerDeactivate" reply. Transmit precedes the wait, so the radio has the TXDelay time to
// change over before sound starts.
void TRecorderForm::PlayClick()
{
    if (!DelmiqueRunning())
        return;
    if (Trx())
        Trx()->Active().SetTxOn(true);
    const TZrIniFile* voice = VoiceFormHooks().MacrosFile ? VoiceFormHooks().MacrosFile() : nullptr;
    // A missing hook, file or key counts as 0, and a negative delay such as -50 is raised to 0
    // before the cast, which would otherwise turn it into a huge unsigned wait.
    WaitMilliseconds(uint32_t(std::max(voice ? voice->ReadInteger(QStringLiteral("VoiceMacros"), QStringLiteral("TXDelay"), 0) : 0, 0)));
    Send("PLAY");
}

// Recorder and player replies set the buttons alike: while either is active only Stop and Pause
// work. Any other text leaves the buttons as they are.
void TRecorderForm::Reply(const QString& text)
{
    const QString r = text.trimmed();
    const bool activate = r == QLatin1String("RecorderActivate") || r == QLatin1String("PlayerActivate");
    const bool deactivate = r == QLatin1String("RecorderDeactivate") || r == QLatin1String("PlayerDeactivate");
    if (!activate && !deactivate)
        return;
    StopButton->setEnabled(activate);
    PauseButton->setEnabled(activate);
    RecButton->setEnabled(!activate);
    PlayButton->setEnabled(!activate);
    // Queued, so the radio is switched after the channel's read handler has returned; with this as
    // context, the call is dropped if the form goes first. The end of a recording leaves transmit
    // alone.
    if (r == QLatin1String("PlayerDeactivate"))
        QMetaObject::invokeMethod(this, [this] { PlayerDeactivated(); }, Qt::QueuedConnection);
}

void TRecorderForm::PlayerDeactivated()
{
    if (Trx())
        Trx()->Active().SetTxOn(false);
}

// Dragged with any mouse button but the right one.
void TRecorderForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        FDragging = true;
        // The grip point inside the window: pressed at (110, 205) with the corner at (100, 200) it
        // is (10, 5), so moving to (150, 225) puts the corner at (140, 220).
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TRecorderForm::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragging)
        move(event->globalPosition().toPoint() - FDragOffset);
    QWidget::mouseMoveEvent(event);
}

void TRecorderForm::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing whichever button ends the drag.
    FDragging = false;
    QWidget::mouseReleaseEvent(event);
}
