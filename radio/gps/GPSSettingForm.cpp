/*
 * Builds the GPS port setup dialog in code and keeps its choices in an ini file between runs. The
 * constructor fills the lists and then loads the stored values over built-in defaults;
 * OKButtonClick checks the port and the baud rate before it writes anything, saves, and accepts
 * only when the save succeeds. Except for the port name and the timeout, which are text, choices
 * are stored as list positions, so reordering a list or GPSBaudRates() changes what an existing
 * ini file means.
 */
#include "GPSSettingForm.h"
#include "GPS.h"
#include "controls/DialogButtons.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("GPSSettingForm");
}

TGPSSettingForm::TGPSSettingForm(QWidget* parent, const QString& gpsIniFile)
    : QDialog(parent), FIni(std::make_unique<TZrIniFile>(gpsIniFile))
{
    setObjectName(QStringLiteral("GPSSettingForm"));
    setWindowTitle(QStringLiteral("GPS setup"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The object name is also the stem of the ini key, which is built as name plus "_ItemIndex",
    // so renaming a box here loses its saved choice.
    auto combo = [&](const char* name, const char* caption, const QStringList& items, bool editable = false) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setEditable(editable);
        form->addRow(QString::fromLatin1(caption), c);
        return c;
    };
    QStringList ports;
    GetComPortsList(ports, true);
    QStringList bauds;
    for (int32_t b : GPSBaudRates())
        bauds << QString::number(b);
    PortComboBox = combo("PortComboBox", "Port", ports, true);
    BaudRateComboBox = combo("BaudRateComboBox", "Baud rate", bauds, true);
    DataBitsComboBox = combo("DataBitsComboBox", "Data bits", {"5", "6", "7", "8"});
    ParityComboBox = combo("ParityComboBox", "Parity", {"None", "Odd", "Even", "Mark", "Space"});
    StopBitsComboBox = combo("StopBitsComboBox", "Stop bits", {"1", "1.5", "2"});
    DTRControlComboBox = combo("DTRControlComboBox", "DTR", {"Disable", "Enable", "Handshake"});
    RTSControlComboBox = combo("RTSControlComboBox", "RTS", {"Disable", "Enable", "Handshake", "Toggle"});
    TimeOutEdit = new QLineEdit(this);
    TimeOutEdit->setObjectName(QStringLiteral("TimeOutEdit"));
    form->addRow(QStringLiteral("Timeout"), TimeOutEdit);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OKButton"), QStringLiteral("OK"), [this] { OKButtonClick(); }));

    PortComboBox->setEditText(FIni->ReadString(kSection, QStringLiteral("PortComboBox_Text"), QStringLiteral("COM1")));
    const std::pair<QComboBox*, int> indexes[] = {{BaudRateComboBox, 5}, {DataBitsComboBox, 3}, {ParityComboBox, 0},
                                                  {StopBitsComboBox, 0}, {DTRControlComboBox, 1}, {RTSControlComboBox, 1}};
    // An index outside the list falls back to the default: with four data-bits items a stored 4 or
    // -1 gives 3, which is "8".
    for (const auto& [c, def] : indexes) {
        const int i = FIni->ReadInteger(kSection, c->objectName() + QStringLiteral("_ItemIndex"), def);
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : def);
    }
    TimeOutEdit->setText(FIni->ReadString(kSection, QStringLiteral("TimeOutEdit_Text"), QStringLiteral("3000")));
}

// Defined here because the header only declares TZrIniFile, and destroying the unique_ptr needs
// the complete type.
TGPSSettingForm::~TGPSSettingForm() = default;

void TGPSSettingForm::OKButtonClick()
{
    if (PortComboBox->currentText().trimmed().isEmpty()) {
        MSG(QStringLiteral("Please, enter a valid port name."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    bool ok = false;
    const int baud = BaudRateComboBox->currentText().trimmed().toInt(&ok);
    // toInt leaves ok false for text that is not a whole number, so "9600 baud" is refused here; a
    // number within the range still has to match a list entry below.
    if (!ok || baud < 110 || baud > 256000) {
        MSG(QStringLiteral("Please, enter a valid baud rate."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    // A typed rate is kept as the list entry it names (the file stores indexes).
    const int index = GPSBaudRates().indexOf(baud);
    if (index < 0) {
        MSG(QStringLiteral("Please, enter a valid baud rate."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    FIni->WriteString(kSection, QStringLiteral("PortComboBox_Text"), PortComboBox->currentText().trimmed());
    FIni->WriteInteger(kSection, QStringLiteral("BaudRateComboBox_ItemIndex"), index);
    for (QComboBox* c : {DataBitsComboBox, ParityComboBox, StopBitsComboBox, DTRControlComboBox, RTSControlComboBox})
        FIni->WriteInteger(kSection, c->objectName() + QStringLiteral("_ItemIndex"), c->currentIndex());
    FIni->WriteString(kSection, QStringLiteral("TimeOutEdit_Text"), TimeOutEdit->text());
    // On a failed save the dialog stays open with the entries as typed, so the user can press OK
    // again or cancel.
    if (!FIni->SaveAnyWay()) {
        MSG(QStringLiteral("Can not save ") + FIni->FileName(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}
