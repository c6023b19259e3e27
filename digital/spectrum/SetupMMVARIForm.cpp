/*
 * Edits the settings of the modem engine in one dialog, taking the values from a running
 * TModemControl and writing them to files without touching the control itself. The constructor
 * only builds the widgets; LoadFromModem must run before the dialog is shown, because nothing is
 * loaded on show. The PTT port and line are the exception: they come from the view file, not from
 * the modem. On OK all typed numbers are checked first, then the engine's file is saved, and only
 * after that succeeds does the view file get the port and line. ExecuteSetupMMVARI runs these
 * steps in order.
 */
#include "SetupMMVARIForm.h"
#include "ModemControl.h"
#include "SelectSoundCardForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
// This names the section in the engine's file; the three names after it are the section and keys
// used in the view file.
const QString kMMVari = QStringLiteral("MMVARI");
const QString kMMVariSetup = QStringLiteral("MMVariSetup");
const QString kMMVariPort = QStringLiteral("MMVariPort");
const QString kMMVariPTTLine = QStringLiteral("MMVariPTTLine");
// The entries in front of the serial ports; a serial port comes after them.
const QStringList kNamedPorts = {QStringLiteral("PTT via log"), QStringLiteral("FSK8250"), QStringLiteral("EXTFSK"),
                                 QStringLiteral("EXTFSK64")};

// Gives null both when no hook is installed and when the hook has no file, so users of FViewIni
// test it first.
TZrIniFile* setupMMVariViewIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

QStringList numberTexts(std::initializer_list<int> values)
{
    QStringList texts;
    for (const int v : values)
        texts << QString::number(v);
    return texts;
}

// Both ends are included: 3 to 20 gives 18 entries. A start above the end gives an empty list.
QStringList rangeTexts(int from, int to)
{
    QStringList texts;
    for (int v = from; v <= to; ++v)
        texts << QString::number(v);
    return texts;
}

// An editable list of numbers that shows any value, offered or not.
QComboBox* numberBox(QWidget* parent, const char* name, const QStringList& texts)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    // Free typing means currentText can hold anything, so OKButtonClick has to parse it before
    // use.
    box->setEditable(true);
    box->addItems(texts);
    return box;
}

// Selects the entry with the number's text, else shows the number as typed.
void showNumber(QComboBox* box, long value)
{
    // The text must match a whole entry: 12000 selects the offered entry, while 11999 is only put
    // into the edit field. In that second case the current index does not follow, so the value
    // must be read back through currentText, never through the index.
    const QString text = QString::number(value);
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(text);
}

QButtonGroup* radioGroup(QGroupBox* group, const char* name, const QStringList& items)
{
    auto* buttons = new QButtonGroup(group);
    buttons->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        // The button id is the item's position, and these ids are what gets loaded and stored.
        // With Mono, Left, Right the ids are 0, 1, 2, so reordering the captions would change the
        // meaning of saved files.
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    return buttons;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QGroupBox* group(QWidget* parent, const QString& caption)
{
    return new QGroupBox(caption, parent);
}
}  // namespace

TSetupMMVARIForm::TSetupMMVARIForm(QWidget* parent, const QString& mmvariFile, TZrIniFile* viewIni)
    : QDialog(parent), FMMVariFile(mmvariFile), FViewIni(viewIni ? viewIni : setupMMVariViewIni())
{
    // The file name is appended directly to the folder, so the folder text has to end with a path
    // separator.
    if (FMMVariFile.isEmpty()) {
        const QString data = StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
        FMMVariFile = data + QStringLiteral("INI/MMVARI_Kavro.ini");
    }
    setObjectName(QStringLiteral("SetupMMVARIForm"));
    setWindowTitle(QStringLiteral("Setup MMVARI"));

    ClockComboBox = numberBox(this, "ClockComboBox",
                              numberTexts({11025, 12000, 6000, 8000, 16000, 18000, 22050, 24000, 44100, 48000}));
    TxOffestEdit = new QLineEdit(this);
    TxOffestEdit->setObjectName(QStringLiteral("TxOffestEdit"));
    QGroupBox* clock = group(this, QStringLiteral("Clock, Hz"));
    auto* clockForm = new QFormLayout(clock);
    clockForm->addRow(QStringLiteral("RX"), ClockComboBox);
    clockForm->addRow(QStringLiteral("TX offset"), TxOffestEdit);

    wSQLevel_Edit = numberBox(this, "wSQLevel_Edit", rangeTexts(3, 20));
    dwATC_Edit = numberBox(this, "dwATC_Edit", numberTexts({15000, 25000, 40000, 50000}));
    QGroupBox* atc = group(this, QStringLiteral("ATC"));
    auto* atcGrid = new QGridLayout(atc);
    atcGrid->addWidget(new QLabel(QStringLiteral("Sense level(S/N)"), atc), 0, 0);
    atcGrid->addWidget(wSQLevel_Edit, 0, 1);
    atcGrid->addWidget(new QLabel(QStringLiteral("dB"), atc), 0, 2);
    atcGrid->addWidget(new QLabel(QStringLiteral("Max range +/-"), atc), 1, 0);
    atcGrid->addWidget(dwATC_Edit, 1, 1);
    atcGrid->addWidget(new QLabel(QStringLiteral("ppm"), atc), 1, 2);

    wAFC_Edit = numberBox(this, "wAFC_Edit", rangeTexts(3, 20));
    wAFCWidth_Edit = numberBox(this, "wAFCWidth_Edit", numberTexts({0, 25, 50, 100, 150, 200, 300, 500, 1000, 2000}));
    QGroupBox* afc = group(this, QStringLiteral("AFC"));
    auto* afcGrid = new QGridLayout(afc);
    afcGrid->addWidget(new QLabel(QStringLiteral("Sense level(S/N)"), afc), 0, 0);
    afcGrid->addWidget(wAFC_Edit, 0, 1);
    afcGrid->addWidget(new QLabel(QStringLiteral("FREQ width +/- "), afc), 1, 0);
    afcGrid->addWidget(wAFCWidth_Edit, 1, 1);
    afcGrid->addWidget(new QLabel(QStringLiteral("Hz"), afc), 1, 2);

    // One list serves both directions, so a size added here is offered for RX and TX alike.
    const QStringList fifo = numberTexts({4, 6, 8, 12, 16, 20, 24, 32});
    wSoundRxFIFO_Edit = numberBox(this, "wSoundRxFIFO_Edit", fifo);
    wSoundTxFIFO_Edit = numberBox(this, "wSoundTxFIFO_Edit", fifo);
    QGroupBox* sound = group(this, QStringLiteral("Sound card FIFO"));
    auto* soundForm = new QFormLayout(sound);
    soundForm->addRow(QStringLiteral("RX"), wSoundRxFIFO_Edit);
    soundForm->addRow(QStringLiteral("TX"), wSoundTxFIFO_Edit);

    QGroupBox* channel = group(this, QStringLiteral("Sound Chanel"));
    channel->setObjectName(QStringLiteral("InputChanelRadioGroup"));
    InputChanelRadioGroup =
        radioGroup(channel, "InputChanelRadioGroup", {QStringLiteral("Mono"), QStringLiteral("Left"), QStringLiteral("Right")});

    QGroupBox* hpf = group(this, QStringLiteral("HPF (DC ingredients cutter)"));
    bHPF_Edit = checkBox(hpf, "bHPF_Edit", QStringLiteral("Use HPF"));
    (new QVBoxLayout(hpf))->addWidget(bHPF_Edit);

    QGroupBox* mfsk = group(this, QStringLiteral("MFSK"));
    bTreatCenterMFSK_Edit = checkBox(mfsk, "bTreatCenterMFSK_Edit", QStringLiteral("Handling center frequency"));
    bMetricSqMFSK_Edit = checkBox(mfsk, "bMetricSqMFSK_Edit", QStringLiteral("Use metric level squelch"));
    auto* mfskLayout = new QVBoxLayout(mfsk);
    mfskLayout->addWidget(bTreatCenterMFSK_Edit);
    mfskLayout->addWidget(bMetricSqMFSK_Edit);

    QGroupBox* level = group(this, QStringLiteral("Digital output level"));
    wModGain_Edit = new QSlider(Qt::Horizontal, level);
    wModGain_Edit->setObjectName(QStringLiteral("wModGain_Edit"));
    // The slider clamps what LoadFromModem sets to this range, so the value written on OK lies
    // within it too.
    wModGain_Edit->setRange(0, 32767);
    wModGain_Edit->setPageStep(1024);
    DigLevel_Label = new QLabel(level);
    DigLevel_Label->setObjectName(QStringLiteral("DigLevel_Label"));
    // Room for six digits, one more than the largest value 32767 needs, keeps the slider from
    // changing width as the number grows.
    DigLevel_Label->setMinimumWidth(DigLevel_Label->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    // Fires only when the value really changes, which is why LoadFromModem also sets the label
    // itself.
    connect(wModGain_Edit, &QSlider::valueChanged, DigLevel_Label, [this](int v) { DigLevel_Label->setNum(v); });
    auto* levelLayout = new QHBoxLayout(level);
    levelLayout->addWidget(wModGain_Edit, 1);
    levelLayout->addWidget(DigLevel_Label);

    QGroupBox* loop = group(this, QStringLiteral("LoopBack"));
    loop->setObjectName(QStringLiteral("LoopBack_Edit"));
    LoopBack_Edit = radioGroup(loop, "LoopBack_Edit", {QStringLiteral("Internal"), QStringLiteral("External (full-duplex)")});

    PortComboBox = new QComboBox(this);
    PortComboBox->setObjectName(QStringLiteral("PortComboBox"));
    PTTLineComboBox = new QComboBox(this);
    PTTLineComboBox->setObjectName(QStringLiteral("PTTLineComboBox"));
    QGroupBox* ptt = group(this, QStringLiteral("PTT"));
    auto* pttForm = new QFormLayout(ptt);
    pttForm->addRow(QStringLiteral("Port"), PortComboBox);
    pttForm->addRow(QStringLiteral("PTT line"), PTTLineComboBox);
    // Keeps the PTT line list in step with the user's port choice; LoadFromModem blocks this
    // signal while it rebuilds the port list.
    connect(PortComboBox, &QComboBox::currentIndexChanged, this, [this](int index) { PortChanged(index); });

    auto* grid = new QGridLayout;
    grid->addWidget(clock, 0, 0);
    grid->addWidget(atc, 0, 1);
    grid->addWidget(afc, 1, 0);
    grid->addWidget(sound, 1, 1);
    grid->addWidget(channel, 2, 0);
    grid->addWidget(loop, 2, 1);
    grid->addWidget(hpf, 3, 0);
    grid->addWidget(mfsk, 3, 1);
    grid->addWidget(level, 4, 0, 1, 2);
    grid->addWidget(ptt, 5, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(SpectrumDialogButtons(this, [this] { OKButtonClick(); }));
    // Runs last, when all child widgets and the layout exist; the destructor makes the matching
    // srfDestroy call.
    SaveRestoreForm(this, FViewIni, srfCreate);
}

// The view file is used once more here and is not owned by the dialog, so it has to outlive it.
TSetupMMVARIForm::~TSetupMMVARIForm() { SaveRestoreForm(this, FViewIni, srfDestroy); }

void TSetupMMVARIForm::LoadFromModem(const TModemControl& modem)
{
    // The control reports a floating-point rate, but the box and the file hold whole hertz:
    // 11024.6 is shown as 11025.
    showNumber(ClockComboBox, std::lround(modem.dblSampleFreq()));
    TxOffestEdit->setText(QString::number(modem.dblTxOffset()));
    showNumber(wSQLevel_Edit, modem.wSQLevel(0));
    showNumber(dwATC_Edit, modem.dwATC());
    showNumber(wAFC_Edit, modem.wAFCLevel());
    showNumber(wAFCWidth_Edit, modem.wAFCWidth());
    showNumber(wSoundRxFIFO_Edit, modem.wSoundRxFIFO());
    showNumber(wSoundTxFIFO_Edit, modem.wSoundTxFIFO());
    // button() returns null for a number that has no radio button; the selection then stays as it
    // was.
    if (QAbstractButton* b = InputChanelRadioGroup->button(modem.wSoundCH()))
        b->setChecked(true);
    bHPF_Edit->setChecked(modem.bHPF());
    bTreatCenterMFSK_Edit->setChecked(modem.bTreatCenterMFSK());
    bMetricSqMFSK_Edit->setChecked(modem.bMetricSqMFSK());
    wModGain_Edit->setValue(modem.wModGain());
    // Needed when the slider already stands at the loaded value: with a gain of 0 on a new dialog
    // no valueChanged comes, and the label would stay empty.
    DigLevel_Label->setNum(wModGain_Edit->value());
    // A null check is not needed here, as the ids 0 and 1 both exist from the constructor.
    LoopBack_Edit->button(modem.bLoopExternal() ? 1 : 0)->setChecked(true);

    QStringList ports;
    const TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    // Automatic port listing is taken as on when there is no main settings file or the key is
    // absent.
    GetComPortsList(ports, main ? main->ReadBool(QStringLiteral("AutoCOMList"), QStringLiteral("AutoCOM"), true) : true);
    // The named entries must stay in front, because PortChanged tells a serial port by its
    // position alone. With four names, the first serial port has index 4.
    ports = kNamedPorts + ports;
    // Read before PortChanged runs below, which selects the line from this field.
    FStoredPTTLine = FViewIni ? FViewIni->ReadInteger(kMMVariSetup, kMMVariPTTLine, 0) : 0;
    const QString stored = FViewIni ? FViewIni->ReadString(kMMVariSetup, kMMVariPort, kNamedPorts[0]) : kNamedPorts[0];
    // clear, addItems and setCurrentIndex would each trigger PortChanged with passing indexes. The
    // block lasts until the end of this method.
    const QSignalBlocker block(PortComboBox);
    PortComboBox->clear();
    PortComboBox->addItems(ports);
    // A stored port that is not in the list gives -1, which becomes 0 and selects "PTT via log".
    PortComboBox->setCurrentIndex(std::max(0, int(ports.indexOf(stored))));
    // Called by hand because the signal is blocked; without it the PTT line box would not match
    // the port shown.
    PortChanged(PortComboBox->currentIndex());
}

void TSetupMMVARIForm::PortChanged(int index)
{
    // Index -1, from a box without a selection, counts as not serial, like the named entries.
    const bool serial = index >= kNamedPorts.size();
    PTTLineComboBox->clear();
    // The enabled state also tells OKButtonClick whether the line box holds a real choice.
    PTTLineComboBox->setEnabled(serial);
    if (!serial)
        return;
    // The position is the stored number: RTS 0, DTR 1, Both 2. A new entry belongs at the end, and
    // the range check below has to grow with it.
    PTTLineComboBox->addItems({QStringLiteral("RTS"), QStringLiteral("DTR"), QStringLiteral("Both")});
    // Starts from the stored line on every port change, so a line picked for one serial port is
    // not carried over to the next. A stored value outside 0 to 2 falls back to RTS.
    PTTLineComboBox->setCurrentIndex(FStoredPTTLine >= 0 && FStoredPTTLine < 3 ? FStoredPTTLine : 0);
}

void TSetupMMVARIForm::OKButtonClick()
{
    struct TNumber {
        QComboBox* Box;
        const char* Key;
        const char* Caption;
        int Value;
    };
    // Each row ties a box to its key in the engine's file and to the caption used in the error
    // message. Value is filled by the checking loop and written by the later one, so a new number
    // box needs only a row here and a line in LoadFromModem.
    TNumber numbers[] = {
        {ClockComboBox, "SampleBase", "Clock, Hz", 0},        {wSQLevel_Edit, "SQLevel", "ATC: Sense level(S/N)", 0},
        {dwATC_Edit, "ATCMaxRange", "Max range +/-", 0},      {wAFC_Edit, "AFCLevel", "AFC: Sense level(S/N)", 0},
        {wAFCWidth_Edit, "AFCWidth", "FREQ width +/-", 0},    {wSoundRxFIFO_Edit, "SoundRxFIFO", "Sound card FIFO: RX", 0},
        {wSoundTxFIFO_Edit, "SoundTxFIFO", "Sound card FIFO: TX", 0},
    };
    for (TNumber& n : numbers) {
        bool ok = false;
        // Spaces around the number are accepted, but "12.5" or an empty field is refused, since
        // the whole text must be an integer.
        n.Value = n.Box->currentText().trimmed().toInt(&ok);
        if (!ok) {
            MSG(QStringLiteral("\"%1\" is not a number: %2").arg(n.Box->currentText(), QLatin1String(n.Caption)),
                QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            // The dialog stays open with the cursor in the first bad box; later boxes are checked
            // on the next OK.
            n.Box->setFocus();
            return;
        }
    }
    bool ok = false;
    const double txOffset = TxOffestEdit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(txOffset)) {
        MSG(QStringLiteral("\"%1\" is not a number: TX offset").arg(TxOffestEdit->text()), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
        TxOffestEdit->setFocus();
        return;
    }

    // Reached only when every number has parsed, so a typing error cannot leave the file half
    // updated.
    TZrIniFile mmvari(FMMVariFile);
    for (const TNumber& n : numbers)
        mmvari.WriteInteger(kMMVari, QLatin1String(n.Key), n.Value);
    mmvari.WriteFloat(kMMVari, QStringLiteral("TxOffest"), txOffset);
    // checkedId is -1 when no button is selected; that is stored as 0, Mono.
    mmvari.WriteInteger(kMMVari, QStringLiteral("SoundCH"), std::max(0, InputChanelRadioGroup->checkedId()));
    mmvari.WriteBool(kMMVari, QStringLiteral("HPF"), bHPF_Edit->isChecked());
    mmvari.WriteBool(kMMVari, QStringLiteral("TreatCenterMFSK"), bTreatCenterMFSK_Edit->isChecked());
    mmvari.WriteBool(kMMVari, QStringLiteral("MetricSqMFSK"), bMetricSqMFSK_Edit->isChecked());
    mmvari.WriteInteger(kMMVari, QStringLiteral("ModGain"), wModGain_Edit->value());
    mmvari.WriteBool(kMMVari, QStringLiteral("LoopExternal"), LoopBack_Edit->checkedId() == 1);
    // Written even when nothing changed: the window reads the file after OK.
    if (!mmvari.SaveAnyWay())
        return;
    // Comes after the engine's file is saved: if that save fails, the dialog stays open and the
    // port and line are left alone. Without a view file this step is skipped and OK still closes.
    if (FViewIni) {
        // Stored by text, not by position, because the serial ports found can differ from one run
        // to the next; LoadFromModem looks the text up again.
        FViewIni->WriteString(kMMVariSetup, kMMVariPort, PortComboBox->currentText());
        // A named entry has no line: the stored one stays.
        FViewIni->WriteInteger(kMMVariSetup, kMMVariPTTLine,
                               PTTLineComboBox->isEnabled() ? PTTLineComboBox->currentIndex() : FStoredPTTLine);
    }
    accept();
}

bool ExecuteSetupMMVARI(const TModemControl& modem, QWidget* parent)
{
    // Uses the default files, since only the parent is passed on. The form lives on the stack, so
    // its destructor runs before the caller gets the result.
    TSetupMMVARIForm form(parent);
    form.LoadFromModem(modem);
    // Cancel, a closed window and a failed save followed by Cancel all give false, so the caller
    // can reload the engine's file on true alone.
    return form.exec() == QDialog::Accepted;
}
