#include "WinKey2SetupForm.h"
#include "WinKey2.h"
#include "controls/DialogButtons.h"
#include "radio/RadioSetup.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

struct TWinKey2SetupForm::TLabels {
    QLabel *Weight, *Lead, *Tail, *PotMin, *PotMax, *FirstExtension, *KeyingCompensation, *Farnsworth,
        *Switchpoint, *Ratio;
};

TWinKey2SetupForm::TWinKey2SetupForm(QWidget* owner, int numberRadio)
    : QDialog(owner), FFile(std::make_unique<TZrIniFile>(WinKey2SetupFileName(numberRadio))),
      FLabels(std::make_unique<TLabels>())
{
    setObjectName(QStringLiteral("WinKey2SetupForm"));
    setWindowTitle(QStringLiteral("WinKey2 setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    FFile->SaveWhenExit = false;

    auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        return box;
    };
    auto check = [this](const char* name, const char* caption) {
        auto* box = new QCheckBox(QLatin1String(caption), this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    auto* form = new QFormLayout;
    // A slider with the label of its value beside it.
    auto slider = [&](const char* name, const char* caption, int lo, int hi, QLabel*& label) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("TrackBar"), QStringLiteral("Label")));
        label->setMinimumWidth(60);
        auto* row = new QHBoxLayout;
        row->addWidget(s, 1);
        row->addWidget(label);
        form->addRow(QLatin1String(caption), row);
        connect(s, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
        return s;
    };

    COMPortComboBox = combo("COMPortComboBox", {});
    COMPortComboBox->setEditable(true);
    AutoCOMPortsCheckBox = check("AutoCOMPortsCheckBox", "Auto COM-ports list");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(COMPortComboBox, 1);
    portRow->addWidget(AutoCOMPortsCheckBox);
    form->addRow(QStringLiteral("COM port"), portRow);
    KeyerModeComboBox = combo("KeyerModeComboBox", {"Iambic A", "Iambic B", "Uitimatic", "Bug Mode"});
    form->addRow(QStringLiteral("Keyer mode"), KeyerModeComboBox);
    QStringList tones;
    for (int n = 1; n <= 10; ++n)
        tones << QString::number(4000 / n);
    ToneFreqComboBox = combo("ToneFreqComboBox", tones);
    form->addRow(QStringLiteral("Sidetone, Hz"), ToneFreqComboBox);
    PTTLeadDelayTrackBar = slider("PTTLeadDelayTrackBar", "PTT lead delay", 0, 250, FLabels->Lead);
    PTTTailDelayTrackBar = slider("PTTTailDelayTrackBar", "PTT tail delay", 0, 250, FLabels->Tail);
    SpeedPotMinTrackBar = slider("SpeedPotMinTrackBar", "Speed pot min", 5, 99, FLabels->PotMin);
    SpeedPotMaxTrackBar = slider("SpeedPotMaxTrackBar", "Speed pot max", 5, 99, FLabels->PotMax);
    FarnsworthSpeedTrackBar = slider("FarnsworthSpeedTrackBar", "Farnsworth", 5, 99, FLabels->Farnsworth);
    DitDahRatioTrackBar = slider("DitDahRatioTrackBar", "Dit/Dah ratio", 33, 66, FLabels->Ratio);
    DitDahWeightTrackBar = slider("DitDahWeightTrackBar", "Dit/Dah weight", 10, 90, FLabels->Weight);
    FirstExtensionTrackBar = slider("FirstExtensionTrackBar", "First extension", 0, 250, FLabels->FirstExtension);
    KeyingCompensationTrackBar =
        slider("KeyingCompensationTrackBar", "Keying compensation", 0, 250, FLabels->KeyingCompensation);
    PaddleSwitchpointTrackBar = slider("PaddleSwitchpointTrackBar", "Paddle switchpoint", 10, 90, FLabels->Switchpoint);
    WordspaceComboBox = combo("WordspaceComboBox", {"1.0", "1.33", "1.66", "2.0"});
    form->addRow(QStringLiteral("Wordspace"), WordspaceComboBox);
    PaddleOperationComboBox = combo("PaddleOperationComboBox",
                                    {"Normal", "Dahs with both paddles pressed", "Dits with both paddles pressed"});
    form->addRow(QStringLiteral("Paddle operation"), PaddleOperationComboBox);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    PTTEnabledCheckBox = check("PTTEnabledCheckBox", "PTT enabled");
    SidetoneEnabledCheckBox = check("SidetoneEnabledCheckBox", "Sidetone enabled");
    PaddleOnlySidetoneCheckBox = check("PaddleOnlySidetoneCheckBox", "Paddle only sidetone");
    SwitchPaddlesCheckBox = check("SwitchPaddlesCheckBox", "Switch paddles");
    ContestWordspaceCheckBox = check("ContestWordspaceCheckBox", "Contest wordspace");
    AutoSpaceOnCheckBox = check("AutoSpaceOnCheckBox", "Auto space");
    AnalogSpeedControlCheckBox = check("AnalogSpeedControlCheckBox", "Analog speed control");
    DisablePaddleMemoryCheckBox = check("DisablePaddleMemoryCheckBox", "Disable paddle memory");
    auto* checks = new QFormLayout;
    const QList<QCheckBox*> boxes = {PTTEnabledCheckBox,       SidetoneEnabledCheckBox,  PaddleOnlySidetoneCheckBox,
                                     SwitchPaddlesCheckBox,    ContestWordspaceCheckBox, AutoSpaceOnCheckBox,
                                     AnalogSpeedControlCheckBox, DisablePaddleMemoryCheckBox};
    for (int i = 0; i < boxes.size(); i += 2)
        checks->addRow(boxes[i], boxes[i + 1]);
    layout->addLayout(checks);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] {
        Save();
        accept();
    }));

    // One speed-pot end moved past the other drags it along.
    connect(SpeedPotMinTrackBar, &QSlider::valueChanged, this, [this](int v) {
        if (SpeedPotMaxTrackBar->value() < v)
            SpeedPotMaxTrackBar->setValue(v);
    });
    connect(SpeedPotMaxTrackBar, &QSlider::valueChanged, this, [this](int v) {
        if (SpeedPotMinTrackBar->value() > v)
            SpeedPotMinTrackBar->setValue(v);
    });
    connect(AutoCOMPortsCheckBox, &QCheckBox::toggled, this, [this] { FillCOMList(); });

    const TWinKey2Settings s = ReadWinKey2Settings(*FFile);
    AutoCOMPortsCheckBox->blockSignals(true);
    AutoCOMPortsCheckBox->setChecked(s.AutoCOMList);
    AutoCOMPortsCheckBox->blockSignals(false);
    FillCOMList();
    Restore(s);
    RefreshLabels();
}

TWinKey2SetupForm::~TWinKey2SetupForm() = default;

void TWinKey2SetupForm::FillCOMList()
{
    const QString current = COMPortComboBox->currentText();
    COMPortComboBox->clear();
    COMPortComboBox->addItems(RadioSerialPortNames(AutoCOMPortsCheckBox->isChecked()));
    COMPortComboBox->setCurrentText(current);
}

void TWinKey2SetupForm::Restore(const TWinKey2Settings& s)
{
    COMPortComboBox->setCurrentText(s.COMPort);
    KeyerModeComboBox->setCurrentIndex(KeyerModeComboBox->findText(s.KeyerMode));
    ToneFreqComboBox->setCurrentIndex(s.ToneFreqIndex);
    WordspaceComboBox->setCurrentIndex(s.WordspaceIndex);
    PaddleOperationComboBox->setCurrentIndex(s.PaddleOperationIndex);
    const std::pair<QCheckBox*, bool> checks[] = {
        {PTTEnabledCheckBox, s.PTTEnabled},         {SidetoneEnabledCheckBox, s.SidetoneEnabled},
        {PaddleOnlySidetoneCheckBox, s.PaddleOnlySidetone}, {SwitchPaddlesCheckBox, s.SwitchPaddles},
        {ContestWordspaceCheckBox, s.ContestWordspace}, {AutoSpaceOnCheckBox, s.AutoSpaceOn},
        {AnalogSpeedControlCheckBox, s.AnalogSpeedControl}, {DisablePaddleMemoryCheckBox, s.DisablePaddleMemory}};
    for (const auto& [box, on] : checks)
        box->setChecked(on);
    const std::pair<QSlider*, int> sliders[] = {
        {DitDahWeightTrackBar, s.DitDahWeight},     {PTTLeadDelayTrackBar, s.PTTLeadDelay},
        {PTTTailDelayTrackBar, s.PTTTailDelay},     {SpeedPotMinTrackBar, s.SpeedPotMin},
        {SpeedPotMaxTrackBar, s.SpeedPotMax},       {FirstExtensionTrackBar, s.FirstExtension},
        {KeyingCompensationTrackBar, s.KeyingCompensation}, {FarnsworthSpeedTrackBar, s.FarnsworthSpeed},
        {PaddleSwitchpointTrackBar, s.PaddleSwitchpoint}, {DitDahRatioTrackBar, s.DitDahRatio}};
    for (const auto& [slider, value] : sliders) {
        slider->blockSignals(true);
        slider->setValue(value);
        slider->blockSignals(false);
    }
}

TWinKey2Settings TWinKey2SetupForm::Current() const
{
    TWinKey2Settings s;
    s.COMPort = COMPortComboBox->currentText();
    s.KeyerMode = KeyerModeComboBox->currentText();
    s.ToneFreqIndex = std::max(ToneFreqComboBox->currentIndex(), 0);
    s.WordspaceIndex = std::max(WordspaceComboBox->currentIndex(), 0);
    s.PaddleOperationIndex = std::max(PaddleOperationComboBox->currentIndex(), 0);
    s.PTTEnabled = PTTEnabledCheckBox->isChecked();
    s.SidetoneEnabled = SidetoneEnabledCheckBox->isChecked();
    s.PaddleOnlySidetone = PaddleOnlySidetoneCheckBox->isChecked();
    s.SwitchPaddles = SwitchPaddlesCheckBox->isChecked();
    s.ContestWordspace = ContestWordspaceCheckBox->isChecked();
    s.AutoSpaceOn = AutoSpaceOnCheckBox->isChecked();
    s.AnalogSpeedControl = AnalogSpeedControlCheckBox->isChecked();
    s.DisablePaddleMemory = DisablePaddleMemoryCheckBox->isChecked();
    s.DitDahWeight = DitDahWeightTrackBar->value();
    s.PTTLeadDelay = PTTLeadDelayTrackBar->value();
    s.PTTTailDelay = PTTTailDelayTrackBar->value();
    s.SpeedPotMin = SpeedPotMinTrackBar->value();
    s.SpeedPotMax = SpeedPotMaxTrackBar->value();
    s.FirstExtension = FirstExtensionTrackBar->value();
    s.KeyingCompensation = KeyingCompensationTrackBar->value();
    s.FarnsworthSpeed = FarnsworthSpeedTrackBar->value();
    s.PaddleSwitchpoint = PaddleSwitchpointTrackBar->value();
    s.DitDahRatio = DitDahRatioTrackBar->value();
    s.AutoCOMList = AutoCOMPortsCheckBox->isChecked();
    return s;
}

void TWinKey2SetupForm::Save()
{
    WriteWinKey2Settings(*FFile, Current());
    FFile->SaveAnyWay();
}

void TWinKey2SetupForm::RefreshLabels()
{
    const auto ms = [](int v) { return QString::number(v) + QStringLiteral(" ms."); };
    const auto wpm = [](int v) { return QString::number(v) + QStringLiteral(" WPM"); };
    FLabels->Lead->setText(ms(PTTLeadDelayTrackBar->value() * 10));
    FLabels->Tail->setText(ms(PTTTailDelayTrackBar->value() * 10));
    FLabels->PotMin->setText(wpm(SpeedPotMinTrackBar->value()));
    FLabels->PotMax->setText(wpm(SpeedPotMaxTrackBar->value()));
    FLabels->Farnsworth->setText(wpm(FarnsworthSpeedTrackBar->value()));
    FLabels->Ratio->setText(QStringLiteral("1:") + QString::number(DitDahRatioTrackBar->value() * 6 / 100.0, 'g', 4));
    FLabels->Weight->setText(QString::number(DitDahWeightTrackBar->value() * 2 - 100) + QStringLiteral(" %"));
    FLabels->FirstExtension->setText(ms(FirstExtensionTrackBar->value()));
    FLabels->KeyingCompensation->setText(ms(KeyingCompensationTrackBar->value()));
    FLabels->Switchpoint->setText(QString::number(PaddleSwitchpointTrackBar->value()) + QStringLiteral(" %"));
}

void TWinKey2SetupForm::showEvent(QShowEvent* e)
{
    RefreshLabels();
    QDialog::showEvent(e);
}
