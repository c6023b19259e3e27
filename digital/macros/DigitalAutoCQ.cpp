/*
 * Runs the automatic CQ as a small state machine around one number, FCountdown: 1 or more means
 * on. The window reports its transmit and receive changes, which stop and start the one-second
 * timer, and each tick lowers the countdown. When it runs out, the tick either hands over a call
 * heard in the pause and switches off, or sends the CQ and waits for the next return to receive.
 * The interval and the text are read from the macro file whenever they are needed, so an edit
 * takes effect without a restart.
 */
#include "DigitalAutoCQ.h"
#include "DigitalMacrosHost.h"
#include "controls/Language.h"
#include "DigitalText.h"
#include "qso/dialogs/ValueInput.h"
#include "radio/cw/MacrosSetupForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {
// Points to the object created last; the destructor clears it only if it still points to the
// object being destroyed.
TDigitalAutoCQ* gDigitalAutoCQ = nullptr;
const QString kAutoCQ = QStringLiteral("AutoCQ");
const QString kAutoCQInt = QStringLiteral("AutoCQInt");
}  // namespace

QString DigitalMacrosSection() { return QStringLiteral("DigitalMacros"); }

TDigitalAutoCQ::TDigitalAutoCQ(TDigitalMacrosHost& host) : QObject(host.Window()), FHost(host)
{
    setObjectName(QStringLiteral("DigitalAutoCQ"));
    AutoCQTimer = new QTimer(this);
    AutoCQTimer->setObjectName(QStringLiteral("AutoCQTimer"));
    AutoCQTimer->setInterval(1000);
    connect(AutoCQTimer, &QTimer::timeout, this, [this] { AutoCQTimerTimer(); });
    gDigitalAutoCQ = this;
}

TDigitalAutoCQ::~TDigitalAutoCQ()
{
    if (gDigitalAutoCQ == this)
        gDigitalAutoCQ = nullptr;
}

TDigitalAutoCQ* TDigitalAutoCQ::Instance() { return gDigitalAutoCQ; }

TZrIniFile* TDigitalAutoCQ::File() const
{
    if (MacrosFile)
        return MacrosFile();
    return CatMacroHooks().DigitalMacrosFile ? CatMacroHooks().DigitalMacrosFile() : nullptr;
}

int TDigitalAutoCQ::AutoCQInt() const
{
    const TZrIniFile* file = File();
    // A missing file gives the same 10 seconds as a missing entry.
    return file ? file->ReadInteger(DigitalMacrosSection(), kAutoCQInt, 10) : 10;
}

QString TDigitalAutoCQ::AutoCQText() const
{
    QString text;
    if (const TZrIniFile* file = File())
        ReadMacroText(*file, DigitalMacrosSection(), kAutoCQ, text, 0);
    // An emptied text falls back to the default, so the cycle does not send an empty CQ.
    return text.isEmpty() ? DefaultDigitalAutoCQText() : text;
}

void TDigitalAutoCQ::ShowCaption(const QString& tail)
{
    // The caption is rebuilt from the receive frequency each time, so tails replace one another
    // instead of adding up.
    FHost.SetWindowCaption(DigitalCaption(FHost.RxFreqHz(), false) + tail);
}

void TDigitalAutoCQ::SetAutoCQ(bool on)
{
    // A call left from an earlier cycle would otherwise end the new one when its countdown first
    // runs out.
    FAfterAutoCQCall.clear();
    if (on) {
        ShowCaption(QStringLiteral(" (AutoCQ)"));
        FCountdown = AutoCQInt();
    } else {
        ShowCaption(QString());
        FCountdown = 0;
        AutoCQTimer->stop();
    }
}

void TDigitalAutoCQ::AutoCQTimerTimer()
{
    // With an interval of 10, nine ticks show 9 down to 1 and the tenth goes on to act.
    --FCountdown;
    if (FCountdown > 0) {
        ShowCaption(QStringLiteral(" (AutoCQ %1)").arg(FCountdown));
        return;
    }
    // No ticks may run while the CQ is sent; AfterRX starts the timer again. The countdown is
    // refilled at once because AutoCQ() reads it: left at 0, AfterRX would take the cycle for
    // ended.
    AutoCQTimer->stop();
    FCountdown = AutoCQInt();
    ShowCaption(QStringLiteral(" (AutoCQ)"));
    if (!FAfterAutoCQCall.isEmpty()) {
        const QString call = FAfterAutoCQCall;
        // The operator's own call still ends the cycle but is not put into the call box.
        if (call.compare(MyData().GetCallsign(), Qt::CaseInsensitive) != 0)
            FHost.SetCallBoxCall(call);
        SetAutoCQ(false);
        return;
    }
    FHost.AddTextToTxWindow(AutoCQText(), true);
}

// The countdown keeps its value, so a transmission in the middle of a pause only interrupts it and
// AfterRX carries on from there.
void TDigitalAutoCQ::TxStarted() { AutoCQTimer->stop(); }

void TDigitalAutoCQ::AfterRX()
{
    if (AutoCQ())
        AutoCQTimer->start();
}

void TDigitalAutoCQ::CallDecoded(const QString& call)
{
    if (AutoCQ() && !FHost.RadioTransmits())
        FAfterAutoCQCall = call;
}

void TDigitalAutoCQ::StartFromMenu()
{
    // The tick must come first: from off, the countdown goes from 0 to -1 and the CQ is sent at
    // once. After SetAutoCQ(true) the same tick would only lower 10 to 9.
    AutoCQTimerTimer();
    SetAutoCQ(true);
}

bool TDigitalAutoCQ::HotKeys(int id)
{
    if (id == 1000) {
        SetAutoCQInterval();
        return true;
    }
    if (id == 1001) {
        SetAutoCQ(true);
        AutoCQTimerTimer();
        return true;
    }
    return false;
}

void TDigitalAutoCQ::SetAutoCQInterval()
{
    TZrIniFile* file = File();
    if (!file)
        return;
    // At least one second: a countdown that starts at 0 would end the
    // automatic CQ the moment it is switched on.
    double value = 0;
    // Only the file is changed; a running countdown keeps its value and the new interval counts
    // from the next refill.
    if (InputFloatValue(QStringLiteral("AutoCQ delay"), QStringLiteral("Enter AutoCQ \r\ndelay in sec."), 0, 1, 86400, 1,
                        AutoCQInt(), 0, value) == QDialog::Accepted)
        file->WriteInteger(DigitalMacrosSection(), kAutoCQInt, qRound(value));
}

void TDigitalAutoCQ::EditAutoCQText()
{
    TZrIniFile* file = File();
    if (!file)
        return;
    TMacrosSetupForm form(FHost.Window(), *file, DigitalMacrosSection(), kAutoCQ, QString(), DefaultDigitalAutoCQText(),
                          DefaultMacroFont());
    // Only the text matters for the CQ, so the other parts of the macro editor are locked.
    form.CaptionLabel->setEnabled(false);
    form.CaptionEdit->setEnabled(false);
    form.ModifierPanel->setEnabled(false);
    form.FontButton->setEnabled(false);
    const QString language = LanguageFilePath();
    if (!language.isEmpty())
        TranslateComponent(&form, language, true);
    if (form.exec() == QDialog::Accepted)
        file->SaveIfChanged();
}

void TDigitalAutoCQ::AutoCQMenuClick(int tag)
{
    switch (tag) {
    case 0:
        StartFromMenu();
        break;
    case 1:
        SetAutoCQ(false);
        break;
    case 2:
        EditAutoCQText();
        break;
    case 3:
        SetAutoCQInterval();
        break;
    default:
        break;
    }
}

QMenu* TDigitalAutoCQ::AddAutoCQMenu(QMenu* menu, const QString& namePrefix)
{
    QMenu* sub = menu->addMenu(QStringLiteral("Auto CQ"));
    sub->setObjectName(namePrefix + QStringLiteral("AutoCQMenu"));
    // The row number is the tag, so the order must match the cases of AutoCQMenuClick.
    static const char* const items[][2] = {{"StartAutoCQMenu", "Start Auto CQ"},
                                           {"StopAutoCQMenu", "Stop Auto CQ"},
                                           {"TextAutoCQMenu", "Text..."},
                                           {"DelayAutoCQMenu", "Delay..."}};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = sub->addAction(QLatin1String(items[tag][1]));
        a->setObjectName(namePrefix + QLatin1String(items[tag][0]));
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { AutoCQMenuClick(tag); });
    }
    return sub;
}
