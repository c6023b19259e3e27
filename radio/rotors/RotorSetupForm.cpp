/*
 * Builds a dialog that edits one ini section describing a rotor and writes it back on OK. The
 * constructor makes the widgets once, fills those shared by the kinds, and leaves the rest to
 * RotorTypeChange, which runs again whenever another kind is picked. That method shows the panels
 * the kind needs and reloads their fields from the ini object. OKButtonClick erases the section,
 * writes the keys that belong to the chosen kind and saves. Combo boxes are stored by index, so
 * the order of their items is part of the file format.
 */
#include "RotorSetupForm.h"
#include "Rotor.h"
#include "radio/drivers/ComPort.h"
#include "controls/DialogButtons.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Makes a titled group box at the end of the dialog's layout and hands its form layout back
// through form. The box owns that layout, and rows added to it become children of the box, so
// hiding the box hides its fields too.
QGroupBox* panel(QWidget* parent, QVBoxLayout* layout, const char* name, const char* caption, QFormLayout*& form)
{
    auto* g = new QGroupBox(QString::fromLatin1(caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    form = new QFormLayout(g);
    layout->addWidget(g);
    return g;
}

// Sets the object name and returns the pointer with its own type, so a widget can be created,
// named and assigned in one expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

// The ini object is held by reference and has to outlive the dialog. The section name is copied.
TRotorSetupForm::TRotorSetupForm(QWidget* parent, TZrIniFile& ini, const QString& section)
    : QDialog(parent), FIni(ini), FSection(section)
{
    setObjectName(QStringLiteral("RotorSetupForm"));
    setWindowTitle(QStringLiteral("Setup rotor"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    layout->addLayout(top);
    RotorTypeComboBox = named(new QComboBox(this), "RotorTypeComboBox");
    // Items go in by enum value, so the combo index is the TRotorType itself, 0 (trNone) to 12
    // (trUDP), and is saved as such.
    for (int i = 0; i < RotorTypeCount; ++i)
        RotorTypeComboBox->addItem(RotorTypeName(i));
    top->addRow(QStringLiteral("Rotor"), RotorTypeComboBox);
    BandsEdit = named(new QLineEdit(this), "BandsEdit");
    top->addRow(QStringLiteral("Bands (10M, 15M etc)"), BandsEdit);
    RadioNumberComboBox = named(new QComboBox(this), "RadioNumberComboBox");
    // The index is the stored number: 0 serves both radios, 1 and 2 a single one, as RotorFor
    // expects.
    RadioNumberComboBox->addItems({"Both", "1", "2"});
    top->addRow(QStringLiteral("Radio number"), RadioNumberComboBox);

    // One pointer serves all the panels in turn: each panel() call moves it to the new box, so
    // rows must be added before the next call.
    QFormLayout* f = nullptr;
    SerialPanel = panel(this, layout, "SerialPanel", "COP Port settings", f);
    PortComboBox = named(new QComboBox(this), "PortComboBox");
    // Editable so that a stored port missing from the list can still be shown, and one can be
    // typed in. setEditText in RotorTypeChange depends on this.
    PortComboBox->setEditable(true);
    QStringList ports;
    GetComPortsList(ports, true);
    PortComboBox->addItems(ports);
    f->addRow(QStringLiteral("Port"), PortComboBox);
    BaudRateComboBox = named(new QComboBox(this), "BaudRateComboBox");
    for (int i = br110; i <= br115200; ++i)
        BaudRateComboBox->addItem(QString::number(BaudRateValue(TBaudRate(i))));
    f->addRow(QStringLiteral("Baud rate"), BaudRateComboBox);
    DataBitsComboBox = named(new QComboBox(this), "DataBitsComboBox");
    // Stored by position, not by bit count: 8 data bits are saved as ByteSize 3, which is also the
    // default.
    DataBitsComboBox->addItems({"5", "6", "7", "8"});
    f->addRow(QStringLiteral("Data bits"), DataBitsComboBox);
    ParityComboBox = named(new QComboBox(this), "ParityComboBox");
    ParityComboBox->addItems({"None", "Odd", "Even", "Mark", "Space"});
    f->addRow(QStringLiteral("Parity"), ParityComboBox);
    StopBitsComboBox = named(new QComboBox(this), "StopBitsComboBox");
    StopBitsComboBox->addItems({"1", "1.5", "2"});
    f->addRow(QStringLiteral("Stop bits"), StopBitsComboBox);
    DTRCheckBox = named(new QCheckBox(QStringLiteral("Set DTR high"), this), "DTRCheckBox");
    RTSCheckBox = named(new QCheckBox(QStringLiteral("Set RTS high"), this), "RTSCheckBox");
    f->addRow(DTRCheckBox);
    f->addRow(RTSCheckBox);

    CommandPanel = panel(this, layout, "CommandPanel", "Command", f);
    CommandEdit = named(new QLineEdit(this), "CommandEdit");
    f->addRow(QStringLiteral("Command"), CommandEdit);
    YaesuCheckBox = named(new QCheckBox(QStringLiteral("Use Yaesu command"), this), "YaesuCheckBox");
    f->addRow(YaesuCheckBox);

    AddressPanel = panel(this, layout, "AddressPanel", "Address", f);
    AddressEdit = named(new QLineEdit(this), "AddressEdit");
    f->addRow(QStringLiteral("Address"), AddressEdit);
    PortSpin = named(new QSpinBox(this), "PortSpin");
    // A spin box stops at 99 by default, so without this range a port such as 12040 would be cut
    // down when it is loaded.
    PortSpin->setRange(0, 65535);
    f->addRow(QStringLiteral("Port"), PortSpin);

    ProgramPanel = panel(this, layout, "ProgramPanel", "Exe file", f);
    ExeFileEdit = named(new QLineEdit(this), "ExeFileEdit");
    f->addRow(QStringLiteral("Exe file"), ExeFileEdit);
    AutoCloseCheckBox = named(new QCheckBox(QStringLiteral("Auto close program"), this), "AutoCloseCheckBox");
    f->addRow(AutoCloseCheckBox);

    GeneralPanel = panel(this, layout, "GeneralPanel", "", f);
    CorrectionSpin = named(new QSpinBox(this), "CorrectionSpin");
    // setValue clamps to the range: a stored correction of 200 is shown as 179 and saved as 179 on
    // OK.
    CorrectionSpin->setRange(-179, 179);
    f->addRow(QStringLiteral("Rotor correction"), CorrectionSpin);
    AutoSpotCheckBox = named(new QCheckBox(QStringLiteral("Auto rotation to spot"), this), "AutoSpotCheckBox");
    f->addRow(AutoSpotCheckBox);
    AutoCallCheckBox = named(new QCheckBox(QStringLiteral("Auto rotation to QSOEntry call after"), this), "AutoCallCheckBox");
    CallAfterSpin = named(new QSpinBox(this), "CallAfterSpin");
    CallAfterSpin->setRange(1, 3);
    CallAfterSpin->setSuffix(QStringLiteral(" letters"));
    f->addRow(AutoCallCheckBox, CallAfterSpin);
    DegreeSpin = named(new QSpinBox(this), "DegreeSpin");
    DegreeSpin->setRange(0, 90);
    DegreeSpin->setSuffix(QStringLiteral(" Degree"));
    f->addRow(QStringLiteral("Rotate if difference is greater than"), DegreeSpin);

    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OKButton"), QStringLiteral("OK"), [this] { OKButtonClick(); }));

    const QString& s = FSection;
    // These general fields are read here once and not in RotorTypeChange, so edits to them survive
    // a change of kind.
    BandsEdit->setText(FIni.ReadString(s, "Bands", QString()));
    RadioNumberComboBox->setCurrentIndex(std::clamp(FIni.ReadInteger(s, "RadioNumber", 0), 0, 2));
    CorrectionSpin->setValue(FIni.ReadInteger(s, "Correction", 0));
    AutoSpotCheckBox->setChecked(FIni.ReadInteger(s, "AutoRotationSpot", 1) != 0);
    AutoCallCheckBox->setChecked(FIni.ReadInteger(s, "AutoRotationCall", 0) != 0);
    CallAfterSpin->setValue(FIni.ReadInteger(s, "AutoRotationCallAfter", 2));
    DegreeSpin->setValue(FIni.ReadInteger(s, "RotationAfterDegree", 0));
    // An out-of-range kind is pulled to the nearest end: -1 becomes 0 (none), 20 becomes 12 (UDP).
    const int kind = std::clamp(FIni.ReadInteger(s, "RotorType", 0), 0, RotorTypeCount - 1);
    RotorTypeComboBox->setCurrentIndex(kind);
    // Called directly because setCurrentIndex gives no signal when the index stays at 0, and the
    // panels would then not be set up. Connecting afterwards avoids loading twice for the other
    // kinds.
    RotorTypeChange(kind);
    connect(RotorTypeComboBox, &QComboBox::currentIndexChanged, this, [this](int k) { RotorTypeChange(k); });
}

// The fields come from the ini object each time, so unsaved edits in the serial, command, address
// and program panels are dropped when the kind changes.
void TRotorSetupForm::RotorTypeChange(int kind)
{
    const QString& s = FSection;
    const bool serial = (kind >= trYaesu && kind <= trAlpha_Spid) || kind == trCOMPort;
    SerialPanel->setVisible(serial);
    CommandPanel->setVisible(kind >= trCOMPort && kind <= trUDP);
    AddressPanel->setVisible(kind == trPstRotatorAZ || kind == trHTTP || kind == trUDP);
    ProgramPanel->setVisible(kind == trPstRotatorAZ);
    GeneralPanel->setVisible(kind != trNone);
    PortComboBox->setEditText(FIni.ReadString(s, "COMPort", "COM1"));
    BaudRateComboBox->setCurrentIndex(std::clamp(FIni.ReadInteger(s, "BaudRate", 6), 0, BaudRateComboBox->count() - 1));
    DataBitsComboBox->setCurrentIndex(std::clamp(FIni.ReadInteger(s, "ByteSize", 3), 0, 3));
    ParityComboBox->setCurrentIndex(std::clamp(FIni.ReadInteger(s, "Parity", 0), 0, 4));
    StopBitsComboBox->setCurrentIndex(std::clamp(FIni.ReadInteger(s, "StopBits", 0), 0, 2));
    DTRCheckBox->setChecked(FIni.ReadInteger(s, "DTRControl", 0) == 1);
    RTSCheckBox->setChecked(FIni.ReadInteger(s, "RTSControl", 0) == 1);
    // Kinds without a command panel fall through to the COMPort prefix. This loads the hidden
    // fields harmlessly, as OK skips them while the panel is hidden.
    const QString prefix = kind == trHTTP ? "HTTP" : kind == trUDP ? "UDP" : "COMPort";
    CommandEdit->setText(FIni.ReadString(s, prefix + "_Degree", QString()));
    YaesuCheckBox->setChecked(FIni.ReadInteger(s, prefix + "_YaesuCommand", 0) != 0);
    PortSpin->setEnabled(kind != trHTTP);
    if (kind == trPstRotatorAZ) {
        AddressEdit->setText(FIni.ReadString(s, "PstRotatorAZ_Addr", "127.0.0.1"));
        PortSpin->setValue(FIni.ReadInteger(s, "PstRotatorAZ_Port", 12040));
        ExeFileEdit->setText(FIni.ReadString(s, "PstRotatorAZ_Path", "PstRotatorAZ.exe"));
        AutoCloseCheckBox->setChecked(FIni.ReadInteger(s, "PstRotatorAZ_AutoClose", 0) != 0);
    } else if (kind == trHTTP) {
        AddressEdit->setText(FIni.ReadString(s, "HTTP_Addr", "127.0.0.1"));
        // For HTTP the port is display only: fixed at 80, disabled above and not written on OK.
        PortSpin->setValue(80);
    } else if (kind == trUDP) {
        AddressEdit->setText(FIni.ReadString(s, "UDP_Addr", "127.0.0.1"));
        PortSpin->setValue(FIni.ReadInteger(s, "UDP_Port", 0));
    }
}

void TRotorSetupForm::OKButtonClick()
{
    const QString& s = FSection;
    const int kind = RotorTypeComboBox->currentIndex();
    // Erasing first removes the keys of the previous kind. Every value to be kept must therefore
    // be written again below.
    FIni.EraseSection(s);
    FIni.WriteInteger(s, "RotorType", kind);
    FIni.WriteString(s, "RotorName", RotorTypeName(kind));
    FIni.WriteString(s, "Bands", BandsEdit->text().trimmed());
    FIni.WriteInteger(s, "RadioNumber", RadioNumberComboBox->currentIndex());
    // isVisibleTo asks whether the panel would show inside the dialog, so the answer follows
    // RotorTypeChange even if the dialog itself is not on screen; isVisible would then be false.
    if (SerialPanel->isVisibleTo(this)) {
        FIni.WriteString(s, "COMPort", PortComboBox->currentText().trimmed());
        FIni.WriteInteger(s, "BaudRate", BaudRateComboBox->currentIndex());
        FIni.WriteInteger(s, "ByteSize", DataBitsComboBox->currentIndex());
        FIni.WriteInteger(s, "Parity", ParityComboBox->currentIndex());
        FIni.WriteInteger(s, "StopBits", StopBitsComboBox->currentIndex());
        FIni.WriteInteger(s, "DTRControl", DTRCheckBox->isChecked() ? 1 : 0);
        FIni.WriteInteger(s, "RTSControl", RTSCheckBox->isChecked() ? 1 : 0);
    }
    const QString prefix = kind == trHTTP ? "HTTP" : kind == trUDP ? "UDP" : "COMPort";
    if (CommandPanel->isVisibleTo(this)) {
        // Not trimmed, unlike the other texts, so leading and trailing spaces stay part of the
        // command.
        FIni.WriteString(s, prefix + "_Degree", CommandEdit->text());
        FIni.WriteInteger(s, prefix + "_YaesuCommand", YaesuCheckBox->isChecked() ? 1 : 0);
    }
    if (kind == trPstRotatorAZ) {
        FIni.WriteString(s, "PstRotatorAZ_Addr", AddressEdit->text().trimmed());
        FIni.WriteInteger(s, "PstRotatorAZ_Port", PortSpin->value());
        FIni.WriteString(s, "PstRotatorAZ_Path", ExeFileEdit->text().trimmed());
        FIni.WriteInteger(s, "PstRotatorAZ_AutoClose", AutoCloseCheckBox->isChecked() ? 1 : 0);
    } else if (kind == trHTTP) {
        FIni.WriteString(s, "HTTP_Addr", AddressEdit->text().trimmed());
    } else if (kind == trUDP) {
        FIni.WriteString(s, "UDP_Addr", AddressEdit->text().trimmed());
        FIni.WriteInteger(s, "UDP_Port", PortSpin->value());
    }
    // With kind none these keys stay out of the file, and the next opening of the dialog starts
    // from the defaults: correction 0, spot on, call off, 2 letters, 0 degrees.
    if (kind != trNone) {
        FIni.WriteInteger(s, "Correction", CorrectionSpin->value());
        FIni.WriteInteger(s, "AutoRotationSpot", AutoSpotCheckBox->isChecked() ? 1 : 0);
        FIni.WriteInteger(s, "AutoRotationCall", AutoCallCheckBox->isChecked() ? 1 : 0);
        FIni.WriteInteger(s, "AutoRotationCallAfter", CallAfterSpin->value());
        FIni.WriteInteger(s, "RotationAfterDegree", DegreeSpin->value());
    }
    // On failure the dialog stays open for another try, but the ini object already holds the new
    // values.
    if (!FIni.SaveAnyWay()) {
        MSG(QStringLiteral("Can not save ") + FIni.FileName(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}
