/*
 * Shows the receive audio spectrum of the active radio in a small frameless window, with a dialog
 * for its settings per radio. Settings travel from the ini section of the radio through
 * TRadioSpectrumSettings into the modem and the panel, which then reads its frames from that
 * modem. The constructor builds panel and menu and binds the modem; showing the window applies the
 * settings and starts the modem. The dialog only writes the ini, and the window reads it again
 * after an accepted dialog.
 */
#include "RadioSpectrumForm.h"
#include "FFTColors.h"
#include "FFTPanelZr.h"
#include "SelectSoundCardForm.h"
#include "SoundFFTModem.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "radio/TrxData.h"
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Gives null when no hook is installed, so the users of FViewIni here test it and fall back to
// defaults.
TZrIniFile* spectrumViewIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

int activeRadioNumber()
{
    // Without a transceiver object the settings of radio 1 apply.
    return Trx() ? Trx()->ActiveNumber() : 1;
}

// The part before the dot is an object name given to a menu action in the constructor; the two
// must change together or the saved state no longer finds its action.
const QStringList kSpectrumMenuProps = {QStringLiteral("SpectrumMenu.Checked"), QStringLiteral("WaterfallMenu.Checked"),
                                        QStringLiteral("FreqFromRadioMenu.Checked")};

}  // namespace

// --- Settings -----------------------------------------------------------------------------------

QString TRadioSpectrumSettings::Section(int radio)
{
    // Any number but 2 falls back to section 1, so 0 and 3 both give RadioSpectrumRadio1.
    return QStringLiteral("RadioSpectrumRadio%1").arg(radio == 2 ? 2 : 1);
}

TRadioSpectrumSettings TRadioSpectrumSettings::Read(const TZrIniFile& ini, int radio)
{
    const QString s = Section(radio);
    // The fresh object supplies the defaults: a key absent from the ini keeps the member's initial
    // value.
    TRadioSpectrumSettings r;
    r.SoundCard = ini.ReadInteger(s, QStringLiteral("SoundCard"), r.SoundCard);
    r.AudioChanal = ini.ReadInteger(s, QStringLiteral("AudioChanal"), r.AudioChanal);
    r.FFTAmplitude = ini.ReadInteger(s, QStringLiteral("FFTAmplitude"), r.FFTAmplitude);
    r.MarkerFreq = ini.ReadInteger(s, QStringLiteral("MarkerFreq"), r.MarkerFreq);
    r.SpectrumBaseFreq = ini.ReadInteger(s, QStringLiteral("SpectrumBaseFreq"), r.SpectrumBaseFreq);
    r.SpectrumWidth = ini.ReadInteger(s, QStringLiteral("SpectrumWidth"), r.SpectrumWidth);
    return r;
}

void TRadioSpectrumSettings::Write(TZrIniFile& ini, int radio) const
{
    const QString s = Section(radio);
    ini.WriteInteger(s, QStringLiteral("SoundCard"), SoundCard);
    ini.WriteInteger(s, QStringLiteral("AudioChanal"), AudioChanal);
    ini.WriteInteger(s, QStringLiteral("FFTAmplitude"), FFTAmplitude);
    ini.WriteInteger(s, QStringLiteral("MarkerFreq"), MarkerFreq);
    ini.WriteInteger(s, QStringLiteral("SpectrumBaseFreq"), SpectrumBaseFreq);
    ini.WriteInteger(s, QStringLiteral("SpectrumWidth"), SpectrumWidth);
}

// --- The window ---------------------------------------------------------------------------------

TRadioSpectrumForm::TRadioSpectrumForm(QWidget* parent, TZrIniFile* viewIni, std::unique_ptr<TModemControl> modem)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), FViewIni(viewIni ? viewIni : spectrumViewIni()),
      FModem(modem ? std::move(modem) : std::make_unique<TSoundFFTModem>())
{
    setObjectName(QStringLiteral("RadioSpectrumForm"));
    setWindowTitle(QStringLiteral("Radio Spectrum"));
    RadioSpectrumFFTPanel = new TFFTPanelZr(this);
    RadioSpectrumFFTPanel->setObjectName(QStringLiteral("RadioSpectrumFFTPanel"));
    // Keeps clicks from tuning the modem. The panel still calls OnMouseDown while locked, which
    // the window drag below relies on.
    RadioSpectrumFFTPanel->LockMouse = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RadioSpectrumFFTPanel);
    resize(460, 130);

    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = MainPopupMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    SpectrumSetupMenu = item("SpectrumSetupMenu", QStringLiteral("Spectrum setup"));
    ColorFFTMenu = item("ColorFFTMenu", QStringLiteral("Setup Color FFT"));
    MainPopupMenu->addSeparator();
    SpectrumMenu = item("SpectrumMenu", QStringLiteral("Show as spectrum"));
    WaterfallMenu = item("WaterfallMenu", QStringLiteral("Show as waterfall"));
    MainPopupMenu->addSeparator();
    FreqFromRadioMenu = item("FreqFromRadioMenu", QStringLiteral("No-show the Rig frequency of the sound spectrum"));
    // The group is exclusive, so one of the two views is checked at a time and ViewMenuClick needs
    // to test only SpectrumMenu.
    auto* views = new QActionGroup(this);
    for (QAction* a : {SpectrumMenu, WaterfallMenu}) {
        a->setCheckable(true);
        views->addAction(a);
        // The triggered signal does not fire on setChecked, so restoring a saved check mark does
        // not switch the view; showEvent does that.
        connect(a, &QAction::triggered, this, [this] { ViewMenuClick(); });
    }
    // The default view, set before SaveRestoreForm so that a saved choice can replace it.
    SpectrumMenu->setChecked(true);
    FreqFromRadioMenu->setCheckable(true);
    connect(FreqFromRadioMenu, &QAction::triggered, this, [this] { GlobalCatProc(); });
    connect(SpectrumSetupMenu, &QAction::triggered, this, [this] { SpectrumSetupClick(); });
    connect(ColorFFTMenu, &QAction::triggered, this, [this] { ColorFFTClick(); });
    RadioSpectrumFFTPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RadioSpectrumFFTPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MainPopupMenu->popup(RadioSpectrumFFTPanel->mapToGlobal(at)); });
    // The window has no caption: any button but the right one moves it.
    RadioSpectrumFFTPanel->OnMouseDown = [this](QMouseEvent* event) {
        // The right button is left to the context menu.
        if (event->button() == Qt::RightButton)
            return;
        // An installed StartSystemMove replaces the platform's move. Otherwise windowHandle is
        // tested first, because it is null until the native window exists.
        if (StartSystemMove)
            StartSystemMove();
        else if (windowHandle())
            windowHandle()->startSystemMove();
    };
    RadioSpectrumFFTPanel->SetMMVARI(FModem.get());
    // Comes last because the actions must exist and carry their object names before their saved
    // state can be applied.
    SaveRestoreForm(this, FViewIni, srfCreate, {}, kSpectrumMenuProps);
}

TRadioSpectrumForm::~TRadioSpectrumForm()
{
    LeaveFFTPanelRegistry(RadioSpectrumFFTPanel);
    SaveRestoreForm(this, FViewIni, srfDestroy, {}, kSpectrumMenuProps);
    // The modem is a member and dies before the QWidget base deletes its child panel, so the panel
    // must let go of it here or its frame timer could read a destroyed modem.
    RadioSpectrumFFTPanel->SetMMVARI(nullptr);
}

// Runs on every show, so colours, speed, view and modem settings are taken afresh from the ini and
// the menu. Speed 7, the default, means a frame interval of 216 - 30 * 7 = 6 ms.
void TRadioSpectrumForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, FViewIni);
    ApplyFFTColors(RadioSpectrumFFTPanel, FViewIni);
    JoinFFTPanelRegistry(RadioSpectrumFFTPanel);
    RadioSpectrumFFTPanel->SetWaterfallSpeed(
        FViewIni ? FViewIni->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 7) : 7);
    RadioSpectrumFFTPanel->LockMouse = true;
    RadioSpectrumFFTPanel->SetViewType(SpectrumMenu->isChecked() ? vtFFT : vtWATER);
    FModem->SetwCollectType(0);
    FModem->SetbAFC(0, false);
    // From here on a change of the receive carrier of channel 0 moves the transmit carrier too.
    FModem->SetbNET(true);
    FModem->SetwSQLevel(0, 0);
    SetupRadioSpectrum();
    GlobalCatProc();
}

// Called on show and after an accepted setup dialog. The modem is switched off first and on again
// last, so a back end opens its device with the new card and channel already stored.
void TRadioSpectrumForm::SetupRadioSpectrum()
{
    const int n = activeRadioNumber();
    FSetUpRadio = n;
    const TRadioSpectrumSettings s = FViewIni ? TRadioSpectrumSettings::Read(*FViewIni, n) : TRadioSpectrumSettings();
    FModem->SetbActive(false);
    // The modem takes a receive and send pair; card 2 becomes "2,0". This window only receives, so
    // the send number stays 0.
    FModem->SetstrSoundID(QString::number(s.SoundCard) + QStringLiteral(",0"));
    FModem->SetwSoundCH(s.AudioChanal);
    // The clamp keeps the cast within the enum: a stored 5 becomes 2, fftMaxSignal, and -1 becomes
    // 0, fftLinear.
    RadioSpectrumFFTPanel->SetFFTViewType(TfftViewType(std::clamp(s.FFTAmplitude, 0, 2)));
    FModem->SetwRxCarrier(0, s.MarkerFreq);
    FModem->SetwTxCarrier(s.MarkerFreq);
    // The width first, so the stored base wins over the panel's re-centring.
    RadioSpectrumFFTPanel->SetWidthFreq(s.SpectrumWidth);
    RadioSpectrumFFTPanel->SetBaseFreq(s.SpectrumBaseFreq);
    FModem->SetbActive(true);
    RadioSpectrumFFTPanel->update();
}

void TRadioSpectrumForm::GlobalCatProc()
{
    if (!Trx()) {
        // Zero makes the scale show audio hertz.
        RadioSpectrumFFTPanel->SetFreqHz(0);
        RadioSpectrumFFTPanel->update();
        return;
    }
    const TTrxData& radio = Trx()->Active();
    RadioSpectrumFFTPanel->SetLSB(radio.LSB());
    // The panel wants the radio frequency that belongs to audio 0. With a receive frequency of
    // 14070000 and a carrier of 1000 that is 14069000, or 14071000 on LSB, where radio frequency
    // falls as audio rises. The checked menu item passes 0 instead.
    if (FreqFromRadioMenu->isChecked())
        RadioSpectrumFFTPanel->SetFreqHz(0);
    else
        RadioSpectrumFFTPanel->SetFreqHz(radio.LSB() ? radio.TrxFreqRx() + radio.CarrierFreq()
                                                     : radio.TrxFreqRx() - radio.CarrierFreq());
    RadioSpectrumFFTPanel->update();
}

void TRadioSpectrumForm::SaveViewSettings()
{
    if (!FViewIni)
        return;
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, kSpectrumMenuProps);
}

void TRadioSpectrumForm::ViewMenuClick()
{
    RadioSpectrumFFTPanel->SetViewType(SpectrumMenu->isChecked() ? vtFFT : vtWATER);
}

int TRadioSpectrumForm::ExecDialog(QDialog& dialog)
{
    // A RunDialog hook stands in for exec and must return a dialog code, since SpectrumSetupClick
    // compares the result with Accepted.
    return RunDialog ? RunDialog(dialog) : dialog.exec();
}

void TRadioSpectrumForm::SpectrumSetupClick()
{
    TRadioSpectrumSetupForm setup(this, FViewIni);
    // Must be set before the dialog runs, because its showEvent loads the section of this radio.
    setup.RadioNumber = activeRadioNumber();
    setup.setWindowTitle(setup.windowTitle() + QString::number(setup.RadioNumber));
    // OKButtonClick has written the ini before it accepts, so the setup reads the new values.
    if (ExecDialog(setup) == QDialog::Accepted)
        SetupRadioSpectrum();
}

void TRadioSpectrumForm::ColorFFTClick()
{
    TColorFFTForm colors(this, FViewIni);
    ExecDialog(colors);
}

// --- Setup dialog -------------------------------------------------------------------------------

TRadioSpectrumSetupForm::TRadioSpectrumSetupForm(QWidget* parent, TZrIniFile* viewIni)
    : QDialog(parent), FViewIni(viewIni ? viewIni : spectrumViewIni())
{
    setObjectName(QStringLiteral("RadioSpectrumSetupForm"));
    setWindowTitle(QStringLiteral("Spectrum Setup for Radio"));
    SoundCardComboBox = new QComboBox(this);
    SoundCardComboBox->setObjectName(QStringLiteral("SoundCardComboBox"));
    SoundCardComboBox->setMinimumContentsLength(28);
    auto radioGroup = [this](const char* name, const QString& caption, const QStringList& items, QButtonGroup*& group) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items[i], box);
            // The button id is the item's position and also the number stored in the ini. The
            // captions must therefore keep the order of wSoundCH and TfftViewType.
            group->addButton(b, i);
            l->addWidget(b);
        }
        return box;
    };
    QGroupBox* channel = radioGroup("AudioChanalRadioGroup", QStringLiteral("Audio Chanal"),
                                    {QStringLiteral("Mono"), QStringLiteral("Left"), QStringLiteral("Right")}, AudioChanalRadioGroup);
    QGroupBox* amplitude = radioGroup("FFTAmplitudeRadioGroup", QStringLiteral("FFT Amplitude"),
                                      {QStringLiteral("Squared"), QStringLiteral("Logarithmic"), QStringLiteral("Max Signal")},
                                      FFTAmplitudeRadioGroup);
    auto spin = [this](const char* name, int low, int high) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        return s;
    };
    // A spin box pulls a loaded value into its range: a stored marker of 100 shows as 250, and OK
    // then saves 250.
    MarkerFreqSpinEdit = spin("MarkerFreqSpinEdit", 250, 2500);
    SpectrumBaseFreqSpinEdit = spin("SpectrumBaseFreqSpinEdit", 0, 400);
    SpectrumWidthSpinEdit = spin("SpectrumWidthSpinEdit", 500, 3000);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sound card"), SoundCardComboBox);
    form->addRow(QStringLiteral("Marker freq, Hz"), MarkerFreqSpinEdit);
    form->addRow(QStringLiteral("Base freq, Hz"), SpectrumBaseFreqSpinEdit);
    form->addRow(QStringLiteral("Width, Hz"), SpectrumWidthSpinEdit);
    auto* groups = new QHBoxLayout;
    groups->addWidget(channel);
    groups->addWidget(amplitude);
    QDialogButtonBox* buttons = SpectrumDialogButtons(this, [this] { OKButtonClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(buttons);
}

void TRadioSpectrumSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loaded here and not in the constructor, since the caller sets RadioNumber in between.
    LoadSettings();
}

void TRadioSpectrumSetupForm::LoadSettings()
{
    QStringList devices;
    GetWaveInDeviceNames(devices);
    // Without this a second show would list the devices twice.
    SoundCardComboBox->clear();
    SoundCardComboBox->addItems(devices);
    const TRadioSpectrumSettings s = FViewIni ? TRadioSpectrumSettings::Read(*FViewIni, RadioNumber) : TRadioSpectrumSettings();
    // The combo index is the device number. With three devices a stored 5 selects 0; with none, -1
    // leaves the box empty.
    SoundCardComboBox->setCurrentIndex(s.SoundCard >= 0 && s.SoundCard < devices.size() ? s.SoundCard : (devices.isEmpty() ? -1 : 0));
    // An unknown stored number has no button, and the group's selection is then left as it was.
    if (QAbstractButton* b = AudioChanalRadioGroup->button(s.AudioChanal))
        b->setChecked(true);
    if (QAbstractButton* b = FFTAmplitudeRadioGroup->button(s.FFTAmplitude))
        b->setChecked(true);
    MarkerFreqSpinEdit->setValue(s.MarkerFreq);
    SpectrumBaseFreqSpinEdit->setValue(s.SpectrumBaseFreq);
    SpectrumWidthSpinEdit->setValue(s.SpectrumWidth);
}

void TRadioSpectrumSetupForm::OKButtonClick()
{
    if (FViewIni) {
        TRadioSpectrumSettings s;
        // With no device currentIndex is -1, and a group without a checked button also reports -1;
        // both are saved as 0.
        s.SoundCard = std::max(0, SoundCardComboBox->currentIndex());
        s.AudioChanal = std::max(0, AudioChanalRadioGroup->checkedId());
        s.FFTAmplitude = std::max(0, FFTAmplitudeRadioGroup->checkedId());
        s.MarkerFreq = MarkerFreqSpinEdit->value();
        s.SpectrumBaseFreq = SpectrumBaseFreqSpinEdit->value();
        s.SpectrumWidth = SpectrumWidthSpinEdit->value();
        s.Write(*FViewIni, RadioNumber);
    }
    // Without an ini the dialog still accepts, but nothing is stored.
    accept();
}
