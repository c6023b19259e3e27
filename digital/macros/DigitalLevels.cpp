/*
 * Ties two vertical sliders to the sound card's receive and transmit mixers while the digital
 * engine runs. EngineStarted creates a mixer for each side, remembers the volume it finds and
 * applies the one stored in the view file; EngineStopped stores the current level and gives the
 * remembered volume back. A saved volume of -1 means that none was read, so there is nothing to
 * restore. Between the two, an event filter on the bars shows the level hint and opens the mixer
 * dialog for the bar that was clicked.
 */
#include "DigitalLevels.h"
#include "controls/Language.h"
#include "controls/SetupMixerForm.h"
#include "qso/call/HintWindow.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>
#include <cmath>
#include <memory>

namespace {
const QString kDigitalForm = QStringLiteral("DigitalForm");
constexpr int kLevelRange = 65535;

// Kept untranslated because it also builds the settings' keys, such as "RXVolume"; the hint
// translates it on its own.
QString sideName(bool rx) { return rx ? QStringLiteral("RX") : QStringLiteral("TX"); }

void levelError(const QString& text) { MSG(text, QStringLiteral("Error!"), MB_OK | MB_ICONERROR); }

void setUpLevelBar(QSlider* bar, bool rx)
{
    bar->setOrientation(Qt::Vertical);
    bar->setObjectName(rx ? QStringLiteral("RXLevelTrackBar") : QStringLiteral("TXLevelTrackBar"));
    bar->setToolTip(rx ? QStringLiteral("RX level") : QStringLiteral("TX level"));
    bar->setRange(0, kLevelRange);
    // One page step is a twentieth of the range, 3276 units or about 5 percent.
    bar->setPageStep(kLevelRange / 20);
    bar->setFixedWidth(25);
    // Without tracking, Qt sends mouse moves only while a button is held, and the hint would not
    // follow a plain hover.
    bar->setMouseTracking(true);
}
}  // namespace

QString LevelHintText(bool rx, int position)
{
    // The percentage runs against the bar's value: 0 gives 100, 16384 gives 75 and 65535 gives 0.
    const int percent = 100 - int(std::lround(double(position) * 100.0 / kLevelRange));
    return TranslateString(sideName(rx)) + QStringLiteral(" Level: ") + QString::number(percent) + QStringLiteral("%");
}

TDigitalLevels::TDigitalLevels(QObject* owner, QSlider* rxBar, QSlider* txBar)
    : QObject(owner), RXLevelTrackBar(rxBar), TXLevelTrackBar(txBar)
{
    setObjectName(QStringLiteral("DigitalLevels"));
    // The bars are set up before the signals are connected, so a value changed by setRange shows
    // no hint.
    setUpLevelBar(RXLevelTrackBar, true);
    setUpLevelBar(TXLevelTrackBar, false);
    for (QSlider* bar : {RXLevelTrackBar, TXLevelTrackBar}) {
        const bool rx = bar == RXLevelTrackBar;
        bar->installEventFilter(this);
        connect(bar, &QSlider::valueChanged, this, [this, rx] {
            HideHintWindow();
            ShowLevelHint(rx);
        });
    }
}

TDigitalLevels::~TDigitalLevels()
{
    // The shared hint goes with the bar it stands beside.
    const THintWindowZr* hint = HintWindow();
    if (hint && (hint->OwnerHandle() == RXLevelTrackBar || hint->OwnerHandle() == TXLevelTrackBar))
        HideHintWindow();
}

// May return null; CreateMixer then takes devices "0,0".
TZrIniFile* TDigitalLevels::Main() const
{
    if (MainIni)
        return MainIni();
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TDigitalLevels::View() const
{
    if (ViewIni)
        return ViewIni();
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

void TDigitalLevels::EngineStarted(bool withMixers)
{
    // A second start without a stop must first give the volumes back: CreateMixer resets the saved
    // volume, and the old mixer's pointer would be overwritten.
    if (RXMixer || TXMixer)
        EngineStopped();
    if (!withMixers) {
        RXLevelTrackBar->hide();
        TXLevelTrackBar->hide();
        return;
    }
    RXMixer = CreateMixer(true);
    TXMixer = CreateMixer(false);
}

void TDigitalLevels::Failure(const QString& text) const
{
    if (OnFailure)
        OnFailure(text);
    else
        levelError(text);
}

TZrMixer* TDigitalLevels::CreateMixer(bool rx)
{
    const int kind = rx ? sdInput : sdOutput;
    QSlider* bar = rx ? RXLevelTrackBar : TXLevelTrackBar;
    int& saved = rx ? SavedRXVolume : SavedTXVolume;
    const QString side = sideName(rx);
    saved = -1;
    // The digital sound devices of the sound card setup: "receive,send".
    const TZrIniFile* main = Main();
    const QStringList cards =
        (main ? main->ReadString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("0,0"))
              : QStringLiteral("0,0"))
            .split(u',');
    // A missing or unreadable entry counts as device 0: "2" alone means receive device 2 and send
    // device 0.
    const int card = cards.value(rx ? 0 : 1).trimmed().toInt();
    const QString deviceName = rx ? GetWaveInDeviceName(card) : GetWaveOutDeviceName(card);
    if (FindFirstMixer(kind) < 0) {
        bar->hide();
        Failure(QStringLiteral("Can not create ") + side + QStringLiteral(" Mixer!\r\nMixer not found!"));
        return nullptr;
    }
    bar->show();
    auto* mixer = new TZrMixer(this, kind);
    mixer->SetVolumeTrackBar(bar);
    // Without a view file an empty one stands in, so the reads below yield their defaults.
    TZrIniFile none;
    TZrIniFile* view = View();
    TZrIniFile& ini = view ? *view : none;
    bool ok = SelectMixerFromIni(*mixer, kind, ini, kDigitalForm, side + QStringLiteral("SoundDevice"), deviceName,
                                 side + QStringLiteral("LineDevice"));
    if (ok) {
        // The volume found must be read before the stored one is applied, or StopMixer could not
        // give it back. It is also the default, so with no stored entry the level stays as it was.
        saved = mixer->GetVolume();
        mixer->SetVolume(ini.ReadInteger(kDigitalForm, side + QStringLiteral("Volume"), saved));
        // A negative volume means that the mixer could not be read, before or after the change.
        ok = saved >= 0 && mixer->GetVolume() >= 0;
    }
    if (!ok) {
        // The mixer is returned even so: SetupMixers can then select another device on it, and
        // TakeMixerVolume enables the bar again once a volume can be read.
        bar->setEnabled(false);
        Failure(QStringLiteral("Can not set ") + side + QStringLiteral(" Mixer volume!\r\nSelect another Mixer!"));
    }
    return mixer;
}

void TDigitalLevels::EngineStopped()
{
    StopMixer(true);
    StopMixer(false);
}

void TDigitalLevels::StopMixer(bool rx)
{
    // A reference to the member pointer, so that clearing it below makes a second stop do nothing.
    TZrMixer*& mixer = rx ? RXMixer : TXMixer;
    int& saved = rx ? SavedRXVolume : SavedTXVolume;
    if (!mixer)
        return;
    // A mixer whose volume was never read has nothing to keep or give back.
    if (saved >= 0) {
        // The level in use is read and stored before the old volume is put back. If the device
        // stood at 40000 and the operator left the bar's mixer at 25000, the file gets 25000 and
        // the device returns to 40000.
        const int level = mixer->GetVolume();
        if (level >= 0)
            if (TZrIniFile* view = View())
                view->WriteInteger(kDigitalForm, sideName(rx) + QStringLiteral("Volume"), level);
        mixer->SetVolume(saved);
        // Reading the volume back is the check that it was restored; it must match exactly.
        if (level < 0 || mixer->GetVolume() != saved)
            levelError(QStringLiteral("Can not save ") + sideName(rx) + QStringLiteral(" Mixer volume!"));
    }
    // The bar keeps its place but no longer sets a level.
    mixer->SetVolumeTrackBar(nullptr);
    delete mixer;
    mixer = nullptr;
    saved = -1;
}

void TDigitalLevels::TakeMixerVolume(QSlider* bar, TZrMixer* mixer)
{
    const int level = mixer->GetVolume();
    // The value comes from the mixer, so the bar's signals are held back until the end of the
    // function; otherwise valueChanged would pop up the hint.
    const QSignalBlocker quiet(bar);
    // An unreadable volume shows as 0 on a disabled bar.
    bar->setValue(level < 0 ? 0 : level);
    bar->setEnabled(level >= 0);
}

void TDigitalLevels::SetupMixers(bool rx, bool tx)
{
    TZrIniFile* view = View();
    if (!view || (!rx && !tx))
        return;
    // Without a running mixer (no engine, SDC) the dialog still chooses the
    // device, for the next start.
    std::unique_ptr<TZrMixer> spareRX, spareTX;
    // A side that was not asked for stays null.
    TZrMixer* rxMixer = rx ? RXMixer : nullptr;
    TZrMixer* txMixer = tx ? TXMixer : nullptr;
    if (rx && !rxMixer)
        rxMixer = (spareRX = std::make_unique<TZrMixer>(nullptr, sdInput)).get();
    if (tx && !txMixer)
        txMixer = (spareTX = std::make_unique<TZrMixer>(nullptr, sdOutput)).get();
    // Declared after the spare mixers, so the form is destroyed before the mixers it points to.
    TSetupMixerForm form(RXLevelTrackBar->window(), *view, kDigitalForm, QStringLiteral("SoundDevice"),
                         QStringLiteral("LineDevice"), rxMixer, txMixer);
    const QString language = LanguageFilePath();
    if (!language.isEmpty())
        TranslateComponent(&form, language, true);
    const bool accepted = ExecDialog ? ExecDialog(form) : form.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    // Only a running mixer updates its bar; a spare one is dropped when the function ends.
    if (rx && RXMixer)
        TakeMixerVolume(RXLevelTrackBar, RXMixer);
    if (tx && TXMixer)
        TakeMixerVolume(TXLevelTrackBar, TXMixer);
}

void TDigitalLevels::ShowLevelHint(bool rx)
{
    QSlider* bar = rx ? RXLevelTrackBar : TXLevelTrackBar;
    // A bar hidden because there is no mixer has no place on the screen for a hint.
    if (!bar->isVisible())
        return;
    // Beside the bar's upper corner, towards the text windows.
    const QPoint corner = rx ? bar->mapToGlobal(QPoint(bar->width(), 0)) : bar->mapToGlobal(QPoint(0, 0));
    ShowHintWindow(bar, corner, LevelHintText(rx, bar->value()), 2000, rx ? hpRightBelow : hpLeftBelow);
}

bool TDigitalLevels::eventFilter(QObject* watched, QEvent* event)
{
    const bool rx = watched == RXLevelTrackBar;
    if (!rx && watched != TXLevelTrackBar)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        ShowLevelHint(rx);
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // Exactly one side is set up, that of the clicked bar. Returning true keeps the
            // release from the slider, while hover and move events are passed on so that dragging
            // still works.
            SetupMixers(rx, !rx);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
