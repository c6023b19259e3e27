/*
 * Builds the setup dialog for the digital-mode programs that work with the logger, one tab per
 * program, from a single table of page descriptions. The table decides which controls a page
 * shows, and the same flags decide which settings are loaded and saved. Showing the dialog copies
 * the settings into the controls, and Save or OK copies them back and then saves the files. Most
 * values live in the main ini under the program's section, but the auto-start flag belongs to a
 * view and goes to that view's ini. The dialog pairs its frames with the table by index, so both
 * must keep the same order.
 */
#include "ExtProgSetupForm.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/IPEdit.h"
#include "controls/Language.h"
#include "controls/SaveRestoreFormUnit.h"
#include "digital/ExtProgData.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kDefaultView = QStringLiteral("<Default view>");

// The settings hold the mode as this text, not as an index, so renaming an entry makes values
// saved earlier unrecognised. CUSTOM has to stay last: RadioModeComboBoxChange finds it by its
// position.
const QStringList& RadioModes()
{
    static const QStringList modes = {QStringLiteral("Not change"), QStringLiteral("USB"),    QStringLiteral("LSB"),
                                      QStringLiteral("DIGI_U"),     QStringLiteral("DIGI_L"), QStringLiteral("BANDMAP"),
                                      QStringLiteral("CUSTOM")};
    return modes;
}

// Whether `viewName` names the view the program runs with.
bool IsCurrentView(const QString& viewName, TZrIniFile* currentViewIni)
{
    // An empty name stands for no particular view, which counts as the running one even when there
    // is no open view ini.
    if (viewName.isEmpty())
        return true;
    // Both paths are cleaned first, so that spellings such as "INI//a.ini" and "INI/./a.ini"
    // compare equal. Without an open view ini a named view is never the current one.
    return currentViewIni &&
           QDir::cleanPath(GetViewIniFileName(viewName)) == QDir::cleanPath(currentViewIni->FileName());
}

}  // namespace

// The position of a row is also the index of its frame in the dialog, and the section name in it
// is the key for Frame(), RestoreData and SaveData. The table is static, so references to its rows
// stay valid after the call.
const std::vector<TExtProgPageInfo>& ExtProgPages()
{
    // MSHV, MixW and DM780 have no build for this system: no default program.
    static const std::vector<TExtProgPageInfo> pages = {
        {"JTDX", "JTDX", "JTDXSetupFrame", "JTDX", "jtdx", true, true, true, true, true, true, true, true, true, 2237},
        {"WSJT-X", "WSJT", "WSJTSetupFrame", "WSJT", "wsjtx", true, true, true, true, true, true, true, true, true, 2237},
        {"MSHV", "MSHV", "MSHVSetupFrame", "MSHV", "", true, true, true, true, true, true, true, true, true, 2237},
        {"TrueTTY", "TrueTTY", "TrueTTYSetupFrame", "TrueTTY", "", false, false, false, false, false, false, false, false, true, 0},
        {"CWType", "CWType", "CWTypeSetupFrame", "CWType", "", false, false, false, false, false, false, false, false, false, 0},
        {"CWGet", "CWGet", "CWGetSetupFrame", "CWGet", "", false, false, false, false, false, false, false, false, false, 0},
        {"MixW", "MixW", "MixWSetupFrame", "MixW", "", true, true, false, false, false, true, true, true, true, 0},
        {"Fldigi", "Fldigi", "FldigiSetupFrame", "Fldigi", "fldigi", true, true, false, false, false, true, true, true, true, 0},
        {"DM780", "DM780", "DM780SetupFrame", "DM780", "", true, false, true, false, false, true, true, true, true, 13002},
    };
    return pages;
}

// The flag of the running view comes from the ini object already open, which may hold changes not
// yet in its file. Another view is read straight from its own file. With an empty view name and no
// open ini the answer is false.
bool ReadExtProgAutoStart(const QString& viewName, const QString& section, TZrIniFile* currentViewIni)
{
    if (IsCurrentView(viewName, currentViewIni))
        return currentViewIni && currentViewIni->ReadBool(section, QStringLiteral("AutoStart"), false);
    return IniReadBoolOnce(GetViewIniFileName(viewName), section, QStringLiteral("AutoStart"), false);
}

// Mirrors ReadExtProgAutoStart, so a flag is written where it will be read again. For the running
// view only the open object changes, and the caller has to save it; another view's file is written
// through its own one-off call.
void WriteExtProgAutoStart(const QString& viewName, const QString& section, bool value, TZrIniFile* currentViewIni)
{
    if (IsCurrentView(viewName, currentViewIni)) {
        // Without an open view ini there is nowhere to keep the running view's flag, and the value
        // is dropped.
        if (currentViewIni)
            currentViewIni->WriteBool(section, QStringLiteral("AutoStart"), value);
        return;
    }
    IniWriteBoolOnce(GetViewIniFileName(viewName), section, QStringLiteral("AutoStart"), value);
}

// ---- frame ----

TExtProgSetupFrame::TExtProgSetupFrame(const TExtProgPageInfo& info, QWidget* parent) : QFrame(parent), FInfo(info)
{
    setObjectName(QString::fromLatin1(info.FrameName));
    // Every part is the frame's from the start: one a page does not place
    // is hidden, and freed with the frame all the same.
    const auto named = [this](auto* w, const char* name) {
        // The parent is set before any layout sees the widget. Adding it to a layout inside the
        // UDP group later moves it to the group box.
        w->setParent(this);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* form = new QFormLayout;
    LocationEdit = named(new QLineEdit, "LocationEdit");
    LocationEdit->setMaxLength(255);
    LocationEdit->setText(QString::fromLatin1(info.DefaultFile));
    ParamEdit = named(new QLineEdit, "ParamEdit");
    ParamEdit->setToolTip(QStringLiteral("Run with parameters"));
    if (info.HasLocation) {
        form->addRow(QStringLiteral("Location"), LocationEdit);
        form->addRow(QString(), ParamEdit);
    } else {
        // A child widget that is in no layout would still appear with the frame, at its top left
        // corner over the other controls, so it has to be hidden explicitly. The same holds for
        // the other hide() calls below.
        LocationEdit->hide();
        ParamEdit->hide();
    }
    const QString mode = QString::fromLatin1(info.ModeName);
    ModeFromCheckBox = named(new QCheckBox(QStringLiteral("Mode from ") + mode), "ModeFromCheckBox");
    FreqFromCheckBox = named(new QCheckBox(QStringLiteral("Freq from ") + mode), "FreqFromCheckBox");
    form->addRow(ModeFromCheckBox);
    if (info.HasFreqFrom)
        form->addRow(FreqFromCheckBox);
    else
        FreqFromCheckBox->hide();
    ViewComboBox = named(new QComboBox, "ViewComboBox");
    QStringList views;
    GetViewsList(views);
    // Index 0 of this list is treated as "no particular view" by ChosenViewName, so the order
    // GetViewsList delivers matters.
    ViewComboBox->addItems(views);
    form->addRow(QStringLiteral("Select view name"), ViewComboBox);
    AutoStartCheckBox = named(new QCheckBox(QStringLiteral("Auto start program when view loading")), "AutoStartCheckBox");
    form->addRow(AutoStartCheckBox);
    AutoCloseCheckBox = named(new QCheckBox(QStringLiteral("Auto close program when stop use program")), "AutoCloseCheckBox");
    StayOnTopCheckBox = named(new QCheckBox(QStringLiteral("Stay on top")), "StayOnTopCheckBox");
    CheckAlreadyRunCheckBox = named(new QCheckBox(QStringLiteral("Check aready run")), "CheckAlreadyRunCheckBox");
    for (auto [box, shown] : {std::pair{AutoCloseCheckBox, info.HasAutoClose}, std::pair{StayOnTopCheckBox, info.HasStayOnTop},
                              std::pair{CheckAlreadyRunCheckBox, info.HasCheckAlreadyRun}}) {
        if (shown)
            form->addRow(box);
        else
            box->hide();
    }
    RadioModeComboBox = named(new QComboBox, "RadioModeComboBox");
    RadioModeComboBox->addItems(RadioModes());
    form->addRow(QStringLiteral("Set Radio mode"), RadioModeComboBox);
    CustomCATCommandEdit = named(new QLineEdit, "CustomCATCommandEdit");
    CustomCATCommandEdit->setToolTip(QStringLiteral("Custom Radio commands"));
    form->addRow(QString(), CustomCATCommandEdit);
    BeforeOpenCATEdit = named(new QLineEdit, "BeforeOpenCATEdit");
    AfterCloseCATEdit = named(new QLineEdit, "AfterCloseCATEdit");
    if (info.HasCATCommands) {
        form->addRow(QStringLiteral("CAT command before open program"), BeforeOpenCATEdit);
        form->addRow(QStringLiteral("CAT command after close program"), AfterCloseCATEdit);
    } else {
        BeforeOpenCATEdit->hide();
        AfterCloseCATEdit->hide();
    }
    UDPGroupBox = named(new QGroupBox(QStringLiteral("UDP settings")), "UDPGroupBox");
    // The layout belongs to the group box, so the rows placed in it disappear together when the
    // whole group is hidden on a page without UDP.
    auto* udp = new QFormLayout(UDPGroupBox);
    InterfaceComboBox = named(new QComboBox, "InterfaceComboBox");
    InterfaceComboBox->addItems({QStringLiteral("Any (0.0.0.0)"), QStringLiteral("Localhost (127.0.0.1)"), QStringLiteral("Ethernet")});
    udp->addRow(QStringLiteral("Interface"), InterfaceComboBox);
    PortSpinEdit = named(new QSpinBox, "PortSpinEdit");
    PortSpinEdit->setRange(1, 32767);
    // Rows without a port of their own carry 0, which the spin box would clamp to 1, so 2237 is
    // shown instead.
    PortSpinEdit->setValue(info.DefaultPort > 0 ? info.DefaultPort : 2237);
    udp->addRow(QStringLiteral("Port"), PortSpinEdit);
    MulticastCheckBox = named(new QCheckBox(QStringLiteral("Multicast")), "MulticastCheckBox");
    MulticastIPEdit = new TIPEdit(this, QStringLiteral("MulticastIPEdit"));
    MulticastIPEdit->SetText(QStringLiteral("224.0.0.1"));
    RebroadcastCheckBox = named(new QCheckBox(QStringLiteral("Rebroadcast UDP packets (received only)")), "RebroadcastCheckBox");
    RebroadcastIPEdit = new TIPEdit(this, QStringLiteral("RebroadcastIPEdit"));
    RebroadcastIPEdit->SetText(QStringLiteral("127.0.0.1"));
    RebroadcastPortSpinEdit = named(new QSpinBox, "RebroadcastPortSpinEdit");
    RebroadcastPortSpinEdit->setRange(1, 32767);
    RebroadcastPortSpinEdit->setValue(2238);
    if (info.HasMulticast)
        udp->addRow(MulticastCheckBox, MulticastIPEdit);
    else {
        // These were not added to the group's layout and are still direct children of the frame,
        // so hiding the group would not cover them.
        MulticastCheckBox->hide();
        MulticastIPEdit->hide();
    }
    if (info.HasRebroadcast) {
        udp->addRow(RebroadcastCheckBox);
        udp->addRow(RebroadcastIPEdit, RebroadcastPortSpinEdit);
    } else {
        RebroadcastCheckBox->hide();
        RebroadcastIPEdit->hide();
        RebroadcastPortSpinEdit->hide();
    }
    if (info.HasUDP)
        form->addRow(UDPGroupBox);
    else
        UDPGroupBox->hide();
    setLayout(form);
    // Connected only after both lists are filled: the first item added moves the index from -1 to
    // 0, which would otherwise call the handlers on a half-built frame.
    connect(RadioModeComboBox, &QComboBox::currentIndexChanged, this, [this] { RadioModeComboBoxChange(); });
    connect(ViewComboBox, &QComboBox::currentIndexChanged, this, [this] { ViewComboBoxChange(); });
    // No signal has reported the initial selection, so the custom command field gets its first
    // visibility by hand.
    RadioModeComboBoxChange();
    TranslateComponent(this, LanguageFilePath(), true);
}

// Returns an empty name for the first entry and for no selection at all. That empty name is what
// gets saved, and IsCurrentView takes it as the running view.
QString TExtProgSetupFrame::ChosenViewName() const
{
    return ViewComboBox->currentIndex() <= 0 ? QString() : ViewComboBox->currentText();
}

// With seven modes the field shows only at index 6. Hiding it keeps its text, and SaveData still
// writes that text.
void TExtProgSetupFrame::RadioModeComboBoxChange()
{
    CustomCATCommandEdit->setVisible(RadioModeComboBox->currentIndex() == RadioModes().size() - 1);
}

// The auto-start flag is kept per view, so choosing another view replaces the tick with that
// view's stored value. A tick changed for the previous view but not yet saved is lost. The ini
// used is the one from the latest RestoreData or SaveData.
void TExtProgSetupFrame::ViewComboBoxChange()
{
    AutoStartCheckBox->setChecked(ReadExtProgAutoStart(ChosenViewName(), QString::fromLatin1(FInfo.Section), FCurrentViewIni));
}

// Fills the controls from the settings and touches only the parts this page offers. The view ini
// is remembered first because ViewComboBoxChange needs it later; it may be null but must otherwise
// outlive its use by this frame.
void TExtProgSetupFrame::RestoreData(const TZrIniFile& mainIni, const QString& section, TZrIniFile* currentViewIni)
{
    FCurrentViewIni = currentViewIni;
    // The link's own reader gives the keys and their defaults.
    const TExtProgSettings s = ReadExtProgSettings(&mainIni, section);
    if (FInfo.HasLocation) {
        // An empty stored path brings back the page's default program, so clearing the field and
        // saving does not leave it empty at the next load.
        LocationEdit->setText(s.ExePath.isEmpty() ? QString::fromLatin1(FInfo.DefaultFile) : s.ExePath);
        ParamEdit->setText(s.ExeParam);
    }
    ModeFromCheckBox->setChecked(s.UseMode);
    if (FInfo.HasFreqFrom)
        FreqFromCheckBox->setChecked(s.UseFreq);
    // findText gives -1 for a view that no longer exists. It then falls back to index 0, and the
    // next save stores an empty view name.
    const int view = s.ViewName.isEmpty() ? 0 : ViewComboBox->findText(s.ViewName);
    {
        // Blocked so that the handler does not read the flag as well. The explicit read below is
        // needed anyway, since no signal comes when the index stays the same.
        const QSignalBlocker block(ViewComboBox);
        ViewComboBox->setCurrentIndex(view > 0 ? view : 0);
    }
    AutoStartCheckBox->setChecked(ReadExtProgAutoStart(ChosenViewName(), section, currentViewIni));
    if (FInfo.HasAutoClose)
        AutoCloseCheckBox->setChecked(s.AutoClose);
    if (FInfo.HasStayOnTop)
        StayOnTopCheckBox->setChecked(s.StayOnTop);
    if (FInfo.HasCheckAlreadyRun)
        CheckAlreadyRunCheckBox->setChecked(s.CheckAlreadyRun);
    // An unknown or empty mode gives -1, which leaves the box without a selection rather than
    // picking a wrong mode.
    RadioModeComboBox->setCurrentIndex(RadioModes().indexOf(s.RadioMode));
    RadioModeComboBoxChange();
    CustomCATCommandEdit->setText(s.CustomCATCommand);
    if (FInfo.HasCATCommands) {
        BeforeOpenCATEdit->setText(s.BeforeOpenCATCommand);
        AfterCloseCATEdit->setText(s.AfterCloseCATCommand);
    }
    if (!FInfo.HasUDP)
        return;
    // The address is looked up again at each load, as it can change between two showings. Only the
    // index is saved, so this text can change freely.
    InterfaceComboBox->setItemText(2, QStringLiteral("Ethernet (") + GetLocalIPAddress() + QStringLiteral(")"));
    // A stored value outside 0 to 2 falls back to 1, Localhost.
    InterfaceComboBox->setCurrentIndex(s.Interface >= 0 && s.Interface <= 2 ? s.Interface : 1);
    // A missing port is the page's own default (DM780 differs from the reader's).
    const bool portStored = !mainIni.ReadString(section, QStringLiteral("Port"), QString()).isEmpty();
    // The raw text is tested because s.Port alone cannot tell a stored number from a default the
    // reader filled in.
    PortSpinEdit->setValue(portStored ? s.Port : FInfo.DefaultPort);
    if (FInfo.HasMulticast) {
        MulticastCheckBox->setChecked(s.MulticastUDP);
        MulticastIPEdit->SetText(s.MulticastUDPIP);
    }
    if (FInfo.HasRebroadcast) {
        RebroadcastCheckBox->setChecked(s.RebroadcastUDP);
        RebroadcastIPEdit->SetText(s.RebroadcastUDPIP);
        RebroadcastPortSpinEdit->setValue(s.RebroadcastUDPPort);
    }
}

// The counterpart of RestoreData, under the same page flags: keys of controls the page does not
// offer are left as they are in the ini. It changes the ini objects and leaves saving them to the
// caller.
void TExtProgSetupFrame::SaveData(TZrIniFile& mainIni, const QString& section, TZrIniFile* currentViewIni)
{
    FCurrentViewIni = currentViewIni;
    if (FInfo.HasLocation) {
        mainIni.WriteString(section, QStringLiteral("ExePath"), LocationEdit->text());
        mainIni.WriteString(section, QStringLiteral("ExeParam"), ParamEdit->text());
    }
    mainIni.WriteBool(section, QStringLiteral("UseMode"), ModeFromCheckBox->isChecked());
    if (FInfo.HasFreqFrom)
        mainIni.WriteBool(section, QStringLiteral("UseFreq"), FreqFromCheckBox->isChecked());
    mainIni.WriteString(section, QStringLiteral("ViewName"), ChosenViewName());
    // Goes to the chosen view's ini, not the main one. Flags of views chosen earlier stay as they
    // were, so moving a program to another view does not clear its auto start in the old one.
    WriteExtProgAutoStart(ChosenViewName(), section, AutoStartCheckBox->isChecked(), currentViewIni);
    if (FInfo.HasAutoClose)
        mainIni.WriteBool(section, QStringLiteral("AutoClose"), AutoCloseCheckBox->isChecked());
    if (FInfo.HasStayOnTop)
        mainIni.WriteBool(section, QStringLiteral("StayOnTop"), StayOnTopCheckBox->isChecked());
    if (FInfo.HasCheckAlreadyRun)
        mainIni.WriteBool(section, QStringLiteral("CheckAlreadyRun"), CheckAlreadyRunCheckBox->isChecked());
    // No selection is written as an empty string, which RestoreData again shows as no selection.
    mainIni.WriteString(section, QStringLiteral("RadioMode"),
                        RadioModeComboBox->currentIndex() >= 0 ? RadioModeComboBox->currentText() : QString());
    mainIni.WriteString(section, QStringLiteral("CustomCATCommand"), CustomCATCommandEdit->text());
    if (FInfo.HasCATCommands) {
        mainIni.WriteString(section, QStringLiteral("BeforeOpenCATCommand"), BeforeOpenCATEdit->text());
        mainIni.WriteString(section, QStringLiteral("AfterCloseCATCommand"), AfterCloseCATEdit->text());
    }
    if (!FInfo.HasUDP)
        return;
    mainIni.WriteInteger(section, QStringLiteral("Interface"), InterfaceComboBox->currentIndex());
    mainIni.WriteInteger(section, QStringLiteral("Port"), PortSpinEdit->value());
    if (FInfo.HasMulticast) {
        mainIni.WriteBool(section, QStringLiteral("MulticastUDP"), MulticastCheckBox->isChecked());
        mainIni.WriteString(section, QStringLiteral("MulticastUDPIP"), MulticastIPEdit->Text());
    }
    if (FInfo.HasRebroadcast) {
        mainIni.WriteBool(section, QStringLiteral("RebroadcastUDP"), RebroadcastCheckBox->isChecked());
        mainIni.WriteString(section, QStringLiteral("RebroadcastUDPIP"), RebroadcastIPEdit->Text());
        mainIni.WriteInteger(section, QStringLiteral("RebroadcastUDPPort"), RebroadcastPortSpinEdit->value());
    }
}

// ---- dialog ----

TExtProgSetupForm::TExtProgSetupForm(TZrIniFile& mainIni, TZrIniFile* viewIni, QWidget* parent)
    : QDialog(parent), FMainIni(mainIni), FViewIni(viewIni), FPages(new QTabWidget), FUseRadio(new QComboBox)
{
    setObjectName(QStringLiteral("ExtProgSetupForm"));
    setWindowTitle(QStringLiteral("Setup for external programs"));
    for (const TExtProgPageInfo& info : ExtProgPages()) {
        // Created without a parent; addTab hands it to the tab widget, which deletes it. FFrames
        // only holds pointers, in the table's order.
        auto* frame = new TExtProgSetupFrame(info);
        FFrames.push_back(frame);
        FPages->addTab(frame, QString::fromLatin1(info.Caption));
    }
    FUseRadio->setObjectName(QStringLiteral("UseRadioComboBox"));
    FUseRadio->addItems({QStringLiteral("Both"), QStringLiteral("Radio1"), QStringLiteral("Radio2")});
    auto* bottom = new QHBoxLayout;
    auto* radioForm = new QFormLayout;
    radioForm->addRow(QStringLiteral("Use Radio for external programs"), FUseRadio);
    bottom->addLayout(radioForm);
    bottom->addStretch();
    // The buttons get their parent when the bottom row joins the dialog's layout further down.
    const auto button = [bottom](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(name));
        bottom->addWidget(b);
        return b;
    };
    connect(button("SaveButton", "Save"), &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(button("OKButton", "OK"), &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(button("CancelButton", "Cancel"), &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addLayout(bottom);
    // Comes after the object name is set and the controls are in place; the destructor makes the
    // matching call.
    SaveRestoreForm(this, FViewIni, srfCreate);
}

// The child widgets still exist here, because Qt deletes them only after this body has run. A view
// ini given to the constructor must still be alive at this point.
TExtProgSetupForm::~TExtProgSetupForm()
{
    SaveRestoreForm(this, FViewIni, srfDestroy);
}

// Finds a page by its settings section, not by its tab caption: "WSJT" finds the page captioned
// "WSJT-X". Returns null for an unknown section; the match is case-sensitive.
TExtProgSetupFrame* TExtProgSetupForm::Frame(const QString& section) const
{
    for (size_t i = 0; i < FFrames.size(); ++i)
        if (section == QLatin1String(ExtProgPages()[i].Section))
            return FFrames[i];
    return nullptr;
}

// Reloads the controls on each show, so edits abandoned with Cancel do not come back when the same
// dialog is opened again.
void TExtProgSetupForm::showEvent(QShowEvent* event)
{
    for (size_t i = 0; i < FFrames.size(); ++i)
        FFrames[i]->RestoreData(FMainIni, QString::fromLatin1(ExtProgPages()[i].Section), FViewIni);
    const int useRadio = FMainIni.ReadInteger(QStringLiteral("ExternalPrograms"), QStringLiteral("UseRadio"), 0);
    FUseRadio->setCurrentIndex(useRadio >= 0 && useRadio <= 2 ? useRadio : 0);
    QDialog::showEvent(event);
}

// Stores the pages without closing the dialog. The order is controls into the ini objects, then
// the callback, then the files.
void TExtProgSetupForm::SaveButtonClick()
{
    for (size_t i = 0; i < FFrames.size(); ++i)
        FFrames[i]->SaveData(FMainIni, QString::fromLatin1(ExtProgPages()[i].Section), FViewIni);
    FMainIni.WriteInteger(QStringLiteral("ExternalPrograms"), QStringLiteral("UseRadio"), FUseRadio->currentIndex());
    // The callback is optional. It runs when the ini objects already hold the new values but
    // before they are saved, so a change it makes to them is saved too.
    if (OnRadiosRecheck)
        OnRadiosRecheck();
    if (FViewIni)
        FViewIni->SaveIfChanged();
    FMainIni.SaveIfChanged();
}

void TExtProgSetupForm::OKButtonClick()
{
    SaveButtonClick();
    accept();
}
