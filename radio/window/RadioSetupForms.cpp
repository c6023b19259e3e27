/*
 * Builds the setup dialogs of a radio: a general one for the back end, names and CW/PTT ports, and
 * further ones for CAT, TCI, Flrig and tune settings. Each constructor fills its controls from a
 * TZrIniFile, and Save or Ok writes them back under the same keys. The general dialog owns the
 * file of the selected back end and lends it to the others, so their changes land in one object.
 * Its controls refill in a chain, from view file to back end file to port rows, with FFilling
 * muting the handlers of the boxes being refilled.
 */
#include "RadioSetupForms.h"
#include "radio/drivers/CatEngine.h"
#include "controls/DialogButtons.h"
#include "radio/drivers/Flrig.h"
#include "radio/drivers/OmniRig.h"
#include "radio/drivers/RigSetupDefaults.h"
#include "radio/RadioFailure.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Section of the CAT dialog's keys; TGeneralRadioSetupForm::Ok also reads COMPort from it for the
// port check.
const QString kRigSetup = QStringLiteral("RIGSetup");
// Section name the TCI and Flrig dialogs use for their keys, except the spot colours; reading and
// saving must pass the same one.
const QString kSetupFileNoSection;

// The parent owns the box. Qt selects the first entry when items go into an empty list, so a box
// built with items starts at index 0 and one built without starts at -1.
QComboBox* comboOf(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// QSpinBox clamps setValue to its range, so a stored number outside lo..hi is shown, and later
// saved, as the nearest bound.
QSpinBox* spinOf(QWidget* parent, const char* name, int lo, int hi)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(lo, hi);
    return box;
}

QCheckBox* checkOf(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The stored text selects its entry; a text not in the list leaves the
// list unselected.
void selectText(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }
// An index outside the list also clears the selection: 13 does so in the baud rate list, whose 13
// entries run from 0 to 12.
void selectIndex(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// The number holds red in its low byte and blue in bits 16 to 23, while the style sheet wants red
// first: 0xFF0000 becomes #0000ff, a blue.
QString colourStyle(uint32_t bgr)
{
    return QStringLiteral("background-color: #%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Offered in both digital mode boxes. The choice is stored as text, so entries can be added or
// reordered without changing the meaning of a saved setting.
const QStringList kFlrigDigModes = {
    "USB-D", "USB-D1", "USB-D2", "USB-D3", "LSB-D", "LSB-D1", "LSB-D2", "LSB-D3", "DATA-USB", "D-USB", "DATA-U",
    "DATA-LSB", "D-LSB", "DATA-L", "DATA-R", "PKT", "PKT-U", "PKT(U)", "PKT-L", "PKT(L)", "FSK", "FSK-R", "PSK",
    "PSK-R", "PSK-U", "PSK-L", "AM-D", "FM-D", "RTTY", "RTTY-U", "RTTY-R", "RTTY-L", "RTTY(U)", "RTTY(R)"};

// For these kinds the control line is stored as a list index, for the others as its text;
// KindChanged and WritePortRows both branch on this and must agree.
bool isLptKind(TCWPTTPortType k) { return k == cwpttLPTPort || k == cwpttLPTAlt; }

}  // namespace

// One shared set of callbacks, created on first use and returned by reference so that it can be
// filled in. Any callback may be empty, so the code below tests each one before calling it.
TRadioSetupHooks& RadioSetupHooks()
{
    static TRadioSetupHooks hooks;
    return hooks;
}

// --- CAT Setup ------------------------------------------------------------------

TCATSetupForm::TCATSetupForm(TZrIniFile& file, int trxNumber, int backEnd, QWidget* parent,
                             const QList<TRigListEntry>* hamlibRigs, const QString& rigsFolder)
    : QDialog(parent), FFile(file), FBackEnd(backEnd)
{
    (void)trxNumber;
    setObjectName(QStringLiteral("CATSetupForm"));
    setWindowTitle(QStringLiteral("CAT Setup"));
    const bool hamlib = backEnd == catHamlib;
    auto* layout = new QVBoxLayout(this);

    // "None" stays at index 0 in front of either list; Save and the fallback for an unknown radio
    // count on that.
    RadioBox = comboOf(this, "RadioComboBox", {QStringLiteral("None")});
    if (hamlib) {
        // A list passed in replaces HamlibRigList(). Each entry shows the model and carries the
        // number as item data, which is what Save stores.
        FRigs = hamlibRigs ? *hamlibRigs : HamlibRigList();
        for (const TRigListEntry& rig : FRigs)
            RadioBox->addItem(rig.Model, rig.Number);
    } else {
        // Without Hamlib the list has one radio per non-empty .ini file, sorted by name.
        // completeBaseName drops only the last suffix, so "A.B.ini" is listed as "A.B".
        const QString folder = rigsFolder.isEmpty() ? ProgramFolder() + QStringLiteral("/Rigs") : rigsFolder;
        for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
            if (info.size() > 0)
                RadioBox->addItem(info.completeBaseName());
    }
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Radio:"), RadioBox);
    layout->addLayout(top);

    SerialGroup = new QGroupBox(QStringLiteral("Serial port setup"), this);
    SerialGroup->setObjectName(QStringLiteral("SerialGroupBox"));
    auto* serial = new QFormLayout(SerialGroup);
    // With no main INI file the automatic port list is assumed, which is also the default of the
    // key.
    const TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    COMPortBox = comboOf(this, "COMPortComboBox",
                         RadioSerialPortNames(!mainIni || mainIni->ReadBool("AutoCOMList", "AutoCOM", true)));
    // Editable, so a stored port that is not in the list at the moment can still be shown and
    // kept.
    COMPortBox->setEditable(true);
    // Baud rate, data bits, parity and stop bits are stored as list indexes, so the order of their
    // entries is part of the file format: 115200 is 12 and 8 data bits is 3. DTR and RTS are
    // stored as text.
    BaudRateBox = comboOf(this, "BaudRateComboBox",
                          {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                           "57600", "115200"});
    ByteSizeBox = comboOf(this, "ByteSizeComboBox", {"5", "6", "7", "8"});
    ParityBox = comboOf(this, "ParityComboBox", {"None", "Odd", "Even", "Mark", "Space"});
    StopBitsBox = comboOf(this, "StopBitsComboBox", {"1", "1.5", "2"});
    DTRBox = comboOf(this, "DTRComboBox", {"Disable", "Enable", "Handshake"});
    RTSBox = comboOf(this, "RTSComboBox", {"Disable", "Enable", "Handshake", "Toggle"});
    serial->addRow(QStringLiteral("Port:"), COMPortBox);
    serial->addRow(QStringLiteral("BaudRate:"), BaudRateBox);
    serial->addRow(QStringLiteral("Data bits:"), ByteSizeBox);
    serial->addRow(QStringLiteral("Parity:"), ParityBox);
    serial->addRow(QStringLiteral("Stop bits:"), StopBitsBox);
    serial->addRow(QStringLiteral("DTR control:"), DTRBox);
    serial->addRow(QStringLiteral("RTS control:"), RTSBox);
    layout->addWidget(SerialGroup);

    PollGroup = new QGroupBox(QStringLiteral("Polling intervals"), this);
    PollGroup->setObjectName(QStringLiteral("PollGroupBox"));
    auto* poll = new QFormLayout(PollGroup);
    SetPollBox = spinOf(this, "SetCommandPollIntervalEdit", 0, 5000);
    StatusPollBox = spinOf(this, "StatusCommandPollIntervalEdit", 0, 5000);
    TimeoutBox = spinOf(this, "TimeoutEdit", 0, 5000);
    poll->addRow(QStringLiteral("Set commands (ms):"), SetPollBox);
    poll->addRow(QStringLiteral("Status commands (ms):"), StatusPollBox);
    poll->addRow(QStringLiteral("Timeout (ms):"), TimeoutBox);
    layout->addWidget(PollGroup);

    NetworkGroup = new QGroupBox(QStringLiteral("Network setup"), this);
    NetworkGroup->setObjectName(QStringLiteral("NetworkGroupBox"));
    auto* net = new QFormLayout(NetworkGroup);
    NetAddressEdit = new QLineEdit(this);
    NetAddressEdit->setObjectName(QStringLiteral("NetAddressEdit"));
    NetPortBox = spinOf(this, "NetPortEdit", 1, 65535);
    net->addRow(QStringLiteral("Address:"), NetAddressEdit);
    net->addRow(QStringLiteral("Port:"), NetPortBox);
    layout->addWidget(NetworkGroup);

    NoStatusBox = checkOf(this, "NoStatusCommandsCheckBox", QStringLiteral("No status commands"));
    YaesuIcomOldBox = checkOf(this, "YaesuIcomOldModeCheckBox", QStringLiteral("Yaesu/Icom old mode"));
    CheckSetAnswerBox = checkOf(this, "CheckSetAnswerCheckBox", QStringLiteral("Check answer from set commands"));
    CWviaHamlibBox = checkOf(this, "CWviaHamlibCheckBox", QStringLiteral("CW via Hamlib"));
    NetworkRadioBox = checkOf(this, "NetworkRadioCheckBox", QStringLiteral("Network connected radio"));
    for (QCheckBox* box : {NoStatusBox, YaesuIcomOldBox, CheckSetAnswerBox, CWviaHamlibBox, NetworkRadioBox})
        layout->addWidget(box);
    // The hidden boxes are still filled below, but Save writes just the pair that belongs to the
    // back end. NoStatusBox is common to both cases.
    YaesuIcomOldBox->setVisible(!hamlib);
    CheckSetAnswerBox->setVisible(!hamlib);
    CWviaHamlibBox->setVisible(hamlib);
    NetworkRadioBox->setVisible(hamlib);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("SaveButton"), QStringLiteral("Save"), [this] { Save(); }));

    // The values, with the back ends' own defaults.
    const TRigSettings own = TRigSettings::Read(file);
    // The default polling times depend on the back end, so these three values are read from the
    // file with them instead of being taken from `own`.
    const TRigPollDefaults polls = RigPollDefaults(backEnd);
    const QString radio = file.ReadString(kRigSetup, QStringLiteral("Radio"), hamlib ? QString() : QStringLiteral("None"));
    if (hamlib) {
        const int at = RadioBox->findData(radio);
        RadioBox->setCurrentIndex(at > 0 && !radio.isEmpty() ? at : 0);  // unknown number: "None"
    } else {
        const int at = RadioBox->findText(radio);
        // A stored name without a matching file in the folder falls back to "None".
        RadioBox->setCurrentIndex(at < 0 ? 0 : at);
    }
    COMPortBox->setCurrentText(own.COMPort);
    selectIndex(BaudRateBox, own.BaudRate);
    selectIndex(ByteSizeBox, own.ByteSize);
    selectIndex(ParityBox, own.Parity);
    selectIndex(StopBitsBox, own.StopBits);
    selectText(DTRBox, own.DTRControl);
    selectText(RTSBox, own.RTSControl);
    SetPollBox->setValue(file.ReadInteger(kRigSetup, "SetCommandPollInterval", polls.SetCommandPollInterval, false));
    StatusPollBox->setValue(
        file.ReadInteger(kRigSetup, "StatusCommandPollInterval", polls.StatusCommandPollInterval, false));
    TimeoutBox->setValue(file.ReadInteger(kRigSetup, "Timeout", polls.Timeout, false));
    NoStatusBox->setChecked(own.NoStatusCommands);
    YaesuIcomOldBox->setChecked(own.YaesuIcomOldMode);
    CheckSetAnswerBox->setChecked(own.CheckSetAnswer);
    NetAddressEdit->setText(file.ReadString(kRigSetup, "NetAddress", "127.0.0.1"));
    NetPortBox->setValue(file.ReadInteger(kRigSetup, "NetPort", 4532, false));
    CWviaHamlibBox->setChecked(file.ReadBool(kRigSetup, "CWviaHamlib", false));
    // Read for Hamlib alone, so with the other back end the box starts off and the serial and
    // polling groups stay visible.
    NetworkRadioBox->setChecked(hamlib && file.ReadBool(kRigSetup, "NetworkRadio", false));
    // Connected after the value is set and then called once by hand, because `toggled` is not sent
    // when the stored value equals the initial unchecked state.
    connect(NetworkRadioBox, &QCheckBox::toggled, this, [this] { NetworkChanged(); });
    NetworkChanged();
}

// Shows either the network group or the serial and polling groups. This visibility also decides in
// Save which group's keys are written.
void TCATSetupForm::NetworkChanged()
{
    const bool network = NetworkRadioBox->isChecked();
    NetworkGroup->setVisible(network);
    SerialGroup->setVisible(!network);
    PollGroup->setVisible(!network);
}

// Copies the controls into the caller's file object. Keys of a hidden group keep their stored
// values, so switching to a network radio and back does not lose the serial port settings.
void TCATSetupForm::Save()
{
    const bool hamlib = FBackEnd == catHamlib;
    // isHidden tells whether the group itself was hidden, not whether the dialog is on screen;
    // isVisible would be false for a dialog that was never shown.
    if (!SerialGroup->isHidden()) {
        const int at = RadioBox->currentIndex();
        // Hamlib radios are stored by number, since the constructor looks them up by item data;
        // "None" has no number and is stored as an empty text.
        if (hamlib)
            FFile.WriteString(kRigSetup, "Radio", at > 0 ? RadioBox->itemData(at).toString() : QString());
        else
            FFile.WriteString(kRigSetup, "Radio", at >= 0 ? RadioBox->currentText() : QStringLiteral("None"));
        FFile.WriteString(kRigSetup, "COMPort", COMPortBox->currentText());
        FFile.WriteInteger(kRigSetup, "BaudRate", BaudRateBox->currentIndex());
        FFile.WriteInteger(kRigSetup, "ByteSize", ByteSizeBox->currentIndex());
        FFile.WriteInteger(kRigSetup, "Parity", ParityBox->currentIndex());
        FFile.WriteInteger(kRigSetup, "StopBits", StopBitsBox->currentIndex());
        FFile.WriteString(kRigSetup, "DTRControl", DTRBox->currentText());
        FFile.WriteString(kRigSetup, "RTSControl", RTSBox->currentText());
        FFile.WriteInteger(kRigSetup, "SetCommandPollInterval", SetPollBox->value());
        FFile.WriteInteger(kRigSetup, "StatusCommandPollInterval", StatusPollBox->value());
        FFile.WriteInteger(kRigSetup, "Timeout", TimeoutBox->value());
    }
    if (!NetworkGroup->isHidden()) {
        FFile.WriteString(kRigSetup, "NetAddress", NetAddressEdit->text());
        FFile.WriteInteger(kRigSetup, "NetPort", NetPortBox->value());
    }
    if (hamlib) {
        FFile.WriteBool(kRigSetup, "CWviaHamlib", CWviaHamlibBox->isChecked());
        FFile.WriteBool(kRigSetup, "NetworkRadio", NetworkRadioBox->isChecked());
    } else {
        FFile.WriteBool(kRigSetup, "YaesuIcomOldMode", YaesuIcomOldBox->isChecked());
        FFile.WriteBool(kRigSetup, "CheckSetAnswer", CheckSetAnswerBox->isChecked());
    }
    FFile.WriteBool(kRigSetup, "NoStatusCommands", NoStatusBox->isChecked());
    // Nothing is written to disk here. The file belongs to the caller, and TGeneralRadioSetupForm
    // saves it in Ok or in its destructor.
    accept();
}

// --- TCI Setup ------------------------------------------------------------------

TTCISetupForm::TTCISetupForm(TZrIniFile& file, int trxNumber, QWidget* parent) : QDialog(parent), FFile(file)
{
    setObjectName(QStringLiteral("TCISetupForm"));
    setWindowTitle(QStringLiteral("TCI Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddressEdit = new QLineEdit(file.ReadString(kSetupFileNoSection, "Address", "localhost"), this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    PortBox = spinOf(this, "PortEdit", 1, 65535);
    PortBox->setValue(file.ReadInteger(kSetupFileNoSection, "Port", 40001, false));
    RadioNumberBox = spinOf(this, "RadioNumberEdit", 1, 16);
    // Without a stored value the number of the radio being set up is used, so radio 2 starts with
    // 2.
    RadioNumberBox->setValue(file.ReadInteger(kSetupFileNoSection, "RadioNumber", trxNumber, false));
    form->addRow(QStringLiteral("Address:"), AddressEdit);
    form->addRow(QStringLiteral("Port:"), PortBox);
    form->addRow(QStringLiteral("Radio number:"), RadioNumberBox);
    layout->addLayout(form);
    ShowSpotsBox = checkOf(this, "ShowSpotsCheckBox", QStringLiteral("Show Spots"));
    ShowSpotsBox->setChecked(file.ReadBool(kSetupFileNoSection, "ShowSpots", true));
    layout->addWidget(ShowSpotsBox);

    auto* colours = new QGroupBox(QStringLiteral("Spot colors"), this);
    colours->setObjectName(QStringLiteral("SpotColorsGroupBox"));
    auto* grid = new QFormLayout(colours);
    // These three arrays, Colours and ColourButtons share one index, and Save repeats the keys in
    // the same order; a new colour must go into all of them.
    static const char* const keys[] = {"NewCountry", "NewBand", "NotCfmBand", "NotNeed"};
    static const char* const captions[] = {"New country", "New band", "Not cfm band", "Not need"};
    // Red is the low byte here, so the defaults are red, blue, dark green and white.
    static const uint32_t defaults[] = {255, 0xFF0000, 0x8000, 0xFFFFFF};
    for (int i = 0; i < 4; ++i) {
        Colours[i] = uint32_t(file.ReadInteger("SpotColors", QLatin1String(keys[i]), int(defaults[i]), false));
        ColourButtons[i] = new QPushButton(this);
        ColourButtons[i]->setObjectName(QLatin1String(keys[i]) + QStringLiteral("Shape"));
        ColourButtons[i]->setStyleSheet(colourStyle(Colours[i]));
        connect(ColourButtons[i], &QPushButton::clicked, this, [this, i] {
            const uint32_t c = Colours[i];
            const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
            // QColorDialog returns an invalid colour on cancel; the old one then stays.
            if (!chosen.isValid())
                return;
            // Packs the choice back with red lowest: red 255, green 128, blue 0 gives 0x80FF. It
            // reaches the file only in Save.
            Colours[i] = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
            ColourButtons[i]->setStyleSheet(colourStyle(Colours[i]));
        });
        grid->addRow(QLatin1String(captions[i]), ColourButtons[i]);
    }
    layout->addWidget(colours);
    DebugBox = checkOf(this, "DebugCheckBox", QStringLiteral("Debug"));
    DebugBox->setChecked(file.ReadBool(kSetupFileNoSection, "DebugMode", false));
    AutoStartBox = checkOf(this, "AutoStartCheckBox", QStringLiteral("Start Trx when TCI CAT starting"));
    AutoStartBox->setChecked(file.ReadBool(kSetupFileNoSection, "AutoStart", false));
    AutoStopBox = checkOf(this, "AutoStopCheckBox", QStringLiteral("Stop Trx when log closing"));
    AutoStopBox->setChecked(file.ReadBool(kSetupFileNoSection, "AutoStop", false));
    CenterPanoramaBox =
        checkOf(this, "SetCenterPanoramaCheckBox", QStringLiteral("Set center of panorama after Spot click"));
    CenterPanoramaBox->setChecked(file.ReadBool(kSetupFileNoSection, "SetCenterPanorama", false));
    for (QCheckBox* box : {DebugBox, AutoStartBox, AutoStopBox, CenterPanoramaBox})
        layout->addWidget(box);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] { Save(); }));
}

// Unlike the CAT and Flrig dialogs, this one saves to disk at once. Switching the back end
// afterwards, which drops unsaved edits, therefore does not undo it.
void TTCISetupForm::Save()
{
    FFile.WriteString(kSetupFileNoSection, "Address", AddressEdit->text());
    FFile.WriteInteger(kSetupFileNoSection, "Port", PortBox->value());
    FFile.WriteInteger(kSetupFileNoSection, "RadioNumber", RadioNumberBox->value());
    FFile.WriteBool(kSetupFileNoSection, "ShowSpots", ShowSpotsBox->isChecked());
    static const char* const keys[] = {"NewCountry", "NewBand", "NotCfmBand", "NotNeed"};
    for (int i = 0; i < 4; ++i)
        FFile.WriteInteger("SpotColors", QLatin1String(keys[i]), int32_t(Colours[i]));
    FFile.WriteBool(kSetupFileNoSection, "DebugMode", DebugBox->isChecked());
    FFile.WriteBool(kSetupFileNoSection, "AutoStart", AutoStartBox->isChecked());
    FFile.WriteBool(kSetupFileNoSection, "AutoStop", AutoStopBox->isChecked());
    FFile.WriteBool(kSetupFileNoSection, "SetCenterPanorama", CenterPanoramaBox->isChecked());
    FFile.SaveIfChanged();
    accept();
}

// --- Flrig setup ----------------------------------------------------------------

TFlrigSetupForm::TFlrigSetupForm(TZrIniFile& file, QWidget* parent) : QDialog(parent), FFile(file)
{
    setObjectName(QStringLiteral("FlrigSetupForm"));
    setWindowTitle(QStringLiteral("Flrig setup"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PathEdit = new QLineEdit(file.ReadString(kSetupFileNoSection, "Path", "flrig.exe"), this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PortBox = spinOf(this, "PortEdit", 1, 999999);
    PortBox->setValue(file.ReadInteger(kSetupFileNoSection, "Port", 12345, false));
    DigModeBox = comboOf(this, "DigModeComboBox", kFlrigDigModes);
    DigModeRBox = comboOf(this, "DigModeRComboBox", kFlrigDigModes);
    selectText(DigModeBox, file.ReadString(kSetupFileNoSection, "DigMode", "FSK"));
    selectText(DigModeRBox, file.ReadString(kSetupFileNoSection, "DigModeR", "FSK-R"));
    form->addRow(QStringLiteral("Path to Flrig"), PathEdit);
    form->addRow(QStringLiteral("Xmlrpc port"), PortBox);
    form->addRow(QStringLiteral("Digital mode"), DigModeBox);
    form->addRow(QStringLiteral("Digital mode R"), DigModeRBox);
    layout->addLayout(form);
    RunFlrigBox = checkOf(this, "RunFlrigCheckBox", QStringLiteral("Run flrig when CAT start"));
    RunFlrigBox->setChecked(file.ReadBool(kSetupFileNoSection, "RunFlrig", true));
    CloseFlrigBox = checkOf(this, "CloseFlrigCheckBox", QStringLiteral("Close flrig after close CAT "));
    CloseFlrigBox->setChecked(file.ReadBool(kSetupFileNoSection, "CloseFlrig", kCloseFlrigDefault));
    layout->addWidget(RunFlrigBox);
    layout->addWidget(CloseFlrigBox);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] { Save(); }));
}

// Changes only the file object, as the CAT dialog does. If the back end is switched before the
// general dialog closes, CATInterfaceChanged drops these edits.
void TFlrigSetupForm::Save()
{
    FFile.WriteString(kSetupFileNoSection, "Path", PathEdit->text());
    FFile.WriteInteger(kSetupFileNoSection, "Port", PortBox->value());
    FFile.WriteString(kSetupFileNoSection, "DigMode", DigModeBox->currentText());
    FFile.WriteString(kSetupFileNoSection, "DigModeR", DigModeRBox->currentText());
    FFile.WriteBool(kSetupFileNoSection, "RunFlrig", RunFlrigBox->isChecked());
    FFile.WriteBool(kSetupFileNoSection, "CloseFlrig", CloseFlrigBox->isChecked());
    accept();
}

// --- Tune setup -----------------------------------------------------------------

TTuneSetupForm::TTuneSetupForm(TZrIniFile& file, QWidget* parent) : QDialog(parent), FFile(file)
{
    setObjectName(QStringLiteral("TuneSetupForm"));
    setWindowTitle(QStringLiteral("Tune setup"));
    auto* layout = new QFormLayout(this);
    TypeBox = comboOf(this, "TuneTypeComboBox", {"Auto", "FM mode", "CAT command"});
    // The index is the stored value: 0 is Auto, 1 FM mode, 2 CAT command. A number outside that
    // range leaves the box unselected, and Save then writes 0.
    selectIndex(TypeBox, file.ReadInteger("Tune", "Type", 0, false));
    StartEdit = new QLineEdit(file.ReadString("Tune", "StartCommandCAT", QString()), this);
    StartEdit->setObjectName(QStringLiteral("StartTuneEdit"));
    StopEdit = new QLineEdit(file.ReadString("Tune", "StopCommandCAT", QString()), this);
    StopEdit->setObjectName(QStringLiteral("StopTuneEdit"));
    layout->addRow(QStringLiteral("Tune type"), TypeBox);
    layout->addRow(QStringLiteral("Start tune"), StartEdit);
    layout->addRow(QStringLiteral("Stop tune"), StopEdit);
    layout->addRow(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] { Save(); }));
    // The signal is connected only after the box has its value, so the call below sets the initial
    // state of the command fields.
    connect(TypeBox, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    TypeChanged();
}

// The command texts can be edited just for entry 2, "CAT command". Disabled fields keep their text
// and Save writes them whatever the type, so the commands survive a change of type.
void TTuneSetupForm::TypeChanged()
{
    const bool cat = TypeBox->currentIndex() == 2;
    StartEdit->setEnabled(cat);
    StopEdit->setEnabled(cat);
}

void TTuneSetupForm::Save()
{
    FFile.WriteInteger("Tune", "Type", std::max(TypeBox->currentIndex(), 0));
    FFile.WriteString("Tune", "StartCommandCAT", StartEdit->text());
    FFile.WriteString("Tune", "StopCommandCAT", StopEdit->text());
    // Saved at once, so dropping the file object on a change of back end cannot lose these
    // settings.
    FFile.SaveIfChanged();
    accept();
}

// --- Radio<N> Setup ---------------------------------------------------------------

TGeneralRadioSetupForm::TGeneralRadioSetupForm(int trxNumber, TZrIniFile& mainIni, QWidget* parent)
    : QDialog(parent), FTrxNumber(trxNumber), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("GeneralRadioSetupForm"));
    // The title is also the section name for LinkToViews in the main INI file, "Radio1 Setup" for
    // radio 1, so changing the caption would move that setting.
    setWindowTitle(QStringLiteral("Radio%1 Setup").arg(trxNumber));
    auto* layout = new QVBoxLayout(this);
    LinkToViewsBox = checkOf(this, "LinkToViewsCheckBox", QStringLiteral("Link to Views"));
    layout->addWidget(LinkToViewsBox);

    auto* form = new QFormLayout;
    // The index in this list is used directly as the back end type and is stored as CATType, so
    // the order must follow the cat constants.
    CATInterfaceBox = comboOf(this, "CATInterfaceComboBox",
                              {"None", "ZrCat interface", "OmniRig interface", "TCI", "Hamlib", "Flrig"});
    // The entry is relabelled, not removed, because removing it would shift the types after it:
    // TCI would move from index 3 to 2.
    if (!OmniRigInstalled(false) && !OmniRigInstalled(true)) {
        CATInterfaceBox->setItemText(catOmniRig, QStringLiteral("OmniRig interface (not available on this system)"));
        CATInterfaceBox->setItemData(catOmniRig, QStringLiteral("not available on this system"), Qt::ToolTipRole);
    }
    form->addRow(QStringLiteral("CAT interface"), CATInterfaceBox);
    Ver2Box = checkOf(this, "Ver2CheckBox", QStringLiteral("Ver. > 2"));
    SetupButton = new QPushButton(QStringLiteral("Setup"), this);
    SetupButton->setObjectName(QStringLiteral("SetupButton"));
    UsedFreqBox = comboOf(this, "UsedFreqComboBox", {"Default", "Freq A", "Freq B"});
    auto* catRow = new QHBoxLayout;
    catRow->addWidget(Ver2Box);
    catRow->addWidget(SetupButton);
    catRow->addWidget(UsedFreqBox);
    form->addRow(catRow);
    // Names exist for types 1 to 5; type 0, "None", has none, hence the i + 1 below.
    // LinkToViewsChanged and Ok repeat these keys and must keep the same order.
    static const char* const nameKeys[] = {"CatZrName", "OmniRigName", "TCIName", "HamlibName", "FlrigName"};
    auto* names = new QGroupBox(QStringLiteral("Set Radio names"), this);
    names->setObjectName(QStringLiteral("RadioNamesGroupBox"));
    auto* namesLayout = new QFormLayout(names);
    for (int i = 0; i < 5; ++i) {
        NameEdits[i] = new QLineEdit(this);
        NameEdits[i]->setObjectName(QLatin1String(nameKeys[i]) + QStringLiteral("Edit"));
        namesLayout->addRow(CATTypeToName(i + 1), NameEdits[i]);
    }
    CWPriorityBox = comboOf(this, "CWPriorityComboBox", {"Normal", "Normal+1", "Highest", "Critical"});
    form->addRow(QStringLiteral("CW priority"), CWPriorityBox);
    FreqStepBox = spinOf(this, "FreqStepEdit", 1, 1000000);
    FreqStepBox->setToolTip(QStringLiteral("Left/Right Shift - Up/Down Freq"));
    form->addRow(QStringLiteral("Freq step"), FreqStepBox);
    layout->addLayout(form);
    layout->addWidget(names);
    NotCheckRxTxBox = checkOf(this, "NotCheckRxTXCheckBox", QStringLiteral("Not check RX/TX"));
    OnePortBox = checkOf(this, "OnePortCWPTTCheckBox", QStringLiteral("One port for CW/PTT"));
    HideCOMErrorsBox = checkOf(this, "HideCOMPortErrorsCheckBox", QStringLiteral("Hide errors from COM port"));
    for (QCheckBox* box : {NotCheckRxTxBox, OnePortBox, HideCOMErrorsBox})
        layout->addWidget(box);

    auto* ports = new QGroupBox(QStringLiteral("CW/PTT"), this);
    ports->setObjectName(QStringLiteral("PortsGroupBox"));
    auto* grid = new QFormLayout(ports);
    // Builds one line of three boxes and assigns them to the members passed by reference. They
    // start empty because their entries depend on the port kind; FillKindRow and KindChanged fill
    // them.
    auto row = [&](const QString& caption, QComboBox*& type, QComboBox*& port, QComboBox*& control, const char* prefix) {
        type = comboOf(this, (QByteArray(prefix) + "PortTypeComboBox").constData(), {});
        port = comboOf(this, (QByteArray(prefix) + "PortNumberComboBox").constData(), {});
        control = comboOf(this, (QByteArray(prefix) + "ControlComboBox").constData(), {});
        auto* h = new QHBoxLayout;
        h->addWidget(type);
        h->addWidget(port);
        h->addWidget(control);
        grid->addRow(caption, h);
    };
    row(QStringLiteral("PTT"), PTTTypeBox, PTTPortBox, PTTControlBox, "PTT");
    row(QStringLiteral("CW"), CWTypeBox, CWPortBox, CWControlBox, "CW");
    WinKey2Button = new QPushButton(QStringLiteral("WinKey2 setup"), this);
    WinKey2Button->setObjectName(QStringLiteral("WinKey2SetupButton"));
    TuneButton = new QPushButton(QStringLiteral("Tune setup"), this);
    TuneButton->setObjectName(QStringLiteral("TuneSetupButton"));
    grid->addRow(WinKey2Button, TuneButton);
    layout->addWidget(ports);

    auto* mmvari = new QGroupBox(QStringLiteral("MMVari Setup"), this);
    mmvari->setObjectName(QStringLiteral("MMVariGroupBox"));
    auto* mm = new QFormLayout(mmvari);
    MMVariPortBox = comboOf(this, "MMVariPortComboBox", {});
    MMVariPTTLineBox = comboOf(this, "MMVariPTTLineComboBox", {"RTS", "DTR", "Both"});
    mm->addRow(QStringLiteral("COM port"), MMVariPortBox);
    mm->addRow(QStringLiteral("PTT line"), MMVariPTTLineBox);
    layout->addWidget(mmvari);
    // The dialog closes only when Ok gets no message from the port check; otherwise it stays open
    // so the ports can be changed.
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] {
        if (Ok())
            accept();
    }));

    // LinkToViewsChanged has to run before any handler below can fire: it sets FCurViewSetupFile
    // and, through CATInterfaceChanged, FRadioSetupFile and the port rows.
    LinkToViewsBox->setChecked(mainIni.ReadBool(windowTitle(), "LinkToViews", false));
    LinkToViewsChanged();
    connect(LinkToViewsBox, &QCheckBox::toggled, this, [this] { LinkToViewsChanged(); });
    // Qt sends currentIndexChanged for changes made by code as well as by the user; without the
    // FFilling test a refill would start further refills halfway through.
    connect(CATInterfaceBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            CATInterfaceChanged();
    });
    connect(SetupButton, &QPushButton::clicked, this, [this] { SetupClicked(); });
    connect(OnePortBox, &QCheckBox::toggled, this, [this] {
        if (!FFilling)
            FillPortRows();
    });
    connect(PTTTypeBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            KindChanged(true);
    });
    connect(CWTypeBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            KindChanged(false);
    });
    connect(WinKey2Button, &QPushButton::clicked, this, [this] {
        if (RadioSetupHooks().WinKey2Setup)
            RadioSetupHooks().WinKey2Setup(FTrxNumber);
    });
    connect(TuneButton, &QPushButton::clicked, this, [this] {
        if (!FRadioSetupFile)
            return;
        // The tune keys live in the selected back end's file, so each back end of a radio has its
        // own tune settings.
        TTuneSetupForm tune(*FRadioSetupFile, this);
        if (OnBackEndDialog)
            OnBackEndDialog(tune);
        else
            tune.exec();
    });
    connect(MMVariPortBox, &QComboBox::currentIndexChanged, this, [this] {
        // Entries 0 to 3 are the fixed choices "PTT via log" to "EXTFSK64", and serial ports start
        // at 4. The PTT line applies to a serial port, so for the fixed choices its box is
        // disabled and cleared.
        const bool real = MMVariPortBox->currentIndex() >= 4;
        MMVariPTTLineBox->setEnabled(real);
        if (real && FCurViewSetupFile)
            selectIndex(MMVariPTTLineBox, FCurViewSetupFile->ReadInteger("MMVariSetup", "MMVariPTTLine", 0, false));
        else
            MMVariPTTLineBox->setCurrentIndex(-1);
    });
}

TGeneralRadioSetupForm::~TGeneralRadioSetupForm()
{
    // The back end's dialogs may have changed these: kept even on Cancel.
    if (FRadioSetupFile)
        FRadioSetupFile->SaveIfChanged();
    // Only a view file opened by this dialog is saved here; a shared one is left to its owner.
    if (FOwnViewSetupFile)
        FOwnViewSetupFile->SaveIfChanged();
    // Index 0 stands for version 1 and index 1 for version 2. A connection that existed before
    // Setup was pressed was not marked, so it stays open.
    for (int v = 0; v < 2; ++v)
        if (FOmniRigConnected[v])
            OmniRigDisconnect(FTrxNumber, v == 1);
}

// Radio 1 uses the plain name without a number: "CATSetup" for radio 1, "CATSetup2" for radio 2.
QString TGeneralRadioSetupForm::CATSection() const
{
    return FTrxNumber == 1 ? QStringLiteral("CATSetup") : QStringLiteral("CATSetup%1").arg(FTrxNumber);
}

// Switches to the view file that the Link to Views box selects, reloads the controls from it and
// ends by reopening the back end file, whose path depends on the same folder.
void TGeneralRadioSetupForm::LinkToViewsChanged()
{
    FPathINI = CurrentView().PathUseView(LinkToViewsBox->isChecked(), QString());
    const QString file = FPathINI + QStringLiteral("kavro_view.ini");
    TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    if (FOwnViewSetupFile)
        FOwnViewSetupFile->SaveIfChanged();
    // FCurViewSetupFile may point to this object, so it dangles from here until one of the two
    // branches below sets it again.
    FOwnViewSetupFile.reset();
    // When the program already has this file open, its object is shared; a second object on the
    // same file could save over the other's changes. Absolute paths let a relative and a full
    // spelling of one path compare equal.
    if (view && QFileInfo(view->FileName()).absoluteFilePath() == QFileInfo(file).absoluteFilePath()) {
        FCurViewSetupFile = view;
    } else {
        FOwnViewSetupFile = std::make_unique<TZrIniFile>(file);
        FCurViewSetupFile = FOwnViewSetupFile.get();
    }
    TZrIniFile& v = *FCurViewSetupFile;
    const QString section = CATSection();
    FFilling = true;
    selectIndex(CATInterfaceBox, v.ReadInteger(section, "CATType", 0, false));
    static const char* const nameKeys[] = {"CatZrName", "OmniRigName", "TCIName", "HamlibName", "FlrigName"};
    // A missing name defaults to the type name followed by the radio number.
    for (int i = 0; i < 5; ++i)
        NameEdits[i]->setText(v.ReadString(section, QLatin1String(nameKeys[i]), CATTypeToName(i + 1) +
                                                                                    QString::number(FTrxNumber)));
    selectIndex(CWPriorityBox, v.ReadInteger(section, "CWPriority", 0, false));
    NotCheckRxTxBox->setChecked(v.ReadBool(section, "NotCheckRxTX", false));
    OnePortBox->setChecked(v.ReadBool(section, "OnePortCWPTT", true));
    HideCOMErrorsBox->setChecked(v.ReadBool(section, "HideCOMPortErrors", false));
    // The step is kept outside these files and comes through a callback; 100 is shown when none is
    // set.
    FreqStepBox->setValue(RadioSetupHooks().KeyboardFreqStep ? RadioSetupHooks().KeyboardFreqStep() : 100);
    MMVariPortBox->clear();
    // The four fixed entries must stay in front, since the handler of this box takes index 4 and
    // above for a serial port.
    MMVariPortBox->addItems(QStringList{"PTT via log", "FSK8250", "EXTFSK", "EXTFSK64"} +
                            RadioSerialPortNames(FMainIni.ReadBool("AutoCOMList", "AutoCOM", true)));
    FFilling = false;
    selectText(MMVariPortBox, v.ReadString("MMVariSetup", "MMVariPort", "PTT via log"));
    // Called by hand because FFilling kept the new selection in CATInterfaceBox from doing it.
    CATInterfaceChanged();
}

// Opens the file of the selected back end, adapts the controls to it and refills the port rows.
// Each pair of back end and radio number has its own file under CAT/, so switching back and forth
// does not mix their settings.
void TGeneralRadioSetupForm::CATInterfaceChanged()
{
    const int type = std::max(CATInterfaceBox->currentIndex(), 0);
    // A new file object: edits of the previous back end are dropped unsaved.
    if (FRadioSetupFile)
        FRadioSetupFile->SaveWhenExit = false;
    // Assigning destroys the previous file object, which is why SaveWhenExit had to be cleared
    // first.
    FRadioSetupFile = std::make_unique<TZrIniFile>(FPathINI + QStringLiteral("CAT/") + CATTypeFileKind(type) +
                                                   QString::number(FTrxNumber) + QStringLiteral(".ini"));
    const bool usedFreq = type == catCatZr || type == catOmniRig || type == catFlrig;
    Ver2Box->setVisible(type == catOmniRig);
    SetupButton->setVisible(type != catNoRadio);
    UsedFreqBox->setVisible(type != catNoRadio);
    if (usedFreq) {
        const int used = FRadioSetupFile->ReadInteger("FreqSetup", "UsedFreq", 2, false);
        // Stored 4 is Freq A, 8 is Freq B, and anything else, such as the default 2, is Default.
        // Ok writes the reverse.
        UsedFreqBox->setCurrentIndex(used == 4 ? 1 : used == 8 ? 2 : 0);
    } else {
        UsedFreqBox->setCurrentIndex(0);
    }
    if (type == catOmniRig)
        Ver2Box->setChecked(FRadioSetupFile->ReadBool("CATSetup", "Ver2", false));
    FillPortRows();
}

// Runs the dialog of the selected back end on FRadioSetupFile, so its edits stay in the file
// object this dialog owns. With "None" no branch matches and no dialog opens.
void TGeneralRadioSetupForm::SetupClicked()
{
    const int type = CATInterfaceBox->currentIndex();
    if (!FRadioSetupFile)
        return;
    // OnBackEndDialog, when set, stands in for exec(). The dialogs passed are local variables, so
    // it must be finished with them when it returns.
    auto run = [this](QDialog& dialog) {
        if (OnBackEndDialog)
            OnBackEndDialog(dialog);
        else
            dialog.exec();
    };
    if (type == catCatZr || type == catHamlib) {
        // CatZr and Hamlib share one form; the type passed in selects its radio list, polling
        // defaults and the keys it writes.
        TCATSetupForm form(*FRadioSetupFile, FTrxNumber, type, this);
        run(form);
    } else if (type == catTCI) {
        TTCISetupForm form(*FRadioSetupFile, FTrxNumber, this);
        run(form);
    } else if (type == catFlrig) {
        TFlrigSetupForm form(*FRadioSetupFile, this);
        run(form);
    } else if (type == catOmniRig) {
        const bool version2 = Ver2Box->isChecked();
        // Checked for the ticked version, since one of the two may be installed without the other.
        if (!OmniRigInstalled(version2)) {
            MSG(QStringLiteral("OmniRig is not available on this system"), QStringLiteral("Error!"),
                MB_OK | MB_ICONERROR);
        } else {
            TOmniRigConnections& c = OmniRigConnections();
            const bool connected = version2 ? bool(c.Ver2) : bool(c.Ver1);
            // A connection made here ends with the dialog.
            if (connected) {
                // An existing connection is used without setting a mark, so the destructor does
                // not close it.
                OmniRigShowDialog(version2);
            } else if (OmniRigConnect(FTrxNumber, version2, ShowingFailuresOf(TBackEndSource::OmniRig))) {
                // Marked per version, as the version box can be changed and Setup pressed again
                // before this dialog closes; both connections then have to end.
                FOmniRigConnected[version2 ? 1 : 0] = true;
                OmniRigShowDialog(version2);
            }
        }
    }
    FillPortRows();
}

TCWPTTPortType TGeneralRadioSetupForm::RowKind(bool isPTT) const
{
    // In one-port mode the PTT box decides the kind for both rows, and the CW box is just a copy.
    const QComboBox* box = isPTT || OnePortBox->isChecked() ? PTTTypeBox : CWTypeBox;
    return NameToCWPTTPortType(box->currentText());
}

void TGeneralRadioSetupForm::FillPortRows()
{
    // PTT goes first because in one-port mode the CW row copies its kind and port.
    FillKindRow(true);
    FillKindRow(false);
}

// Fills the kind box of one row with the kinds offered for the back end, selects the stored one
// and lets KindChanged fill the rest of the row.
void TGeneralRadioSetupForm::FillKindRow(bool isPTT)
{
    if (!FRadioSetupFile)
        return;
    const bool onePort = OnePortBox->isChecked();
    const int type = std::max(CATInterfaceBox->currentIndex(), 0);
    // Shared and separate ports have their own sections, so toggling the one-port box does not mix
    // the two sets of stored values.
    const QString section = onePort ? QStringLiteral("CWPTTSetup") : isPTT ? QStringLiteral("PTTSetup")
                                                                            : QStringLiteral("CWSetup");
    QComboBox* typeBox = isPTT ? PTTTypeBox : CWTypeBox;
    // Clearing and refilling change the index several times. With the handler muted, KindChanged
    // runs once, after the final selection.
    FFilling = true;
    typeBox->clear();
    QStringList names;
    if (onePort && !isPTT)
        names << PTTTypeBox->currentText();  // the CW row mirrors the PTT row
    else
        FillCWPTTPortTypeNames(names, OfferedPortKinds(onePort, isPTT, type), false);
    typeBox->addItems(names);
    selectText(typeBox, onePort && !isPTT ? PTTTypeBox->currentText()
                                          : FRadioSetupFile->ReadString(section, "PortType", "None"));
    // A stored kind that is not offered for this back end falls back to the first entry.
    if (typeBox->currentIndex() < 0)
        typeBox->setCurrentIndex(0);
    FFilling = false;
    KindChanged(isPTT);
    CWTypeBox->setEnabled(!onePort);
    CWPortBox->setEnabled(!onePort);
}

// Rebuilds the port and control boxes of a row for its kind and selects the stored values. It then
// updates what depends on the kinds of the rows: the WinKey2 button, which follows the CW row, and
// the COM error option, which either row can bring up.
void TGeneralRadioSetupForm::KindChanged(bool isPTT)
{
    const bool onePort = OnePortBox->isChecked();
    const TCWPTTPortType kind = RowKind(isPTT);
    QComboBox* port = isPTT ? PTTPortBox : CWPortBox;
    QComboBox* control = isPTT ? PTTControlBox : CWControlBox;
    const QString section = onePort ? QStringLiteral("CWPTTSetup") : isPTT ? QStringLiteral("PTTSetup")
                                                                            : QStringLiteral("CWSetup");
    const QString roleKey = isPTT ? QStringLiteral("PTT") : QStringLiteral("CW");
    port->clear();
    control->clear();
    if (kind == cwpttCOMPort)
        port->addItems(RadioSerialPortNames(FMainIni.ReadBool("AutoCOMList", "AutoCOM", true)));
    else if (isLptKind(kind))
        port->addItems(RadioParallelPortNames());
    if (kind == cwpttCOMPort || kind == cwpttRadioPort) {
        control->addItems({"RTS", "DTR"});
    } else if (kind == cwpttLPTPort) {
        // Gives "D0 pin(2)" to "D7 pin(9)"; the index equals the data line number and is what gets
        // stored.
        for (int n = 0; n <= 7; ++n)
            control->addItem(QStringLiteral("D%1 pin(%2)").arg(n).arg(n + 2));
    } else if (kind == cwpttLPTAlt) {
        // There is one fixed pin for each role, so the only index to store is 0.
        control->addItem(isPTT ? QStringLiteral("Pin 16") : QStringLiteral("Pin 17"));
    }
    // Only COM ports can be typed in, so a stored one that is absent from the list still shows;
    // for the other kinds a text outside the list selects nothing.
    port->setEditable(kind == cwpttCOMPort);
    if (FRadioSetupFile) {
        if (onePort && !isPTT)
            port->setCurrentText(PTTPortBox->currentText());
        else if (kind == cwpttCOMPort)
            port->setCurrentText(FRadioSetupFile->ReadString(section, "Port", QString()));
        else
            selectText(port, FRadioSetupFile->ReadString(section, "Port", QString()));
        // An LPT control is read as a number and the others as text, matching the way
        // WritePortRows stores them.
        if (isLptKind(kind))
            selectIndex(control, FRadioSetupFile->ReadInteger(section, roleKey, 0, false));
        else
            selectText(control, FRadioSetupFile->ReadString(section, roleKey, "RTS"));
    }
    WinKey2Button->setEnabled(RowKind(false) == cwpttWinKey2);
    const TCWPTTPortType ptt = RowKind(true), cw = RowKind(false);
    HideCOMErrorsBox->setVisible(ptt == cwpttCOMPort || ptt == cwpttRadioPort || cw == cwpttCOMPort ||
                                 cw == cwpttRadioPort);
    // In one-port mode a new PTT kind changes the CW row too. The nested call passes false, so it
    // does not come back into this branch.
    if (isPTT && onePort && !FFilling)
        FillKindRow(false);
}

// Stores both rows. In one-port mode both use CWPTTSetup: the PTT pass writes the kind and port
// once, and each pass adds its own control line under "PTT" or "CW".
void TGeneralRadioSetupForm::WritePortRows()
{
    const bool onePort = OnePortBox->isChecked();
    for (bool isPTT : {true, false}) {
        const QString section = onePort ? QStringLiteral("CWPTTSetup") : isPTT ? QStringLiteral("PTTSetup")
                                                                                : QStringLiteral("CWSetup");
        const TCWPTTPortType kind = RowKind(isPTT);
        QComboBox* port = isPTT ? PTTPortBox : CWPortBox;
        QComboBox* control = isPTT ? PTTControlBox : CWControlBox;
        const QString roleKey = isPTT ? QStringLiteral("PTT") : QStringLiteral("CW");
        if (isPTT || !onePort) {
            FRadioSetupFile->WriteString(section, "PortType", CWPTTPortTypeToName(kind));
            FRadioSetupFile->WriteString(section, "Port", port->currentText());
        }
        // std::max turns an empty selection, index -1, into 0.
        if (isLptKind(kind))
            FRadioSetupFile->WriteInteger(section, roleKey, std::max(control->currentIndex(), 0));
        else
            FRadioSetupFile->WriteString(section, roleKey, control->currentText());
    }
}

// Writes the settings to the view, main and back end files, then checks the ports. A message from
// the check returns false and keeps the dialog open, but the files have been saved by then.
bool TGeneralRadioSetupForm::Ok()
{
    const int type = std::max(CATInterfaceBox->currentIndex(), 0);
    const QString section = CATSection();
    TZrIniFile& v = *FCurViewSetupFile;
    FMainIni.WriteBool(windowTitle(), "LinkToViews", LinkToViewsBox->isChecked());
    v.WriteInteger(section, "CATType", type);
    static const char* const nameKeys[] = {"CatZrName", "OmniRigName", "TCIName", "HamlibName", "FlrigName"};
    for (int i = 0; i < 5; ++i)
        v.WriteString(section, QLatin1String(nameKeys[i]), NameEdits[i]->text());
    v.WriteInteger(section, "CWPriority", std::max(CWPriorityBox->currentIndex(), 0));
    v.WriteBool(section, "NotCheckRxTX", NotCheckRxTxBox->isChecked());
    v.WriteBool(section, "OnePortCWPTT", OnePortBox->isChecked());
    v.WriteBool(section, "HideCOMPortErrors", HideCOMErrorsBox->isChecked());
    v.WriteString("MMVariSetup", "MMVariPort", MMVariPortBox->currentText());
    v.WriteInteger("MMVariSetup", "MMVariPTTLine", std::max(MMVariPTTLineBox->currentIndex(), 0));
    if (type == catCatZr || type == catOmniRig || type == catFlrig) {
        // Index 0, 1 or 2 becomes 2, 4 or 8, and an empty selection counts as index 0.
        static const int used[] = {2, 4, 8};
        FRadioSetupFile->WriteInteger("FreqSetup", "UsedFreq", used[std::max(UsedFreqBox->currentIndex(), 0)]);
    }
    if (type == catOmniRig)
        FRadioSetupFile->WriteBool("CATSetup", "Ver2", Ver2Box->isChecked());
    if (RadioSetupHooks().SetKeyboardFreqStep)
        RadioSetupHooks().SetKeyboardFreqStep(FreqStepBox->value());
    if (RadioSetupHooks().RecaptionRadioMenus)
        RadioSetupHooks().RecaptionRadioMenus();
    // The rows go into FRadioSetupFile, so they must be written before it is saved below.
    WritePortRows();
    FRadioSetupFile->SaveIfChanged();
    v.SaveIfChanged();
    FMainIni.SaveIfChanged();
    // In one-port mode the PTT port is passed for CW as well. The CAT port is read from the back
    // end's file object, so a port just chosen in the CAT dialog is already taken into account.
    const QString message =
        CheckRadioSetupPorts(OnePortBox->isChecked(), RowKind(true), PTTPortBox->currentText(), RowKind(false),
                             OnePortBox->isChecked() ? PTTPortBox->currentText() : CWPortBox->currentText(), type,
                             FRadioSetupFile->ReadString(kRigSetup, "COMPort", QString()));
    if (message.isEmpty())
        return true;
    MSG(message, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    return false;
}
