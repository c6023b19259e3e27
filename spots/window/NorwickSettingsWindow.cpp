/*
 * Builds and runs a settings page for three telnet connections, one web source and the tuning and
 * duplicate rules for spots. The constructor creates the controls and wires them; FormShow then
 * loads them from the machine setup file, the owner and the global spot settings. Edits travel by
 * two routes. The web reload interval, the tune values, the frequency difference and four of the
 * check boxes take effect as soon as they change, but only while the window is visible. The rest
 * wait for SaveButtonClick, which writes the file and then has the owner initialise its spot data
 * again.
 */
#include "NorwickSettingsWindow.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/store/SpotSettings.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The object name lets code that holds no pointer to the box find it with findChild. The parent
// given here owns the box until a layout moves it to another widget.
QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// The range also limits values set by code: with 1 to 60, a stored 0 shows as 1 and a stored 90
// shows as 60, and a later save writes the limited number.
QSpinBox* MakeSpin(QWidget* parent, const QString& name, int low, int high)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    return spin;
}

// The tag is stored as a dynamic property. The click handlers in this window don't read it but
// capture their source number instead, so changing a tag here doesn't redirect a button. Buttons
// tied to no source keep 0.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, int tag = 0)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setProperty("Tag", tag);
    return button;
}

// Returns null both when the hook is not set and when the hook itself has nothing to give, so
// callers test the result before writing.
TZrIniFile* MainSettings()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

}  // namespace

// The position of an item is the number that SaveButtonClick stores and FormShow selects: 0 for
// all spots, 1 for alarmed, 2 for alarmed and colored. Reordering the items would change the
// meaning of files already saved.
QComboBox* TNorwickSettingsWindow::MakeSpotTypeList(const QString& name)
{
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    list->addItems({QStringLiteral("All spots"), QStringLiteral("Only Alarmed spots"),
                    QStringLiteral("Only Alarmed and Colored spots")});
    return list;
}

// Qt::Window keeps this a top-level window even when it has a parent. The handlers below call
// FOwner through a reference, so the owner must outlive the window.
TNorwickSettingsWindow::TNorwickSettingsWindow(TNorwickForm& owner, QWidget* parent)
    : QWidget(parent, Qt::Window), FOwner(owner)
{
    setObjectName(QStringLiteral("NorwickForm"));
    setWindowTitle(QStringLiteral("Norwick"));
    auto* layout = new QVBoxLayout(this);

    auto* telnetBox = new QGroupBox(QStringLiteral("Telnet"), this);
    auto* grid = new QGridLayout(telnetBox);
    // Rows count from 0 and connections from 1: row 0 holds the controls of connection 1, whose
    // name from IdentOf prefixes both the object names here and the keys in the setup file.
    for (int i = 0; i < 3; ++i) {
        const QString prefix = TSpotSourceData::IdentOf(i + 1);
        TConnectionControls& c = FTelnet[i];
        c.Use = MakeCheck(this, prefix + QStringLiteral("_UseCheckBox"), QString::number(i + 1));
        c.AutoLogin = MakeCheck(this, prefix + QStringLiteral("_AutoLoginCheckBox"), QStringLiteral("Auto Login"));
        c.LoginSuffix = new QComboBox(this);
        c.LoginSuffix->setObjectName(prefix + QStringLiteral("_LoginSuffixComboBox"));
        // The empty item at index 0 stands for no suffix, and the digits follow, so "2" is at
        // index 1 and "9" at index 8. FormShow falls back to index 0 for a text that isn't in the
        // list.
        c.LoginSuffix->addItem(QString());
        for (int s = 2; s <= 9; ++s)
            c.LoginSuffix->addItem(QString::number(s));
        c.GetSpotType = MakeSpotTypeList(prefix + QStringLiteral("_GetSpotTypeComboBox"));
        c.SpotSuffix = new QLineEdit(this);
        c.SpotSuffix->setObjectName(prefix + QStringLiteral("_SpotSuffixEdit"));
        c.IsSkimmer = MakeCheck(this, prefix + QStringLiteral("_IsSkimmerImage"), QStringLiteral("Skimmer"));
        // Disabled because the box only displays a stored flag: FormShow reads it and
        // SaveButtonClick leaves it out.
        c.IsSkimmer->setEnabled(false);
        auto* connect = MakeButton(this, prefix + QStringLiteral("Button"), prefix, i + 1);
        auto* servers = MakeButton(this, prefix + QStringLiteral("_EditAddressButton"), QStringLiteral("Servers"), i + 1);
        auto* scripts = MakeButton(this, prefix + QStringLiteral("_ScriptButton"), QStringLiteral("Scritps"), i + 1);
        // A copy for the handlers to capture by value; they run long after the loop variable is
        // gone.
        const int n = i + 1;
        // The local button named connect hides the inherited function of that name, so the call
        // has to be qualified with QObject.
        QObject::connect(connect, &QPushButton::clicked, this, [this, n] { FOwner.Connect(n); });
        QObject::connect(servers, &QPushButton::clicked, this, [this, n] { FOwner.EditTelnetServers(n); });
        QObject::connect(scripts, &QPushButton::clicked, this, [this, n] { FOwner.EditTelnetScripts(n); });
        int col = 0;
        // The order of this list is the column order, 0 to 11. Adding a widget to the grid also
        // makes the group box its parent in place of the window.
        for (QWidget* w : std::initializer_list<QWidget*>{c.Use, connect, c.AutoLogin, new QLabel(QStringLiteral("Login suffix"), this),
                                                          c.LoginSuffix, new QLabel(QStringLiteral("Show spots from"), this),
                                                          c.GetSpotType, new QLabel(QStringLiteral("Spot suffix"), this),
                                                          c.SpotSuffix, c.IsSkimmer, servers, scripts})
            grid->addWidget(w, i, col++);
    }
    layout->addWidget(telnetBox);

    auto* wwwBox = new QGroupBox(QStringLiteral("WWW"), this);
    auto* www = new QHBoxLayout(wwwBox);
    WWWCluster_UseCheckBox = MakeCheck(this, QStringLiteral("WWWCluster_UseCheckBox"), QStringLiteral("WWW"));
    WWWCluster_LoadOnceCheckBox = MakeCheck(this, QStringLiteral("WWWCluster_LoadOnceCheckBox"), QStringLiteral("Load once"));
    WWWCluster_TimeIntervalEdit = MakeSpin(this, QStringLiteral("WWWCluster_TimeIntervalEdit"), 1, 60);
    WWWCluster_GetSpotTypeList = MakeSpotTypeList(QStringLiteral("WWWCluster_GetSpotTypeComboBox"));
    WWWCluster_SpotSuffixEdit = new QLineEdit(this);
    WWWCluster_SpotSuffixEdit->setObjectName(QStringLiteral("WWWCluster_SpotSuffixEdit"));
    auto* wwwConnect = MakeButton(this, QStringLiteral("WWWButton"), QStringLiteral("WWW"), 4);
    auto* wwwSetup = MakeButton(this, QStringLiteral("WWWCluster_SetupButton"), QStringLiteral("Setup"));
    QObject::connect(wwwConnect, &QPushButton::clicked, this, [this] { FOwner.Connect(4); });
    QObject::connect(wwwSetup, &QPushButton::clicked, this, [this] { FOwner.EditWebClusterSetup(); });
    // Unlike the other web controls, the interval goes to the file on each change, without waiting
    // for Save.
    QObject::connect(WWWCluster_TimeIntervalEdit, &QSpinBox::valueChanged, this, [this](int value) {
        // FormShow sets this box too. While the window is still hidden, the check keeps that
        // loading from being written back as if the user had made an edit.
        if (!isVisible())
            return;
        const auto file = FOwner.CreateMachineSetupFile();
        file->WriteInteger(kNorwickFormSection, QStringLiteral("WWWCluster_TimeInterval"), value);
        file->SaveIfChanged();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{WWWCluster_UseCheckBox, wwwConnect, WWWCluster_LoadOnceCheckBox,
                                                      new QLabel(QStringLiteral("Reload, min"), this),
                                                      WWWCluster_TimeIntervalEdit, WWWCluster_GetSpotTypeList,
                                                      WWWCluster_SpotSuffixEdit, wwwSetup})
        www->addWidget(w);
    layout->addWidget(wwwBox);

    auto* form = new QFormLayout;
    CWTuneEdit = MakeSpin(this, QStringLiteral("CWTuneEdit"), 0, 3000);
    PhoneTuneEdit = MakeSpin(this, QStringLiteral("PhoneTuneEdit"), 0, 3000);
    DigitalTuneEdit = MakeSpin(this, QStringLiteral("DigitalTuneEdit"), 0, 3000);
    SpotFreqDeltaEdit = MakeSpin(this, QStringLiteral("SpotFreqDeltaEdit"), 0, 10000);
    form->addRow(QStringLiteral("CW"), CWTuneEdit);
    form->addRow(QStringLiteral("Phone"), PhoneTuneEdit);
    form->addRow(QStringLiteral("Digital"), DigitalTuneEdit);
    form->addRow(QStringLiteral("Hide same spots if difference in frequency is less than"), SpotFreqDeltaEdit);
    form->addRow(new QLabel(QStringLiteral("x100 Hz"), this));
    // The form layout was created without a parent; adding it here hands it over to the window's
    // main layout.
    layout->addLayout(form);
    // Ties one spin box to one field of the owner and one key in the main settings. The key is
    // captured as a bare pointer, so pass a string literal, which lives as long as the program.
    auto tune = [this](QSpinBox* edit, int64_t TNorwickForm::*member, const char* key) {
        QObject::connect(edit, &QSpinBox::valueChanged, this, [this, member, key](int value) {
            if (!isVisible())
                return;
            // The field changes even when there are no main settings to write to; the value then
            // holds only in memory. With Qt's default keyboard tracking, typing 250 passes 2, 25
            // and 250 through here in turn.
            FOwner.*member = value;
            if (TZrIniFile* ini = MainSettings())
                ini->WriteInteger(QStringLiteral("Norwick"), QString::fromLatin1(key), value);
        });
    };
    tune(CWTuneEdit, &TNorwickForm::CWTuneValue, "CWTuneValue");
    tune(PhoneTuneEdit, &TNorwickForm::PhoneTuneValue, "PhoneTuneValue");
    tune(DigitalTuneEdit, &TNorwickForm::DigitalTuneValue, "DigitalTuneValue");
    QObject::connect(SpotFreqDeltaEdit, &QSpinBox::valueChanged, this, [this](int value) {
        // The box counts in units of 100 Hz, so 5 is passed on as 500. The upper limit of 10000
        // gives 1000000, well inside an int.
        if (isVisible() && GlobalThreadSaveVariable())
            GlobalThreadSaveVariable()->SetFreqSpotDelta(value * 100);
    });

    StopSpotsOnTXCheckBox = MakeCheck(this, QStringLiteral("StopSpotsOnTXCheckBox"), QStringLiteral("Stop display spots when TX"));
    LinkToViewsCheckBox = MakeCheck(this, QStringLiteral("LinkToViewsCheckBox"), QStringLiteral("Link to Views"));
    HideDupeGeneralCheckBox =
        MakeCheck(this, QStringLiteral("HideDupeGeneralCheckBox"), QStringLiteral("Hide dupe Spots in General table"));
    HideDupeAlarmCheckBox = MakeCheck(this, QStringLiteral("HideDupeAlarmCheckBox"), QStringLiteral("Hide dupe Spots in Alarm table"));
    HideBeaconsCheckBox = MakeCheck(this, QStringLiteral("HideBeaconsCheckBox"), QStringLiteral("Hide Beacons"));
    OneSpotForModeCheckBox = MakeCheck(this, QStringLiteral("OneSpotForModeCheckBox"), QStringLiteral("One spot for mode"));
    // Ties a check box to one setter of the global settings. The object is looked up again on
    // every toggle instead of being captured, so a toggle while it is null does nothing.
    auto flag = [this](QCheckBox* box, void (TGlobalThreadSaveVariable::*setter)(bool)) {
        QObject::connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
            if (isVisible() && GlobalThreadSaveVariable())
                (GlobalThreadSaveVariable()->*setter)(on);
        });
    };
    // Only these four boxes apply at once. The boxes for stopping on TX and linking to views are
    // left out and wait for Save.
    flag(HideDupeGeneralCheckBox, &TGlobalThreadSaveVariable::SetHideDupeGeneralSpots);
    flag(HideDupeAlarmCheckBox, &TGlobalThreadSaveVariable::SetHideDupeAlarmSpots);
    flag(HideBeaconsCheckBox, &TGlobalThreadSaveVariable::SetHideBeaconSpots);
    flag(OneSpotForModeCheckBox, &TGlobalThreadSaveVariable::SetOneSpotForMode);
    for (QWidget* w : std::initializer_list<QWidget*>{StopSpotsOnTXCheckBox, LinkToViewsCheckBox, HideDupeGeneralCheckBox,
                                                      HideDupeAlarmCheckBox, HideBeaconsCheckBox, OneSpotForModeCheckBox})
        layout->addWidget(w);

    auto* buttons = new QHBoxLayout;
    auto* save = MakeButton(this, QStringLiteral("SaveButton"), QStringLiteral("Save"));
    auto* connectAll = MakeButton(this, QStringLiteral("ConnectButton"), QStringLiteral("Connect/Reconnect"));
    auto* clearSpots = MakeButton(this, QStringLiteral("ClearSpotsButton"), QStringLiteral("Clear spots"));
    auto* clearAlarms = MakeButton(this, QStringLiteral("ClearAlamSpotsButton"), QStringLiteral("Clear alarms"));
    auto* reload = MakeButton(this, QStringLiteral("ReloadSpotServerButton"), QStringLiteral("Reload SpotServer"));
    auto* collector = MakeButton(this, QStringLiteral("SpotterCollectorButton"), QStringLiteral("Spotter Collector"));
    auto* close = MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    QObject::connect(save, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    QObject::connect(connectAll, &QPushButton::clicked, this, [this] { ConnectButtonClick(); });
    QObject::connect(clearSpots, &QPushButton::clicked, this, [this] { FOwner.ClearSpots(); });
    QObject::connect(clearAlarms, &QPushButton::clicked, this, [this] { FOwner.ClearAlarmSpots(); });
    QObject::connect(reload, &QPushButton::clicked, this, [this] { FOwner.ReloadSpotServer(); });
    QObject::connect(collector, &QPushButton::clicked, this, [this] { FOwner.SendCommand(QStringLiteral("SETUP")); });
    // Goes through closeEvent, so OnFormClose runs for this button as it does for the window
    // frame.
    QObject::connect(close, &QPushButton::clicked, this, &QWidget::close);
    for (QWidget* w : std::initializer_list<QWidget*>{save, connectAll, clearSpots, clearAlarms, reload, collector, close})
        buttons->addWidget(w);
    layout->addLayout(buttons);
}

// Nothing in this class calls it, so whoever opens the window must. Calling it before the window
// is shown keeps the change handlers quiet; on a visible window they would write the loaded values
// straight back.
void TNorwickSettingsWindow::FormShow()
{
    const auto file = FOwner.CreateMachineSetupFile();
    RestoreFormPos(this, file.get(), {});
    RestoreFormStateAndStyle(this, file.get());
    const QString& s = kNorwickFormSection;
    for (int i = 0; i < 3; ++i) {
        const QString prefix = TSpotSourceData::IdentOf(i + 1);
        // SpotSourceData is indexed by connection number, so row 0 reads element 1. Spot type and
        // suffix come from this live data, while the other controls of the row come from the file.
        const TSpotSourceData& data = FOwner.SpotSourceData[size_t(i + 1)];
        TConnectionControls& c = FTelnet[i];
        c.Use->setChecked(file->ReadBool(s, prefix + QStringLiteral("_Use"), false));
        // Missing keys give a connection that is not in use but has automatic login ticked.
        c.AutoLogin->setChecked(file->ReadBool(s, prefix + QStringLiteral("_AutoLogin"), true));
        const int suffix = c.LoginSuffix->findText(file->ReadString(s, prefix + QStringLiteral("_LoginSuffix"), QString()));
        c.LoginSuffix->setCurrentIndex(suffix < 0 ? 0 : suffix);
        // A type outside 0 to 2 has no item in the list, so it selects 0, "All spots"; a 7, for
        // example, is shown that way and saved as 0 next time.
        c.GetSpotType->setCurrentIndex(int(data.FGetSpotType) >= 0 && int(data.FGetSpotType) <= 2 ? int(data.FGetSpotType) : 0);
        c.SpotSuffix->setText(data.FSpotSuffix);
        c.IsSkimmer->setChecked(file->ReadBool(s, prefix + QStringLiteral("_IsSkimmer"), false));
    }
    WWWCluster_UseCheckBox->setChecked(file->ReadBool(s, QStringLiteral("WWWCluster_Use"), false));
    WWWCluster_LoadOnceCheckBox->setChecked(file->ReadBool(s, QStringLiteral("WWWCluster_LoadOnce"), false));
    WWWCluster_TimeIntervalEdit->setValue(file->ReadInteger(s, QStringLiteral("WWWCluster_TimeInterval"), 1));
    // Element 4 is the web source, the same number its button passes to Connect.
    const TSpotSourceData& www = FOwner.SpotSourceData[4];
    WWWCluster_GetSpotTypeList->setCurrentIndex(int(www.FGetSpotType) >= 0 && int(www.FGetSpotType) <= 2 ? int(www.FGetSpotType) : 0);
    WWWCluster_SpotSuffixEdit->setText(www.FSpotSuffix);
    if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable()) {
        HideDupeGeneralCheckBox->setChecked(g->HideDupeGeneralSpots());
        HideDupeAlarmCheckBox->setChecked(g->HideDupeAlarmSpots());
        HideBeaconsCheckBox->setChecked(g->HideBeaconSpots());
        OneSpotForModeCheckBox->setChecked(g->OneSpotForMode());
        // Turns the stored value back into units of 100 and rounds to the nearest: 249 shows as 2
        // and 250 as 3. While the window is hidden the handler ignores this, so the stored value
        // keeps its precision until the user edits the box.
        SpotFreqDeltaEdit->setValue(int(std::lround(g->FreqSpotDelta() / 100.0)));
    }
    StopSpotsOnTXCheckBox->setChecked(FOwner.StopSpotsOnTX());
    LinkToViewsCheckBox->setChecked(FOwner.LinkToViews());
    CWTuneEdit->setValue(int(FOwner.CWTuneValue));
    PhoneTuneEdit->setValue(int(FOwner.PhoneTuneValue));
    DigitalTuneEdit->setValue(int(FOwner.DigitalTuneValue));
}

// Leaves out the tune values, the frequency difference and the four duplicate, beacon and mode
// boxes, because their own handlers have already passed them on.
void TNorwickSettingsWindow::SaveButtonClick()
{
    FOwner.SetLinkToViews(LinkToViewsCheckBox->isChecked());
    // The file is chosen anew by the "Link to Views" just written.
    const auto file = FOwner.CreateMachineSetupFile();
    SaveFormPos(this, file.get());
    const QString& s = kNorwickFormSection;
    for (int i = 0; i < 3; ++i) {
        const QString prefix = TSpotSourceData::IdentOf(i + 1);
        const TConnectionControls& c = FTelnet[i];
        file->WriteBool(s, prefix + QStringLiteral("_Use"), c.Use->isChecked());
        file->WriteBool(s, prefix + QStringLiteral("_AutoLogin"), c.AutoLogin->isChecked());
        // Stores the text and not the index; no suffix is stored as an empty string, which
        // FormShow finds again as the first item.
        file->WriteString(s, prefix + QStringLiteral("_LoginSuffix"), c.LoginSuffix->currentText());
        file->WriteInteger(s, prefix + QStringLiteral("_GetSpotType"), c.GetSpotType->currentIndex());
        file->WriteString(s, prefix + QStringLiteral("_SpotSuffix"), c.SpotSuffix->text());
    }
    file->WriteBool(s, QStringLiteral("WWWCluster_Use"), WWWCluster_UseCheckBox->isChecked());
    file->WriteBool(s, QStringLiteral("WWWCluster_LoadOnce"), WWWCluster_LoadOnceCheckBox->isChecked());
    file->WriteInteger(s, QStringLiteral("WWWCluster_TimeInterval"), WWWCluster_TimeIntervalEdit->value());
    file->WriteInteger(s, QStringLiteral("WWWCluster_GetSpotType"), WWWCluster_GetSpotTypeList->currentIndex());
    file->WriteString(s, QStringLiteral("WWWCluster_SpotSuffix"), WWWCluster_SpotSuffixEdit->text());
    FOwner.SetStopSpotsOnTX(StopSpotsOnTXCheckBox->isChecked());
    file->SaveAnyWay();
    // Comes after the file is saved, because the code above put the spot types and suffixes into
    // the file only and not into the owner's SpotSourceData.
    FOwner.InitSpotsData();
}

// Saving comes first so that Reconnect runs after the edited settings are stored and InitSpotsData
// has been called.
void TNorwickSettingsWindow::ConnectButtonClick()
{
    SaveButtonClick();
    FOwner.Reconnect();
    close();
}

// Closing does not save: edits that wait for Save are replaced by the stored values at the next
// FormShow.
void TNorwickSettingsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open, so the callback must not run then. The callback is
    // also tested because calling an empty std::function throws.
    if (event->isAccepted() && OnFormClose)
        OnFormClose();
}
