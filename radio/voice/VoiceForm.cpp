/*
 * Plays WAV files on a sound card and keys the radio around them, driven by macro texts from an
 * ini file. A button, a key or an auto CQ tick puts a text into FCurrentMacros; NextStep takes it
 * apart item by item, returns when it comes to a file, and is called again by the player's stop
 * callback. The text left in FCurrentMacros is thus the state of a running macro. AutoCQTimer
 * rests while a file plays. Recording shares the buttons and the position label, and the mixer
 * part sets the output level at start and puts the earlier one back on closing.
 */
#include "VoiceForm.h"
#include "Utils/station/ProgramServices.h"
#include "VoiceMacroText.h"
#include "radio/TrxData.h"
#include "radio/cw/MacroWindowKeys.h"
#include "radio/cw/MacrosSetupForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/media/WaveRecorder.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/SetupMixerForm.h"
#include "controls/VirtualKeys.h"
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A QPointer turns null by itself when the window is deleted, so VoiceForm() gives null then and
// before the first window.
QPointer<TVoiceForm> gVoiceForm;
const QString kVoiceMacros = QStringLiteral("VoiceMacros");
const QString kVoiceForm = QStringLiteral("VoiceForm");

QString dataFolder() { return StationHooks().DataFolder ? StationHooks().DataFolder() : QString(); }

// Minutes, seconds and hundredths: 83450 ms gives 83 s, so "01:23.45". Minutes are not wrapped
// into hours; one hour shows as "60:00.00".
QString timeText(int64_t ms)
{
    const int64_t s = ms / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
}
}  // namespace

TVoiceFormHooks& VoiceFormHooks()
{
    static TVoiceFormHooks hooks;
    return hooks;
}

TVoiceForm* VoiceForm() { return gVoiceForm.data(); }

TVoiceForm::TVoiceForm(QWidget* owner, TZrIniFile* viewIni) : TCaptionPanelForm(owner, Qt::Window), FViewIni(viewIni)
{
    setObjectName(kVoiceForm);
    setWindowTitle(QStringLiteral("VoiceZr"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);

    auto* devices = new QGridLayout;
    OutputBox = new QComboBox(this);
    OutputBox->setObjectName(QStringLiteral("OutputBox"));
    InputBox = new QComboBox(this);
    InputBox->setObjectName(QStringLiteral("InputBox"));
    devices->addWidget(new QLabel(QStringLiteral("Output:"), this), 0, 0);
    devices->addWidget(OutputBox, 0, 1);
    devices->addWidget(new QLabel(QStringLiteral("Input:"), this), 1, 0);
    devices->addWidget(InputBox, 1, 1);
    devices->setColumnStretch(1, 1);
    top->addLayout(devices);

    auto* middle = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    // Index i is zero-based, while names and ini keys count from 1. The grid has four columns, so
    // F6 (i = 5) lands in row 1, column 1.
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(QStringLiteral("F%1").arg(i + 1), this);
        b->setObjectName(QStringLiteral("F%1Button").arg(i + 1));
        // Without focus on click, the keyboard focus stays where it was when a button is used with
        // the mouse.
        b->setFocusPolicy(Qt::NoFocus);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QPushButton::clicked, this, [this, i] { ButtonClick(i + 1, GetModifierKeysState(false)); });
        connect(b, &QWidget::customContextMenuRequested, this, [this, i] { EditMacro(QStringLiteral("F%1").arg(i + 1)); });
        grid->addWidget(b, i / 4, i % 4);
        Buttons[i] = b;
    }
    middle->addLayout(grid, 1);
    TXLevelBar = new QSlider(Qt::Vertical, this);
    TXLevelBar->setObjectName(QStringLiteral("TXLevelBar"));
    TXLevelBar->setToolTip(QStringLiteral("TX Level"));
    TXLevelBar->setInvertedAppearance(true);  // 0 loudest at the top
    TXLevelBar->setContextMenuPolicy(Qt::CustomContextMenu);
    TXLevelBar->setEnabled(false);
    connect(TXLevelBar, &QWidget::customContextMenuRequested, this, [this] { SetupMixer(); });
    middle->addWidget(TXLevelBar);
    top->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    ESCButton = new QPushButton(QStringLiteral("ESC"), this);
    ESCButton->setObjectName(QStringLiteral("ESCButton"));
    ESCButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ESCButton, &QPushButton::clicked, this, [this] { EscClick(GetModifierKeysState(false)); });
    connect(ESCButton, &QWidget::customContextMenuRequested, this, [this] { EditMacro(QStringLiteral("ESC")); });
    RecordButton = new QPushButton(QStringLiteral("Start Record"), this);
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    connect(RecordButton, &QPushButton::clicked, this, [this] { StartRecordClick(); });
    PositionLabel = new QLabel(QStringLiteral("Position"), this);
    PositionLabel->setObjectName(QStringLiteral("PositionLabel"));
    PositionBar = new QProgressBar(this);
    PositionBar->setObjectName(QStringLiteral("PositionBar"));
    PositionBar->setTextVisible(false);
    LevelBar = new QProgressBar(this);
    LevelBar->setObjectName(QStringLiteral("LevelBar"));
    LevelBar->setRange(0, 100);
    LevelBar->setTextVisible(false);
    LevelBar->setToolTip(QStringLiteral("Level"));
    bottom->addWidget(ESCButton);
    bottom->addWidget(RecordButton);
    bottom->addWidget(PositionLabel);
    bottom->addWidget(PositionBar, 1);
    bottom->addWidget(LevelBar, 1);
    top->addLayout(bottom);

    Player = new TWavePlayer(this);
    Recorder = new TWaveRecorder(this);
    Player->OnStart = [this] { PlayerStarted(); };
    Player->OnStop = [this] { PlayerStopped(); };
    // QProgressBar ignores a value outside its range, so the time is cut to the maximum; a last
    // report just past the file's length still fills the bar. A peak of 0.5 shows as 50.
    auto level = [this](int64_t ms, double peak) {
        PositionLabel->setText(timeText(ms));
        PositionBar->setValue(int(std::min<int64_t>(ms, PositionBar->maximum())));
        LevelBar->setValue(int(peak * 100));
    };
    Player->OnLevel = level;
    // A recording has no known length, so only the time and the level are shown and PositionBar is
    // left alone.
    Recorder->OnLevel = [this](int64_t ms, double peak) {
        PositionLabel->setText(timeText(ms));
        LevelBar->setValue(int(peak * 100));
    };
    Recorder->OnStart = [this] { EnableButtons(false); };
    // Undoes what StartRecordClick set on the button. It sits in the callback so that the look
    // follows the recorder's own stop and not the click.
    Recorder->OnStop = [this] {
        EnableButtons(true);
        PositionLabel->setText(QStringLiteral("Position"));
        QPalette p = RecordButton->palette();
        p.setColor(QPalette::ButtonText, Qt::black);
        RecordButton->setPalette(p);
        RecordButton->setText(QStringLiteral("Start Record"));
    };

    AutoCQTimer = new QTimer(this);
    AutoCQTimer->setObjectName(QStringLiteral("AutoCQTimer"));
    // Only a starting value: SetAutoCQ sets the interval from the ini file each time it switches
    // on.
    AutoCQTimer->setInterval(10000);
    connect(AutoCQTimer, &QTimer::timeout, this, [this] { AutoCQTimerTick(); });

    auto* menu = new QMenu(this);
    StartAutoCQMenu = menu->addAction(QStringLiteral("Start Auto CQ"));
    StartAutoCQMenu->setObjectName(QStringLiteral("StartAutoCQMenu"));
    connect(StartAutoCQMenu, &QAction::triggered, this, [this] { SetAutoCQ(true); });
    StopAutoCQMenu = menu->addAction(QStringLiteral("Stop Auto CQ"));
    StopAutoCQMenu->setObjectName(QStringLiteral("StopAutoCQMenu"));
    connect(StopAutoCQMenu, &QAction::triggered, this, [this] { SetAutoCQ(false); });
    connect(menu->addAction(QStringLiteral("File for Auto CQ")), &QAction::triggered, this, [this] {
        TZrIniFile* file = MacrosFile();
        if (!file)
            return;
        QString name = file->ReadString(kVoiceMacros, QStringLiteral("FileForAutoCQ"), QString());
        bool ok = false;
        // The hook, when set, replaces Qt's dialog. Both get the stored name as the starting
        // value, and a cancel leaves ok false and the file untouched.
        if (VoiceFormHooks().InputText)
            ok = VoiceFormHooks().InputText(QStringLiteral("Select file for Auto CQ"), QStringLiteral("File name:"), name);
        else
            name = QInputDialog::getText(this, QStringLiteral("Select file for Auto CQ"), QStringLiteral("File name:"),
                                         QLineEdit::Normal, name, &ok);
        if (ok) {
            file->WriteString(kVoiceMacros, QStringLiteral("FileForAutoCQ"), name);
            file->SaveIfChanged();
        }
    });
    // Shared by the two number entries below, which differ in key, range and default. Their
    // handlers capture it by value, because this local is gone once the constructor returns.
    auto askNumber = [this](const QString& caption, const QString& prompt, int lo, int hi, const QString& key, int def) {
        TZrIniFile* file = MacrosFile();
        if (!file)
            return;
        int value = file->ReadInteger(kVoiceMacros, key, def);
        bool ok = false;
        if (ProgramServices().InputNumber)
            ok = ProgramServices().InputNumber(caption, prompt, lo, hi, value);
        else
            value = QInputDialog::getInt(this, caption, prompt, value, lo, hi, 1, &ok);
        if (ok) {
            file->WriteInteger(kVoiceMacros, key, value);
            file->SaveIfChanged();
        }
    };
    // SetAutoCQ reads this value only when it switches on, so a new delay does not change an
    // automatic CQ already running.
    connect(menu->addAction(QStringLiteral("Delay...")), &QAction::triggered, this, [askNumber] {
        askNumber(QStringLiteral("AutoCQ delay"), QStringLiteral("Enter AutoCQ \r\ndelay in sec."), 1, 3600,
                  QStringLiteral("AutoCQInt"), 10);
    });
    // Read again at every [TX] word, so a change counts from the next one.
    connect(menu->addAction(QStringLiteral("TX Delay")), &QAction::triggered, this, [askNumber] {
        askNumber(QStringLiteral("TX Delay"), QStringLiteral("TX Delay \r\nin msec."), 0, 1000, QStringLiteral("TXDelay"), 0);
    });
    AutoCreateNameMenu = menu->addAction(QStringLiteral("Auto create filename for save record"));
    AutoCreateNameMenu->setObjectName(QStringLiteral("AutoCreateNameMenu"));
    AutoCreateNameMenu->setCheckable(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& p) {
        // Only over the panels, not over the buttons.
        if (!qobject_cast<QPushButton*>(childAt(p)))
            menu->popup(mapToGlobal(p));
    });

    // The boxes need their entries before the stored device texts are restored below, and
    // CreateTXMixer in turn reads the text of OutputBox. Keep this order.
    FillDevices();
    resize(460, 220);
    if (FViewIni) {
        // The property list must match the one in the destructor, which writes these values back.
        SaveRestoreForm(this, FViewIni, srfCreate, {},
                        {QStringLiteral("OutputBox.Text"), QStringLiteral("InputBox.Text"),
                         QStringLiteral("AutoCreateNameMenu.Checked")});
        FRestored = true;
    }
    CreateTXMixer();
    // FCaptionModifiers starts as 0xFFFF, so 0 counts as a change and the captions are really
    // filled in.
    SetButtonCaption(0);
    gVoiceForm = this;
}

TVoiceForm::~TVoiceForm()
{
    // The text is emptied and FStopping set before the player is stopped, so that a stop callback
    // finds no step to run in a window being destroyed.
    AutoCQTimer->stop();
    FCurrentMacros.clear();
    FStopping = true;
    Player->Stop();
    Recorder->Stop();
    // Must run while TXMixer exists; as a child of this window it is deleted only after this
    // destructor body.
    StoreTXVolume();
    if (FViewIni && FRestored)
        SaveRestoreForm(this, FViewIni, srfDestroy, {},
                        {QStringLiteral("OutputBox.Text"), QStringLiteral("InputBox.Text"),
                         QStringLiteral("AutoCreateNameMenu.Checked")});
    // A later window may have taken the pointer over; only the window's own entry is cleared.
    if (gVoiceForm == this)
        gVoiceForm = nullptr;
}

void TVoiceForm::FillDevices()
{
    QStringList out, in;
    GetWaveOutDeviceNames(out);
    GetWaveInDeviceNames(in);
    OutputBox->addItems(out);
    InputBox->addItems(in);
}

// Asks the hook on each call and keeps no pointer. Null is a normal answer, so callers check it
// and fall back on defaults or do nothing.
TZrIniFile* TVoiceForm::MacrosFile() const { return VoiceFormHooks().MacrosFile ? VoiceFormHooks().MacrosFile() : nullptr; }

int TVoiceForm::IniInteger(const QString& key, int defaultValue) const
{
    TZrIniFile* file = MacrosFile();
    return file ? file->ReadInteger(kVoiceMacros, key, defaultValue) : defaultValue;
}

// Without a macro file the text is empty and the macro does nothing. "[LF]" has to become a line
// break before the text is split: "cq[LF]name" gives the two files "cq" and "name", where
// otherwise "LF" would be taken for a command word.
QString TVoiceForm::MacroText(const QString& key, uint16_t modifiers) const
{
    QString t;
    if (TZrIniFile* file = MacrosFile())
        ReadMacroText(*file, kVoiceMacros, key, t, modifiers);
    return t.replace(QLatin1String("[LF]"), QLatin1String("\n"));
}

// --- Macros ------------------------------------------------------------------------

void TVoiceForm::ButtonClick(int n, uint16_t modifiers)
{
    if (n < 1 || n > 12)
        return;
    RunMacro(MacroText(QStringLiteral("F%1").arg(n), modifiers));
}

void TVoiceForm::RunMacro(const QString& text)
{
    // Stops the timer first, since a tick in the middle of this macro would overwrite
    // FCurrentMacros. What was left of an earlier macro is replaced, not run.
    SetAutoCQ(false);
    FCurrentMacros = text;
    NextStep();
}

// Commands run at once in the loop; a file ends the call. For "[TX];cq;[RX]" the first call keys
// the radio, waits the TX delay, starts "cq" and returns with "[RX]" left; PlayerStopped calls
// again, which unkeys the radio and reaches the end.
void TVoiceForm::NextStep()
{
    for (;;) {
        // Takes the item off FCurrentMacros before it is acted on, so a later call goes on behind
        // it and does not repeat it.
        const TVoiceItem item = TakeVoiceItem(FCurrentMacros);
        if (item.Kind == TVoiceItem::End)
            return;
        if (item.Kind == TVoiceItem::File) {
            PlayFileForMacros(item.Text);
            return;  // the player's stop runs the next step
        }
        // Looked up for each command, so the words act on the radio active at that moment. With no
        // radio they are skipped and the files still play.
        TTrxData* trx = Trx() ? &Trx()->Active() : nullptr;
        if (item.Text == QLatin1String("TX")) {
            if (trx)
                trx->SetTxOn(true);
            // Gives the radio time to switch before the sound starts. A negative setting is raised
            // to 0 before the cast, as it would otherwise turn into a huge unsigned wait.
            WaitMilliseconds(uint32_t(std::max(IniInteger(QStringLiteral("TXDelay"), 0), 0)));
        } else if (item.Text == QLatin1String("RX")) {
            if (trx)
                trx->SetTxOn(false);
        } else {
            // TakeVoiceItem strips the outer brackets, so they are put back for the parser.
            int pos = 0;
            QString name, args;
            ExecuteCatMacroCommand(u'[' + item.Text + u']', pos, name, args);  // any other word is dropped
        }
    }
}

// Each check reports its reason in a message, except that a call during playing is ignored
// silently. Returning only means that playing was started or refused; the end of the file is
// reported through PlayerStopped.
void TVoiceForm::PlayFileForMacros(const QString& fileName)
{
    if (Player->Playing())
        return;
    if (OutputBox->currentIndex() < 0) {
        MSG(QStringLiteral("Output device not selected!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // The completed path is used for the check, the messages and the playing alike; a bare "cq"
    // becomes cq.wav in the VoiceMacros folder.
    const QString name = CompleteVoiceFileName(dataFolder(), fileName);
    if (!QFileInfo::exists(name)) {
        MSG(QStringLiteral("File ") + name + QStringLiteral(" not found!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    TWaveInfo info;
    try {
        info = ReadWaveInfo(name);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error WaveFile.Length ! \r\n") + name, QStringLiteral("WaveFile create error!"),
            MB_OK | MB_ICONERROR);
        return;
    }
    // At least 1, because a range of 0 to 0 makes QProgressBar show a busy indicator. It is set
    // before Play, as the level callback cuts the time to this maximum.
    PositionBar->setRange(0, int(std::max<int64_t>(info.LengthMs(), 1)));
    // Set anew for every file, so a change in OutputBox counts from the next one.
    if (!Player->SetDeviceByName(OutputBox->currentText())) {
        MSG(QStringLiteral("Can not set DeviceID!"), QStringLiteral("AudioPlayer error!"), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        Player->Play(name);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error play file !\r\n") + name, QStringLiteral("AudioPlayer error!"), MB_OK | MB_ICONERROR);
    }
}

void TVoiceForm::PlayerStarted()
{
    EnableButtons(false);
    // Keeps a tick from coming during the file; the automatic CQ delay is counted from the end of
    // playing.
    AutoCQTimer->stop();
    setWindowTitle(AutoCQ() ? QStringLiteral("VoiceZr: TX (AutoCQ)") : QStringLiteral("VoiceZr"));
}

void TVoiceForm::PlayerStopped()
{
    EnableButtons(true);
    if (AutoCQ()) {
        // Started before NextStep: if the macro goes on with another file, PlayerStarted stops the
        // timer again.
        AutoCQTimer->start();
        setWindowTitle(QStringLiteral("VoiceZr: RX (AutoCQ)"));
    } else {
        setWindowTitle(QStringLiteral("VoiceZr"));
    }
    PositionLabel->setText(QStringLiteral("Position"));
    // False during a deliberate stop by EscClick or the destructor, which must not carry the macro
    // on.
    if (!FStopping)
        NextStep();
}

// The buttons are off during playing because PlayFileForMacros drops a file asked for while
// another plays. keyPressEvent checks the same state, so this also blocks the function keys.
void TVoiceForm::EnableButtons(bool on)
{
    for (QPushButton* b : Buttons)
        b->setEnabled(on);
    // During a recording this button is the one that stops it, so it stays on then; during playing
    // it goes off with the others.
    RecordButton->setEnabled(on || Recorder->Recording());
}

void TVoiceForm::EscClick(uint16_t modifiers)
{
    // Order matters: the old text goes first, then player and recorder stop with FStopping set,
    // and only after that is the flag lowered, because the ESC macro below may play a file whose
    // end must run the next step.
    FCurrentMacros.clear();
    FStopping = true;
    Player->Stop();
    Recorder->Stop();
    FStopping = false;
    // Comes after the stop, since PlayerStopped restarts the timer while automatic CQ is still on.
    SetAutoCQ(false);
    RunMacro(MacroText(QStringLiteral("ESC"), modifiers));
    // Done after the ESC text, so a [TX] word that has just run there does not leave the radio
    // keyed.
    if (Trx())
        Trx()->Active().SetTxOn(false);
}

void TVoiceForm::StartRecordClick()
{
    // The button works as a switch; the second click only stops, and the recorder's OnStop
    // restores the button.
    if (Recorder->Recording()) {
        Recorder->Stop();
        return;
    }
    if (InputBox->currentIndex() < 0) {
        MSG(QStringLiteral("Select input device for soun record!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    const QString folder = QDir(dataFolder()).filePath(QStringLiteral("VoiceMacros"));
    // Made before the name is chosen, as both the automatic name and the dialog's starting folder
    // lie in it.
    QDir().mkpath(folder);
    QString name;
    if (AutoCreateNameMenu->isChecked())
        name = AutoRecordFileName(dataFolder(), QDateTime::currentDateTime());
    else
        name = QFileDialog::getSaveFileName(this, QStringLiteral("Record macros"), folder, QStringLiteral("Wav file (*.wav)"));
    // The dialog returns an empty name when cancelled.
    if (name.isEmpty())
        return;
    if (!Recorder->SetDeviceByName(InputBox->currentText())) {
        MSG(QStringLiteral("Can not set DeviceID!"), QStringLiteral("AudioRecorder error!"), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        Recorder->Record(name);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("AudioRecorder error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only when Record did not throw, so a failed start leaves the button as it was.
    RecordButton->setText(QStringLiteral("Stop Record"));
    QPalette p = RecordButton->palette();
    p.setColor(QPalette::ButtonText, Qt::red);
    RecordButton->setPalette(p);
}

// --- Automatic CQ ------------------------------------------------------------------

bool TVoiceForm::AutoCQ() const { return FAutoCQTag > 0; }

void TVoiceForm::SetAutoCQ(bool on)
{
    // Switching on twice neither sends a second call nor restarts the delay.
    if (on == AutoCQ())
        return;
    // Stops only the repetition. A file being played goes on, and the rest of its text still runs,
    // so the [RX] behind an automatic call is carried out.
    if (!on) {
        FAutoCQTag = 0;
        AutoCQTimer->stop();
        setWindowTitle(QStringLiteral("VoiceZr"));
        return;
    }
    // Seconds to milliseconds, 10 giving 10000. The lower limit of 1 s keeps a stored 0 from
    // making the timer fire without pause.
    AutoCQTimer->setInterval(std::max(IniInteger(QStringLiteral("AutoCQInt"), 10), 1) * 1000);
    // Must be set before the tick, which returns at once while AutoCQ() is false. The direct call
    // sends the first CQ without waiting for the delay.
    FAutoCQTag = 1;
    AutoCQTimerTick();
}

void TVoiceForm::AutoCQTimerTick()
{
    // The timer repeats by itself, so it is stopped here and started again either below or when
    // the file ends.
    AutoCQTimer->stop();
    if (!AutoCQ())
        return;
    TZrIniFile* file = MacrosFile();
    const QString name = file ? file->ReadString(kVoiceMacros, QStringLiteral("FileForAutoCQ"), QString()) : QString();
    if (!name.isEmpty() && !Player->Playing()) {
        // Keyed around the file: transmit, the TX delay, the call, receive.
        FCurrentMacros = QStringLiteral("[TX];") + name + QStringLiteral(";[RX]");
        // Called directly and not through RunMacro, which would switch automatic CQ off.
        NextStep();
    }
    // With no file name set, or when playing did not start, no PlayerStopped will restart the
    // timer, so it is done here and the next tick tries again.
    if (!Player->Playing() && AutoCQ())
        AutoCQTimer->start();
}

// --- Captions, keys, level -----------------------------------------------------------

void TVoiceForm::SetButtonCaption(uint16_t modifiers)
{
    // Key presses and releases both end up here, so the ini file is read only when the modifiers
    // differ from those shown.
    if (modifiers == FCaptionModifiers)
        return;
    FCaptionModifiers = modifiers;
    TZrIniFile* file = MacrosFile();
    for (int i = 0; i < 12; ++i) {
        QPushButton* b = Buttons[i];
        const QString key = QStringLiteral("F%1").arg(i + 1);
        QString caption = key, macro;
        QFont font = b->font();
        QColor fontColour(Qt::black);
        if (file) {
            // The general button font is read first, without modifiers; the macro's own font is
            // read later into the same variables and so has the last word.
            ReadMacroFont(*file, kVoiceMacros, key + QStringLiteral("ButtonFont"), font, 0, &fontColour);
            ReadMacroCaption(*file, kVoiceMacros, key, caption, key, modifiers);
            ReadMacroText(*file, kVoiceMacros, key, macro, modifiers);
            ReadMacroFont(*file, kVoiceMacros, key, font, modifiers, &fontColour);
            const QColor colour = ReadMacroColor(*file, kVoiceMacros, key, modifiers);
            QPalette p = b->palette();
            // An invalid colour means none was read, and the palette keeps its button colour.
            if (colour.isValid())
                p.setColor(QPalette::Button, colour);
            p.setColor(QPalette::ButtonText, fontColour);
            b->setPalette(p);
        }
        b->setText(caption.isEmpty() ? key : caption);
        b->setFont(font);
        b->setToolTip(macro.isEmpty() ? QStringLiteral("nil") : macro);
    }
}

void TVoiceForm::EditMacro(const QString& key)
{
    TZrIniFile* file = MacrosFile();
    if (!file)
        return;
    TMacrosSetupForm form(this, *file, kVoiceMacros, key, key, QString(), DefaultMacroFont());
    form.exec();
    file->SaveIfChanged();
    // The modifiers may be the same as before the dialog, and SetButtonCaption would then return
    // early; 0xFFFF forces it to read the edited macro.
    FCaptionModifiers = 0xFFFF;
    SetButtonCaption(GetModifierKeysState(false));
}

void TVoiceForm::keyPressEvent(QKeyEvent* event)
{
    TMacroWindowKeys keys;
    keys.ShowCaptions = [this](uint16_t modifiers) { SetButtonCaption(modifiers); };
    keys.ContestWindowExists = VoiceFormHooks().ContestWindowExists;
    // A disabled button takes no key.
    keys.MacroKey = [this](int n, uint16_t modifiers) {
        // Macro numbers start at 1, the array at 0: F3 is Buttons[2].
        if (Buttons[size_t(n - 1)]->isEnabled())
            ButtonClick(n, modifiers);
    };
    keys.Escape = [this](uint16_t modifiers) { EscClick(modifiers); };
    // Keys the macro helper does not take go on to the base class.
    if (!MacroWindowKeyPress(this, event, keys))
        TCaptionPanelForm::keyPressEvent(event);
}

void TVoiceForm::keyReleaseEvent(QKeyEvent* event)
{
    // Qt gives the modifiers as they are after the release, so letting go of Shift brings back the
    // plain captions.
    SetButtonCaption(ModifierBitsFrom(event->modifiers(), Qt::NoButton, false));
    TCaptionPanelForm::keyReleaseEvent(event);
}

void TVoiceForm::CreateTXMixer()
{
    TXMixer = new TZrMixer(this, sdOutput);
    TXMixer->SetVolumeTrackBar(TXLevelBar);
    if (!FViewIni)
        return;
    // Written first so that the mixer is chosen for the device now in OutputBox and not for one
    // stored earlier.
    FViewIni->WriteString(kVoiceForm, QStringLiteral("TXSoundDevice"), OutputBox->currentText());
    if (!SelectMixerFromIni(*TXMixer, sdOutput, *FViewIni, kVoiceForm, QStringLiteral("TXSoundDevice"),
                            OutputBox->currentText(), QStringLiteral("TXLineDevice")))
        return;
    // Read before the stored level is applied, as closeEvent puts this value back. It is also the
    // default, so without a stored level the volume stays as found.
    SavedTXVolume = TXMixer->GetVolume();
    const int stored = FViewIni->ReadInteger(kVoiceForm, QStringLiteral("TXVolume"), SavedTXVolume);
    TXMixer->SetVolume(stored);
    if (TXMixer->GetVolume() < 0)
        MSG(QStringLiteral("Can not set TX Mixer volume!\r\nSelect another Mixer!"), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
}

void TVoiceForm::SetupMixer()
{
    if (!TXMixer || !FViewIni)
        return;
    TSetupMixerForm form(this, *FViewIni, kVoiceForm, QStringLiteral("SoundDevice"), QStringLiteral("LineDevice"), nullptr,
                         TXMixer);
    if (form.exec() != QDialog::Accepted)
        return;
    const int level = TXMixer->GetVolume();
    // A negative level means the mixer gives no volume, so the slider is turned off.
    if (level < 0) {
        TXLevelBar->setValue(0);
        TXLevelBar->setEnabled(false);
    }
    // Makes OutputBox follow the device chosen in the dialog. A name not in the list gives -1,
    // which clears the box, and playing then asks for an output device.
    const int i = OutputBox->findText(FViewIni->ReadString(kVoiceForm, QStringLiteral("TXSoundDevice"), QString()));
    OutputBox->setCurrentIndex(i);
}

void TVoiceForm::StoreTXVolume()
{
    if (!TXMixer || !TXMixer->MixerActive() || !FViewIni)
        return;
    const int level = TXMixer->GetVolume();
    // A negative level is a failed reading and must not replace the stored one.
    if (level >= 0)
        FViewIni->WriteInteger(kVoiceForm, QStringLiteral("TXVolume"), level);
}

void TVoiceForm::closeEvent(QCloseEvent* event)
{
    // Reads the mixer, so it has to run before the level found at start is put back below.
    StoreTXVolume();
    // SavedTXVolume stays -1 when no mixer was selected; there is nothing to put back then.
    if (TXMixer && TXMixer->MixerActive() && SavedTXVolume >= 0) {
        TXMixer->SetVolume(SavedTXVolume);
        if (TXMixer->GetVolume() != SavedTXVolume)
            MSG(QStringLiteral("Can not save TX Mixer volume!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    TCaptionPanelForm::closeEvent(event);
}
