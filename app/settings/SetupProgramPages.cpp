// This program's own pages of the settings dialog. Most keys are bindings
// (widget, section, key, default, store step) read at show and written in
// the OK pass; the rules that are more than a binding are written out.
#include "Utils/net/GMailSMTP.h"  // DefaultSMTPHost
#include "SetupForm.h"
#include "SetupGrids.h"
#include "SetupRules.h"
#include "SelectFolder.h"
#include "SecretKeyring.h"
#include "SetupStatusPage.h"

#include "app/window/MainCommands.h"
#include "app/window/Skins.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/core/Utils_Process.h"
#include "qso/call/CallSignKey.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/logtools/SMTPForm.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// Ties one widget to one settings key: Load fills the widget from the key and Store writes it back
// at Step. The widget pointer does not own anything; the form layout puts the widget into the tab
// sheet, which deletes it.
struct TSetupBinding {
    QWidget* Widget;
    QString Section, Key;
    QVariant Default;
    TSetupStoreStep Step;
    // Says which settings file holds the key. The bindings made in this file leave it at the main
    // file; a sixth initialiser of &TSetupContext::ViewIni would move both the reading and the
    // writing to the current view's file.
    TZrIniFile& (TSetupContext::*File)() = &TSetupContext::MainIni;
};

// Base of the pages whose keys map straight onto widgets. A derived Create fills FBindings through
// check, text and spin; a derived Load or Store calls the one here first and then handles the keys
// that need more than a plain copy.
class TBindingPage : public TSetupPage {
public:
    void Load(TSetupContext& context) override
    {
        // The widget's class decides how the key is read, and a widget of a class not listed here
        // is passed over silently. A spin box clamps what it is given: with a range of 1 to 120 a
        // stored 500 shows as 120, and the next OK writes 120 back.
        for (const TSetupBinding& b : FBindings) {
            TZrIniFile& ini = (context.*b.File)();
            if (auto* box = qobject_cast<QCheckBox*>(b.Widget))
                box->setChecked(ini.ReadBool(b.Section, b.Key, b.Default.toBool()));
            else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget))
                spin->setValue(ini.ReadInteger(b.Section, b.Key, b.Default.toInt()));
            else if (auto* edit = qobject_cast<QLineEdit*>(b.Widget))
                edit->setText(ini.ReadString(b.Section, b.Key, b.Default.toString()));
            else if (auto* combo = qobject_cast<QComboBox*>(b.Widget))
                combo->setCurrentText(ini.ReadString(b.Section, b.Key, b.Default.toString()));
        }
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        for (const TSetupBinding& b : FBindings) {
            // The dialog calls Store once for each step of the pass, so this test is what makes a
            // key be written once and at its own place in the order.
            if (b.Step != step)
                continue;
            // The branches must stay the mirror of those in Load. A widget class handled in only
            // one of the two would be shown but not saved, or saved without having been read.
            TZrIniFile& ini = (context.*b.File)();
            if (auto* box = qobject_cast<QCheckBox*>(b.Widget))
                ini.WriteBool(b.Section, b.Key, box->isChecked());
            else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget))
                ini.WriteInteger(b.Section, b.Key, spin->value());
            else if (auto* edit = qobject_cast<QLineEdit*>(b.Widget))
                ini.WriteString(b.Section, b.Key, edit->text());
            else if (auto* combo = qobject_cast<QComboBox*>(b.Widget))
                ini.WriteString(b.Section, b.Key, combo->currentText());
        }
    }

protected:
    template <typename W>
    W* add(QFormLayout* form, const QString& name, const QString& label, W* widget)
    {
        // Only names the widget and lays it out; no binding is made. A widget added this way
        // directly needs its own lines in the page's Load and Store, as the password and separator
        // edits have. The object name matters beyond looks, since other code finds widgets by it,
        // as the backup page does with "CallEdit".
        widget->setObjectName(name);
        form->addRow(label, widget);
        return widget;
    }
    QCheckBox* check(QFormLayout* form, const QString& name, const QString& caption, const QString& section,
                     const QString& key, bool def, TSetupStoreStep step)
    {
        // The caption belongs to the check box itself, so the row is added without a label, unlike
        // the rows that add makes.
        auto* box = new QCheckBox(caption);
        box->setObjectName(name);
        form->addRow(box);
        FBindings.push_back({box, section, key, def, step});
        return box;
    }
    QLineEdit* text(QFormLayout* form, const QString& name, const QString& label, const QString& section,
                    const QString& key, const QString& def, TSetupStoreStep step, int maxLength = 0)
    {
        auto* edit = add(form, name, label, new QLineEdit);
        // A length of 0 leaves Qt's own limit in place. The limit is set before Load runs, so it
        // also cuts a longer stored text on reading, and OK then writes the shortened text.
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        FBindings.push_back({edit, section, key, def, step});
        return edit;
    }
    QSpinBox* spin(QFormLayout* form, const QString& name, const QString& label, const QString& section,
                   const QString& key, int def, int low, int high, TSetupStoreStep step)
    {
        auto* s = add(form, name, label, new QSpinBox);
        // The range has to be set before Load fills the box: a new QSpinBox allows only 0 to 99,
        // and a stored 120 would be cut to 99.
        s->setRange(low, high);
        FBindings.push_back({s, section, key, def, step});
        return s;
    }
    // Kept in the order in which Create made the widgets, which is also the order of reading and
    // writing within a step. If two bindings named the same key, the later one would win in the
    // file.
    std::vector<TSetupBinding> FBindings;
};

const QString kMainSetup = QStringLiteral("MainSetup");
const QString MMVariNotHereMessage =
    QStringLiteral("The MMVARI engine does not exist on this system: there is nothing to register.");

const TSetupFormParams& formParams(TSetupContext& context)
{
    // The cast is unchecked, so a page using this must run inside a context whose Dialog() really
    // is a TSetupForm. The result is a reference into that form; pages that keep its address may
    // use it only while the form lives.
    return static_cast<TSetupForm*>(context.Dialog())->Params();
}
using S = TSetupStoreStep;

// --- General ---------------------------------------------------------------
const QString DefaultLocatorCheckURL = QStringLiteral("https://www.qrz.com/gridmapper?grid=<WWLoc>");

// Station data, home position and time offset. The texts are plain bindings, while the six
// coordinate edits and the locator describe the same position and recompute each other through
// guarded. Only the coordinates and the chosen locator length are stored; the locator itself is
// worked out again at each Load.
class TGeneralPage : public TBindingPage {
public:
    // Indexed by the row of the length box. The LocatorLen key holds that row and not the length,
    // so a stored 2 means 10 characters.
    static constexpr int kLocatorLengths[3] = {6, 8, 10};
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        auto* form = new QFormLayout(sheet);
        CallEdit = text(form, "CallEdit", "Callsign", kMainSetup, "Call", {}, S::StationData, 20);
        Country = add(form, "CountryComboBox", "Country", new QComboBox);
        Country->setEditable(true);
        // Bound by hand because the helpers make no combo boxes. The box is editable, so a stored
        // prefix that is not in the list is still shown, and the key receives the text and not a
        // row number.
        FBindings.push_back({Country, kMainSetup, "Country", QString(), S::StationData});
        text(form, "NameEdit", "Name", kMainSetup, "Name", {}, S::StationData, 20);
        text(form, "QTHEdit", "QTH", kMainSetup, "QTH", {}, S::StationData);
        text(form, "StateEdit", "State", kMainSetup, "State", {}, S::StationData);
        text(form, "CountyEdit", "County", kMainSetup, "County", {}, S::StationData);
        text(form, "IOTAEdit", "IOTA", kMainSetup, "IOTA", {}, S::StationData);
        text(form, "WFFEdit", "WFF", kMainSetup, "WFF", {}, S::StationData);
        text(form, "TrcvrEdit", "Tranceiver", kMainSetup, "Trcvr", {}, S::StationData);
        text(form, "AntennaEdit", "Antenna", kMainSetup, "Antenna", {}, S::StationData);
        text(form, "PowerEdit", "Power", kMainSetup, "Power", {}, S::StationData);
        const char* coords[6][2] = {{"LatGrEdit", "LatitudeGr"},   {"LatMinEdit", "LatitudeMin"},
                                    {"LatSecEdit", "LatitudeSec"}, {"LonGrEdit", "LongitudeGr"},
                                    {"LonMinEdit", "LongitudeMin"}, {"LonSecEdit", "LongitudeSec"}};
        // Degrees get one place more than their digits, for a sign: "-45" fits the three places of
        // a latitude and "-120" the four of a longitude.
        const int maxLength[6] = {3, 2, 2, 4, 2, 2};
        // Entries 0 to 2 are the latitude and 3 to 5 the longitude, each as degrees, minutes,
        // seconds. The handlers, Load and Store all rely on this order. The edits get no binding
        // because Store has to turn an empty one into "0" first.
        for (int i = 0; i < 6; ++i) {
            Coordinates[i] = add(form, coords[i][0], i == 0 ? "Latitude, N." : i == 3 ? "Longitude, E." : "",
                                 new QLineEdit);
            Coordinates[i]->setMaxLength(maxLength[i]);
        }
        WrongLabel = new QLabel("Wrong!");
        WrongLabel->setObjectName("WrongLabel");
        WrongLabel->hide();
        form->addRow(WrongLabel);
        LOCEdit = add(form, "LOCEdit", "WW locator", new QLineEdit);
        WrongLocatorLabel = new QLabel("Wrong locator!");
        WrongLocatorLabel->setObjectName("WrongLocatorLabel");
        WrongLocatorLabel->hide();
        form->addRow(WrongLocatorLabel);
        LocLen = add(form, "LocLenCombobox", "", new QComboBox);
        LocLen->addItems({"6", "8", "10"});
        auto* checkButton = add(form, "CheckButton", "", new QPushButton("Check"));
        checkButton->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda keeps a reference to the context and a pointer to the page, so both must last
        // as long as the button can be clicked. Naming the button as receiver ends the connection
        // together with the button.
        QObject::connect(checkButton, &QPushButton::clicked, checkButton, [this, &context] { CheckButtonClick(context); });
        QObject::connect(checkButton, &QWidget::customContextMenuRequested, checkButton,
                         [this, &context] { CheckButtonRightClick(context); });
        UTCEdit = add(form, "UTCEdit", "Different from UTC", new QLineEdit);
        // Typed on any keyboard layout, the keys give Latin call signs and locators.
        InstallCallSignKeyFilter(CallEdit, "TSetupForm", cskCall);
        // The locator edit has its own filter kind, so its keys can follow other rules than those
        // of the call sign above.
        InstallCallSignKeyFilter(LOCEdit, "TSetupForm", cskLocator);
        TBindingPage::check(form, "UseTimeZoneCheckBox", "Use system time zone information", "TimeSetup",
                            "UseTimeZone", true, S::TimeZone);
        SystemTimeZone = add(form, "SystemTimeZoneLabel", "System time zone:", new QLabel);
    }
    void Load(TSetupContext& context) override
    {
        // Holds the coordinate and locator handlers off while the fields are filled one by one;
        // otherwise a half-read position could be converted and written over the other fields.
        FCoordinateSync = false;
        QStringList prefixes;
        FillMainPrefixList(prefixes, false);
        Country->clear();
        Country->addItems(prefixes);
        // The prefix list has to be in the box before this call. Filling an empty combo selects
        // its first row, and the binding then replaces that row's text with the stored country or
        // with nothing.
        TBindingPage::Load(context);
        // An empty country means that none was stored, so it is taken from the call sign, which
        // the line above has already loaded.
        if (Country->currentText().isEmpty())
            ShowCallCountry();
        const char* keys[6] = {"LatitudeGr", "LatitudeMin", "LatitudeSec", "LongitudeGr", "LongitudeMin", "LongitudeSec"};
        for (int i = 0; i < 6; ++i)
            Coordinates[i]->setText(context.MainIni().ReadString(kMainSetup, keys[i], "0"));
        const int len = context.MainIni().ReadInteger(kMainSetup, "LocatorLen", 0);
        // A row outside 0 to 2 in the file falls back to row 0, the six-character locator.
        LocLen->setCurrentIndex(len >= 0 && len <= 2 ? len : 0);
        UTCEdit->setText(FloatToStrWithSeparator(context.MainIni().ReadFloat("TimeSetup", "UTC", 0),
                                                 ProgramDecimalSeparator()));
        SystemTimeZone->setText(SystemTimeZoneText(QDateTime::currentDateTime()));
        // The flag must be up again before the call below, because guarded does nothing while it
        // is down. That call then fills the locator from the coordinates just read, as no key
        // stores the locator.
        FCoordinateSync = true;
        LocLenComboboxChange();
    }
    // Connected only after Load, so reading the stored call does not replace a stored country that
    // differs from the one the call would give.
    void AttachImmediate(TSetupContext&) override
    {
        for (QLineEdit* e : Coordinates)
            QObject::connect(e, &QLineEdit::textChanged, e, [this] { guarded([this] { LatGrEditChange(); }); });
        QObject::connect(LOCEdit, &QLineEdit::textChanged, LOCEdit, [this] { guarded([this] { LOCEditChange(); }); });
        // Not wrapped in guarded, unlike the edits: LocLenComboboxChange calls guarded itself, and
        // an outer one would have lowered the flag, so the inner work would be skipped.
        QObject::connect(LocLen, &QComboBox::currentIndexChanged, LocLen, [this] { LocLenComboboxChange(); });
        QObject::connect(CallEdit, &QLineEdit::textChanged, CallEdit, [this] { ShowCallCountry(); });
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TBindingPage::Store(step, context);
        TZrIniFile& ini = context.MainIni();
        if (step == S::TimeZone) {
            double hours = 0;
            // A text that cannot be read is reported and 0 is written, so the pass goes on with a
            // number in the key. This step comes before Separators in the pass, so the text is
            // read before a changed decimal separator is stored.
            if (!ParseUTCOffset(UTCEdit->text(), hours)) {
                MSG("Wrong different from UTC value!", "Error!", MB_OK | MB_ICONERROR);
                hours = 0;
            }
            ini.WriteFloat("TimeSetup", "UTC", hours);
        } else if (step == S::Coordinates) {
            const char* keys[6] = {"LatitudeGr", "LatitudeMin", "LatitudeSec", "LongitudeGr", "LongitudeMin", "LongitudeSec"};
            // Putting "0" into an empty edit fires textChanged. With the flag down this does not
            // start a conversion in the middle of the loop.
            FCoordinateSync = false;
            for (int i = 0; i < 6; ++i) {
                if (Coordinates[i]->text().isEmpty())
                    Coordinates[i]->setText("0");
                ini.WriteString(kMainSetup, keys[i], Coordinates[i]->text());
            }
            FCoordinateSync = true;
            // Writes the row of the box, the same number Load expects: row 1 stands for 8
            // characters.
            ini.WriteInteger(kMainSetup, "LocatorLen", LocLen->currentIndex());
        }
    }

    // The coordinate and locator edits update each other; while one handler
    // works the other is held off, and an error ends the handler quietly.
    template <typename F>
    void guarded(F&& work)
    {
        // FCoordinateSync is true when no handler is at work. A setText made inside one handler
        // fires the other edit's signal at once, finds the flag down here and returns, which stops
        // the two from calling each other without end.
        if (!FCoordinateSync)
            return;
        FCoordinateSync = false;
        try {
            work();
        } catch (const std::exception&) {
        }
        // Reached after a caught exception too. Without the catch above, a failed conversion would
        // leave the flag down and the fields would stop following each other until the next Load
        // or coordinate store.
        FCoordinateSync = true;
    }
    int locatorLength() const
    {
        const int i = LocLen->currentIndex();
        // With no row selected the index is -1, and the shortest length is used instead of reading
        // outside the array.
        return kLocatorLengths[i >= 0 && i <= 2 ? i : 0];
    }
    void LatGrEditChange()
    {
        TDegMinSec lat, lon;
        // Both halves must be readable before anything changes. If one is not, only the "Wrong!"
        // label appears and the locator keeps its last text. The last argument is false for
        // latitude and true for longitude.
        if (StrToCoordinate(Coordinates[0]->text(), Coordinates[1]->text(), Coordinates[2]->text(), lat, false) &&
            StrToCoordinate(Coordinates[3]->text(), Coordinates[4]->text(), Coordinates[5]->text(), lon, true)) {
            WrongLabel->hide();
            WrongLocatorLabel->hide();
            QString locator;
            CoordinatesToLocator(locatorLength(), locator, CoordinateToDegrees(lat), CoordinateToDegrees(lon));
            // Fires LOCEditChange, which guarded turns away. For 48 degrees 8 minutes north and 11
            // degrees 34 minutes east the text begins with JN58, and the number of characters
            // follows the length box.
            LOCEdit->setText(locator);
        } else {
            WrongLabel->show();
        }
    }
    void LOCEditChange()
    {
        double lat = 0, lon = 0;
        // A locator that cannot be converted, as happens while one is being typed, shows its label
        // and leaves the six coordinate edits as they were.
        if (!LocatorToCoordinates(LOCEdit->text(), lat, lon, true)) {
            WrongLocatorLabel->show();
            return;
        }
        TDegMinSec value[2];
        DegreesToCoordinate(lat, value[0]);
        DegreesToCoordinate(lon, value[1]);
        // Round 0 fills edits 0 to 2 with the latitude and round 1 fills edits 3 to 5 with the
        // longitude; k == 1 is also the longitude flag of CoordinateToStr. The six setText calls
        // do not recompute the locator, since this handler runs inside guarded.
        for (int k = 0; k < 2; ++k) {
            QString d, m, s;
            CoordinateToStr(value[k], k == 1, d, m, s);
            Coordinates[3 * k]->setText(d);
            Coordinates[3 * k + 1]->setText(m);
            Coordinates[3 * k + 2]->setText(s);
        }
        WrongLabel->hide();
        WrongLocatorLabel->hide();
    }
    void LocLenComboboxChange()
    {
        LOCEdit->setMaxLength(locatorLength());
        guarded([this] { LatGrEditChange(); });
    }
    void ShowCallCountry()
    {
        // The call is trimmed and put in capitals for the lookup only; the edit keeps what was
        // typed. The lookup is made for today's date. Once the handlers are attached this runs at
        // every change of the call, so it replaces a country chosen by hand before.
        TCountryData data;
        GetCountryDataForCall(CallEdit->text().trimmed().toUpper(), TodayDayNumber(), data);
        Country->setCurrentText(data.MainPref);
    }
    static QString locatorCheckURL(TSetupContext& context)
    {
        return context.MainIni().ReadString(kMainSetup, "LocatorCheck", DefaultLocatorCheckURL);
    }
    void CheckButtonClick(TSetupContext& context)
    {
        QString url = locatorCheckURL(context);
        // Every <WWLoc> mark in the address is replaced by the locator as it stands in the edit,
        // saved or not: with JN58 an ending "grid=<WWLoc>" becomes "grid=JN58". An address without
        // the mark is opened unchanged.
        url.replace("<WWLoc>", LOCEdit->text());
        OpenSetupURL(url);
    }
    void CheckButtonRightClick(TSetupContext& context)
    {
        QString url;
        // The address is written as soon as the input box is accepted, so closing the settings
        // dialog with Cancel does not take it back.
        if (InputStringValue("URL to check locator", "Enter URL", locatorCheckURL(context), url) == QDialog::Accepted)
            context.MainIni().WriteString(kMainSetup, "LocatorCheck", url);
    }

    QLineEdit* CallEdit = nullptr;
    QComboBox* Country = nullptr;
    QLineEdit* UTCEdit = nullptr;
    QLabel* SystemTimeZone = nullptr;
    QLineEdit* Coordinates[6] = {};
    QLineEdit* LOCEdit = nullptr;
    QLabel *WrongLabel = nullptr, *WrongLocatorLabel = nullptr;
    QComboBox* LocLen = nullptr;
    // True while the handlers may run. It starts as false, so nothing is converted before Load has
    // filled the fields.
    bool FCoordinateSync = false;
};

// --- Default ---------------------------------------------------------------
class TDefaultPage : public TBindingPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        // Taken here because Load and Store use it without a test; Create therefore has to be the
        // first call on the page.
        FParams = &formParams(context);
        auto* form = new QFormLayout(sheet);
        // Made with add and not with check, because Store must know whether the box changed: only
        // then is the key written and a reload asked for. The mouse hook box below follows the
        // same pattern.
        SelfView = add(form, "UseSelfIniViewCheckBox", "", new QCheckBox("Use for each log separate view"));
        check(form, "AutoSaveViewTemplateCheckBox", "Auto save view template", kMainSetup, "AutoSaveViewTemplate",
              false, S::ViewOptions);
        Release = check(form, "CheckNewVersionCheckBox", "Check for new Releases", kMainSetup, "CheckNewVersion",
                        true, S::ViewOptions);
        Prerelease = add(form, "CheckNewPrereleaseVersionCheckBox", "", new QCheckBox("Check for new Prereleases"));
        check(form, "ShowErrorWindowCheckBox", "Show error window", kMainSetup, "ShowErrorWindow", false,
              S::ViewOptions);
        check(form, "ShowErrorInternetCheckBox", "Show error Internet connection", kMainSetup, "ShowErrorInternet",
              false, S::ViewOptions);
        Decimal = add(form, "DecimalSeparatorEdit", "Decimal separator (Need recalc stat Ctrl+Q)", new QLineEdit);
        Thousand = add(form, "ThousandSeparatorEdit", "Thousand separator (Need recalc stat Ctrl+Q)", new QLineEdit);
        MouseHook = add(form, "UseMouseWheelHookCheckBox", "", new QCheckBox("Use mouse wheel hook"));
        MouseHook->setToolTip("No effect on this system: the wheel always goes to the window under the pointer.");
        Sleep = add(form, "TurnOffSleepModeCheckBox", "", new QCheckBox("Disable computer sleep mode"));
        check(form, "StickyWindowsCheckBox", "Sticky Windows (Need reload program)", kMainSetup, "StickyWindows",
              false, S::StickyWindows);
        Priority = add(form, "PriorityComboBox", "Log priority", new QComboBox);
        // The row number is the value that goes to ApplyPriorityClass and into SetPriorityClass,
        // so the order of this list is part of the stored format: 0 is "realtime", 3 "normal" and
        // 5 "idle".
        Priority->addItems({"realtime", "high", "above normal", "normal", "below normal", "idle"});
        ExecLevel = add(form, "ExecutionLevelRadioGroup", "Execution Level", new QComboBox);
        ExecLevel->addItems({"asInvoker", "requireAdministrator", "highestAvailable"});
        ExecLevel->setEnabled(false);  // never elevated here
        auto* reg = add(form, "RegFileTypeButton", "", new QPushButton("Register file type .kvr2"));
        QObject::connect(reg, &QPushButton::clicked, reg, [] {
            // The exception has to end here, since Qt does not support exceptions that leave a
            // slot.
            try {
                RegisterFileType("kvr2", ProgramFilePath());
            } catch (const EZrException&) {
                MSG("Can not register file type!", "Error!", MB_OK | MB_ICONERROR);
            }
        });
        // A desktop entry with the program's icon in the applications menu
        // folder or on the desktop.
        const std::pair<const char*, std::pair<const char*, bool (*)()>> icons[] = {
            {"CreateIconStartButton", {"Create icon in START menu", &CreateProgramsMenuShortcut}},
            {"CreateIconDescktopButton", {"Create icon on desktop", &CreateDesktopShortcut}}};
        for (const auto& [name, what] : icons) {
            auto* button = add(form, name, "", new QPushButton(what.first));
            // Copies the function pointer into the lambda. The table of icons is a local of Create
            // and is gone by the time the button is clicked.
            QObject::connect(button, &QPushButton::clicked, button, [create = what.second] {
                if (!create())
                    MSG("Can not create icon!", "Error!", MB_OK | MB_ICONERROR);
            });
        }
        check(form, "SynchCheckBox", "Synchronize time", "Time", "Synch", false, S::TimeSync);
        text(form, "URLServerComboBox", "Time server", "Time", "URLServer", {}, S::TimeSync);
        spin(form, "IntervalSpinEdit", "every (min.)", "Time", "Interval", 15, 1, 120, S::TimeSync);
    }
    void Load(TSetupContext& context) override
    {
        TBindingPage::Load(context);
        TZrIniFile& ini = context.MainIni();
        FSelfViewStored = ini.ReadBool(kMainSetup, "UseSelfIniView", false);
        SelfView->setChecked(FSelfViewStored);
        // Needs the release box, which the base Load above has already filled. Even if the file
        // says yes to prereleases, the box stays clear when release checks are off.
        Prerelease->setChecked(Release->isChecked() && ini.ReadBool(kMainSetup, "CheckNewPrereleaseVersion", false));
        Decimal->setText(ini.ReadString(kMainSetup, "DecimalSeparator", QString(ProgramDecimalSeparator())));
        // Read through a helper of its own, the partner of StoreThousandSeparator in Store, so the
        // two have to agree on how the key is written.
        Thousand->setText(ReadThousandSeparator(ini, ProgramThousandSeparator()));
        FMouseHookStored = ini.ReadBool(kMainSetup, "UseMouseWheelHook", true);
        MouseHook->setChecked(FMouseHookStored);
        Sleep->setChecked(ini.ReadBool(kMainSetup, "TurnOffSleepMode", false));
        // Shows what CurrentPriorityClass reports and not the stored key. Without that hook the
        // box stands at row 3, "normal".
        Priority->setCurrentIndex(FParams->CurrentPriorityClass ? FParams->CurrentPriorityClass() : 3);
        ExecLevel->setCurrentIndex(0);
    }
    void AttachImmediate(TSetupContext&) override
    {
        // Together the two handlers rule out prerelease checks without release checks. Ticking
        // Prerelease ticks Release, whose handler ignores "on"; clearing Release clears
        // Prerelease, whose handler ignores "off". So neither change comes back to where it
        // started.
        QObject::connect(Prerelease, &QCheckBox::toggled, Prerelease, [this](bool on) {
            if (on)
                Release->setChecked(true);
        });
        QObject::connect(Release, &QCheckBox::toggled, Release, [this](bool on) {
            if (!on)
                Prerelease->setChecked(false);
        });
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TBindingPage::Store(step, context);
        TZrIniFile& ini = context.MainIni();
        switch (step) {
        case S::ViewOptions:
            // Compared with the value read at show, so an untouched box neither writes the key nor
            // asks for a reload of the view.
            if (SelfView->isChecked() != FSelfViewStored) {
                ini.WriteBool(kMainSetup, "UseSelfIniView", SelfView->isChecked());
                context.AddChangeFlags(scReloadView);
            }
            ini.WriteBool(kMainSetup, "CheckNewPrereleaseVersion", Prerelease->isChecked());
            break;
        case S::Separators:
            // A refused decimal separator is only reported; the thousand separator is stored all
            // the same.
            if (!StoreDecimalSeparator(ini, Decimal->text()))
                MSG("Wrong decimal separator!", "Error!", MB_OK | MB_ICONERROR);
            StoreThousandSeparator(ini, Thousand->text());
            break;
        case S::MouseHook:
            // The reload request goes out only when the box differs from the value Load saw. A
            // missing key counts as true there.
            if (MouseHook->isChecked() != FMouseHookStored) {
                ini.WriteBool(kMainSetup, "UseMouseWheelHook", MouseHook->isChecked());
                context.AddChangeFlags(scReloadProgram);
            }
            break;
        case S::SleepMode:
            // The key is written first and the running program follows at once through the hook.
            // With no hook set, only the key changes.
            ini.WriteBool(kMainSetup, "TurnOffSleepMode", Sleep->isChecked());
            if (FParams->ApplySleepMode)
                FParams->ApplySleepMode(Sleep->isChecked());
            break;
        case S::ProcessPriority:
            // The warning appears only when the hook exists and returns false; the key below is
            // written in either case.
            if (FParams->ApplyPriorityClass && !FParams->ApplyPriorityClass(Priority->currentIndex()))
                MSG("The system refused this process priority.", "Log priority", MB_OK | MB_ICONWARNING);
            ini.WriteInteger(kMainSetup, "SetPriorityClass", Priority->currentIndex());
            break;
        default:
            break;
        }
    }
    // Points into the form and is not owned here. The hooks inside it may be empty, which is why
    // each one is tested before its call.
    const TSetupFormParams* FParams = nullptr;
    QCheckBox *SelfView = nullptr, *Release = nullptr, *Prerelease = nullptr, *MouseHook = nullptr, *Sleep = nullptr;
    QLineEdit *Decimal = nullptr, *Thousand = nullptr;
    QComboBox *Priority = nullptr, *ExecLevel = nullptr;
    bool FSelfViewStored = false, FMouseHookStored = true;
};

// --- Backup ----------------------------------------------------------------
class TBackupPage : public TBindingPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        FParams = &formParams(context);
        // One default folder serves all three folder keys of the page: database copy, archive and
        // ADIF copy.
        const QString def = DefaultBackupFolder(context.DataFolder());
        const QString sec = "BackupSetup";
        auto* form = new QFormLayout(sheet);
        Exit = check(form, "ExitBackupCheckBox", "Copy log database before exit", sec, "ExitBackup", false, S::Backup);
        Folder = text(form, "DirDatabaseBackupEdit", "Backup folder", sec, "DirDatabaseBackup", def, S::Backup, 255);
        Interval = check(form, "UseBackupIntervalCheckBox", "Copy log every", sec, "UseBackupInterval", false, S::Backup);
        spin(form, "BackupIntervalSpinEdit", "min.", sec, "BackupInterval", 10, 1, 180, S::Backup);
        check(form, "BackupToArchiveCheckBox", "Make archive before exit", sec, "BackupToArchive", false, S::Backup);
        ArchiveFolder = text(form, "DirDatabaseArchiveEdit", "Archive folder", sec, "DirDatabaseArchive", def, S::Backup, 255);
        AuthorAddress = text(form, "AuthorEmailEdit", "Author's e-mail address", sec, "AuthorEmail", {}, S::Backup, 255);
        // Two buttons share one handler and differ only in send, which is copied into the lambda
        // because the loop variable ends with its round.
        for (const bool send : {false, true}) {
            auto* b = add(form, send ? "MakeAndSendArchiveButton" : "MakeArchiveButton", "",
                          new QPushButton(send ? "Make archive and send it to author Kavro" : "Make archive now"));
            QObject::connect(b, &QPushButton::clicked, b, [this, &context, send] { MakeArchiveClick(context, send); });
        }
        check(form, "BackupToADIFCheckBox", "Make ADIF copy before exit", sec, "BackupToADIF", false, S::Backup);
        text(form, "DirADIFArchiveEdit", "ADIF folder", sec, "DirADIFArchive", def, S::Backup, 255);
        check(form, "AskADIFCheckBox", "Ask", sec, "AskADIF", false, S::Backup);
        check(form, "DeletePrevBackupCheckBox", "Delete previous backup file", sec, "DeletePrevBackup", false,
              S::Backup);
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        // The check runs first in the pass, so the unticked boxes are stored.
        if (step == S::StationData && (Exit->isChecked() || Interval->isChecked()) &&
            BackupFolderIsDatabaseFolder(Folder->text(), FParams->DatabasePath)) {
            Exit->setChecked(false);
            Interval->setChecked(false);
            MSG("I can't copy the database to itself", "Error Backup!", MB_OK | MB_ICONERROR);
        }
        TBindingPage::Store(step, context);
    }
    // The archive folder is stored at once, the dialog hides while the
    // main window writes the archive, then closes as with Cancel.
    void MakeArchiveClick(TSetupContext& context, bool send)
    {
        // With no hook to make the archive the click does nothing: no key is written and the
        // dialog stays open.
        if (!FParams->CreateBackup)
            return;
        // Written before the hook runs, so code that reads the key from there gets the folder now
        // in the edit. The later reject does not undo this write, while edits waiting for the OK
        // pass on other pages are dropped.
        context.MainIni().WriteString("BackupSetup", "DirDatabaseArchive", ArchiveFolder->text());
        QWidget* dialog = context.Dialog();
        // Finds the call edit of the General page by its object name, so the subject carries the
        // call as typed, saved or not. With no such edit the subject ends after "from ".
        const auto* call = dialog->findChild<QLineEdit*>("CallEdit");
        const QString subject = "INI-files from " + (call ? call->text() : QString());
        dialog->hide();
        const QString archive = FParams->CreateBackup();
        // An empty path from the hook means there is nothing to attach, and the mail window is
        // left out.
        if (send && !archive.isEmpty()) {
            auto* mail = new TSMTPForm(FParams->MainIni);
            mail->setAttribute(Qt::WA_DeleteOnClose);
            mail->setWindowModality(Qt::ApplicationModal);
            mail->ToEdit->setText(AuthorAddress->text());
            mail->SubjectEdit->setText(subject);
            mail->FilesListBox->addItem(archive);
            // The list box above only shows the file name; the sender has its own list of what
            // goes out, so both are filled.
            mail->Sender().Attachments << archive;
            QEventLoop loop;
            // The mail window deletes itself on closing, and its destruction ends this local loop.
            // That keeps the hidden settings dialog waiting until the mail is done, and reject
            // comes only afterwards. Without WA_DeleteOnClose a closed window would leave the loop
            // running.
            QObject::connect(mail, &QObject::destroyed, &loop, &QEventLoop::quit);
            mail->show();
            loop.exec();
        }
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    }
    const TSetupFormParams* FParams = nullptr;
    QCheckBox *Exit = nullptr, *Interval = nullptr;
    QLineEdit *Folder = nullptr, *ArchiveFolder = nullptr, *AuthorAddress = nullptr;
};

// --- Language/Skin ---------------------------------------------------------
class TLanguagePage : public TBindingPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        FParams = &formParams(context);
        auto* form = new QFormLayout(sheet);
        Language = add(form, "LanComboBox", "Select language (need reload):", new QComboBox);
        check(form, "ChangeToEnglishCheckBox", "Auto switch to English", "Language", "ChangeToEnglish", true,
              S::Language);
        check(form, "SwitchToRussianCheckBox", "Switch to Russian when Name, QTH edit", "Language",
              "SwitchToRussian", false, S::Language);
        check(form, "QTHUpperLetterCheckBox", "Begin QTH with upper letter", "Language", "QTHUpperLetter", true,
              S::Language);
        // The position in Modes is the number of the skin mode, since Load uses the enum value as
        // the index. The three buttons exclude one another because they share the tab sheet as
        // parent.
        Modes[0] = add(form, "NotUseSkinsRadioButton", "", new QRadioButton("Not use Skins/Skyles"));
        Modes[1] = add(form, "UseSkinsRadioButton", "", new QRadioButton("Use Skins"));
        Modes[2] = add(form, "UseStylesRadioButton", "", new QRadioButton("Use Styles"));
        Skin = add(form, "SkinComboBox", "Skin", new QComboBox);
        Style = add(form, "StyleComboBox", "Style", new QComboBox);
        Skin->addItems(SkinFileNames(context.ProgramFolder()));
        Style->addItems(QStyleFactory::keys());
    }
    void Load(TSetupContext& context) override
    {
        TBindingPage::Load(context);
        TZrIniFile& ini = context.MainIni();
        // Kept for the comparison in Store: the key is written and a reload asked for only if the
        // box shows something else. With nothing stored the box stays empty, equals this empty
        // text, and nothing is written.
        FLanguageStored = ini.ReadString("Language", "Language", {});
        Language->clear();
        if (!FLanguageStored.isEmpty())
            Language->addItem(FLanguageStored);
        // Ticking one button clears the other two by itself. This runs before the handlers are
        // attached, which is why enableBoxes is called by hand at the end.
        Modes[static_cast<int>(ReadSkinMode(ini))]->setChecked(true);
        selectOrFirst(Skin, ini.ReadString("Skin", "SkinName", {}));
        selectOrFirst(Style, ini.ReadString("Style", "StyleName", "Windows"));
        enableBoxes();
    }
    // The combo boxes use activated, which fires for a choice by the user and not for the
    // setCurrentIndex calls of Load.
    void AttachImmediate(TSetupContext& context) override
    {
        for (QRadioButton* b : Modes)
            QObject::connect(b, &QRadioButton::toggled, b, [this] { enableBoxes(); });
        // While the program runs with skins a chosen skin is stored and worn at once.
        QObject::connect(Skin, &QComboBox::activated, Skin, [this, &context] {
            // The signal also comes when the user picks the row already shown, so the name is
            // compared with the stored one. When the program does not run with skins nothing
            // happens here, and the choice waits for the SkinsStyles step.
            if (FParams->RunningSkinMode != static_cast<int>(TSkinMode::Skins) ||
                Skin->currentText() == context.MainIni().ReadString("Skin", "SkinName", {}))
                return;
            context.MainIni().WriteString("Skin", "SkinName", Skin->currentText());
            ApplySkin(context.ProgramFolder(), Skin->currentText());
        });
        QObject::connect(Style, &QComboBox::activated, Style, [this, &context] {
            // A program already running with styles needs only its view reloaded; from another
            // mode the whole program has to start again. The name itself is written in the OK
            // pass.
            context.AddChangeFlags(FParams->RunningSkinMode == static_cast<int>(TSkinMode::Styles) ? scReloadView
                                                                                                   : scReloadProgram);
        });
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TBindingPage::Store(step, context);
        TZrIniFile& ini = context.MainIni();
        if (step == S::Language && Language->currentText() != FLanguageStored) {
            ini.WriteString("Language", "Language", Language->currentText());
            context.AddChangeFlags(scReloadView);
        } else if (step == S::SkinsStyles) {
            // With neither of the last two buttons ticked the mode is None, so the first button
            // needs no test of its own.
            const TSkinMode mode = Modes[1]->isChecked() ? TSkinMode::Skins
                                   : Modes[2]->isChecked() ? TSkinMode::Styles : TSkinMode::None;
            WriteSkinMode(ini, mode);
            // Both names are stored whatever the mode, so the choice in a disabled box is still
            // there when its mode is picked again.
            ini.WriteString("Skin", "SkinName", Skin->currentText());
            ini.WriteString("Style", "StyleName", Style->currentText());
            // Measured against the mode the program runs in and not against the file. Going back
            // to the running mode after an earlier change thus asks for no restart.
            if (static_cast<int>(mode) != FParams->RunningSkinMode)
                context.AddChangeFlags(scReloadProgram);
        }
    }
    static void selectOrFirst(QComboBox* box, const QString& name)
    {
        // The search wants the exact name, including case. A name that is not in the list, such as
        // "Windows" where Qt offers no style of that name, selects row 0; an empty list gives -1,
        // no selection.
        const int i = name.isEmpty() ? -1 : box->findText(name);
        box->setCurrentIndex(i >= 0 ? i : (box->count() ? 0 : -1));
    }
    void enableBoxes()
    {
        // Each box can be used only in its own mode; with the first button ticked both are
        // disabled.
        Skin->setEnabled(Modes[1]->isChecked());
        Style->setEnabled(Modes[2]->isChecked());
    }
    const TSetupFormParams* FParams = nullptr;
    QComboBox *Language = nullptr, *Skin = nullptr, *Style = nullptr;
    QRadioButton* Modes[3] = {};
    QString FLanguageStored;
};

// --- Time life spots ------------------------------------------------------
class TTimeLifeSpotsPage : public TBindingPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        auto* form = new QFormLayout(sheet);
        spin(form, "BandMapTimeLifeSpotsSpinEdit", "For BandMap", "BandMapSetup", "TimeLifeSpots", 30, 5, 120,
             S::SpotLifetimes);
        // Kept in a member because AttachImmediate listens to it. The binding made here still
        // writes the key in the OK pass, with the same value the handler has stored by then.
        Division = spin(form, "PositionLineDivisionSpinEdit", "Position line division (52..100)", "BandMapSetup",
                        "PositionLineDivision", 60, 52, 100, S::SpotLifetimes);
        spin(form, "ClusterTimeLifeSpotsSpinEdit", "For Cluster", "ClusterSetup", "ClusterTimeLifeSpots", 30, 5, 120,
             S::SpotLifetimes);
        SortSpot = add(form, "SortSpotComboBox", "", new QComboBox);
        SortSpot->addItems({"Spot sort order", "Always top", "Always bottom"});
        spin(form, "AlarmTimeLifeSpotsSpinEdit", "For Alarm", "ClusterSetup", "AlarmTimeLifeSpots", 30, 5, 120,
             S::SpotLifetimes);
        spin(form, "MapTimeLifeSpotsSpinEdit", "For Maps", "MapSpotsSetup", "TimeLifeSpots", 30, 5, 120,
             S::SpotLifetimes);
        spin(form, "ExtProgTimeLifeSpotsSpinEdit", "For External program", "ExtProgSpotsSetup", "TimeLifeSpots", 30, 5,
             120, S::SpotLifetimes);
        check(form, "ShowOnlyAlarmedSpotsCheckBox", "Show only Alarmed spots", "ExtProgSpotsSetup",
              "ShowOnlyAlarmedSpots", false, S::SpotLifetimes);
    }
    void Load(TSetupContext& context) override
    {
        TBindingPage::Load(context);
        const int sort = context.MainIni().ReadInteger("ClusterSetup", "SortSpot", 0);
        // The key holds the row of the box, so a value outside 0 to 2 shows as row 0, and OK then
        // stores that 0.
        SortSpot->setCurrentIndex(sort >= 0 && sort <= 2 ? sort : 0);
    }
    void AttachImmediate(TSetupContext& context) override
    {
        // The band maps lay themselves out again at once.
        QObject::connect(Division, &QSpinBox::valueChanged, Division, [&context](int value) {
            // Repeats the limits of the spin box, so a wider range given in Create would not by
            // itself let other values reach the file and the band maps.
            if (value < 52 || value > 100)
                return;
            // Stored with every change and therefore not undone by Cancel. The handler is attached
            // only after Load, so showing the dialog does not write the key or call the hook.
            context.MainIni().WriteInteger("BandMapSetup", "PositionLineDivision", value);
            if (SetupPagesHooks().PositionLineDivisionChanged)
                SetupPagesHooks().PositionLineDivisionChanged(value);
        });
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TBindingPage::Store(step, context);
        if (step == S::SpotLifetimes)
            context.MainIni().WriteInteger("ClusterSetup", "SortSpot", SortSpot->currentIndex());
    }
    QSpinBox* Division = nullptr;
    QComboBox* SortSpot = nullptr;
};

// --- Labels ----------------------------------------------------------------
// Runs `onOpen` on a double click in the edit or Shift+D typed in it.
class TPrintFormEditFilter : public QObject {
public:
    // The edit is both the watched object and the parent, so the filter goes away with the edit
    // and needs no other owner. That is why printForm can drop the pointer after new.
    TPrintFormEditFilter(QLineEdit* edit, std::function<void()> onOpen) : QObject(edit), FOnOpen(std::move(onOpen))
    {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            FOnOpen();
            // Returning true keeps the event from the edit: the double click does not select a
            // word, and in the key branch below no capital D is typed.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Compares all modifiers except the keypad flag, so exactly Shift must be held.
            // Ctrl+Shift+D and a plain d go on to the edit as usual.
            if (key->key() == Qt::Key_D && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
                FOnOpen();
                return true;
            }
        }
        return false;
    }

private:
    // Called while the event is being handled, and it may open a modal box. It must not delete the
    // edit, which owns this filter.
    std::function<void()> FOnOpen;
};

class TLabelsPage : public TBindingPage {
public:
    // All keys of this page are plain bindings, so the Load and Store of the base do the whole
    // work. The file boxes only change the text of an edit, and nothing reaches the settings file
    // before OK.
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        const QString data = context.DataFolder();
        auto* form = new QFormLayout(sheet);
        text(form, "TolvanePathEdit", "Path to Tolvane", "LabelSetup", "TolvanePath", data + "Tolvane.exe",
             S::Labels);
        printForm(form, text(form, "LogFormEdit", "Log print form", "LabelSetup", "LogForm",
                             data + "Labels/Log_form.lxq", S::Labels),
                  "BrowseLogPrintButton", "Log print form", "Select log print form file", data);
        printForm(form, text(form, "QSLFormEdit", "QSL print form", "LabelSetup", "QSLForm",
                             data + "Labels/QSL_form.lxq", S::Labels),
                  "BrowseQSLPrintButton", "QSL print form", "Select QSL print form file", data);
        spin(form, "QSOOnQSLSpinEdit", "QSO on QSL", "LabelSetup", "QSOOnQSL", 1, 1, 100, S::Labels);
    }
    // "Browse" names a form to save (.lxq) beside the edit's path; a double
    // click or Shift+D picks a print form (.prt) of the data folder's Label.
    void printForm(QFormLayout* form, QLineEdit* edit, const char* name, const QString& title,
                   const QString& selectTitle, const QString& data)
    {
        auto* button = add(form, name, "", new QPushButton("Browse"));
        // Copies the pointer and the title, as the parameters of printForm are gone when the
        // button is clicked. The folder is worked out at the click: an edit holding
        // "Labels/Log_form.lxq" opens the box in "Labels".
        QObject::connect(button, &QPushButton::clicked, button, [edit, title] {
            const QString file = ChooseSetupFile(
                edit->window(), {true, title, QFileInfo(edit->text()).path(), "Print form (*.lxq)", "lxq"});
            if (!file.isEmpty())
                edit->setText(file);
        });
        // The suffix is left empty here, so ChooseSetupFile adds nothing to the chosen name. An
        // empty answer means Cancel, and the edit keeps its text.
        new TPrintFormEditFilter(edit, [edit, selectTitle, data] {
            const QString file =
                ChooseSetupFile(edit->window(), {false, selectTitle, JoinPath(data, "Label"), "print form (*.prt)", {}});
            if (!file.isEmpty())
                edit->setText(file);
        });
    }
};

// --- Hot keys --------------------------------------------------------------
class THotKeysPage : public TBindingPage {
public:
    // The six key names serve twice: "ADD" is the settings key and, with "Edit" added, the object
    // name "ADDEdit". Renaming an entry would cut the link to a value already stored under it.
    void Create(QWidget* sheet, TSetupContext&) override
    {
        auto* form = new QFormLayout(sheet);
        check(form, "UseHotKeysCheckBox", "Use hot keys", "HotKeys", "UseHotKeys", false, S::HotKeys);
        const char* keys[6][2] = {{"MULTIPLY", "<*>"},      {"ADD", "<+>"},        {"SUBTRACT", "<->"},
                                  {"SNAPSHOT", "<PrintScreen>"}, {"SCROLL", "<Scroll>"}, {"PAUSE", "<Pause>"}};
        for (const auto& k : keys)
            text(form, QString("%1Edit").arg(k[0]), k[1], "HotKeys", k[0], {}, S::HotKeys);
        check(form, "UseHotKeysQSOEntryCheckBox", "Use hot keys for QSOEntry window", "HotKeys", "UseHotKeysQSOEntry",
              false, S::HotKeys);
        check(form, "TildaClearQSOEntryCheckBox", "Use ~ for clear QSOEnrty window", "HotKeys", "TildaClearQSOEntry",
              true, S::HotKeys);
    }
};

// --- Maps ------------------------------------------------------------------
class TMapsPage : public TSetupPage {
public:
    // Number of colours. Rows of kKeys, the buttons, FColours and the defaults in Load share one
    // index, and SaveMapColors and the reset button use the same numbers, so a new colour has to
    // be added in all of these places.
    static constexpr int Count = 6;
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        auto* form = new QFormLayout(sheet);
        for (int i = 0; i < Count; ++i) {
            auto* button = new QPushButton;
            button->setObjectName(QString("%1ColorButton").arg(kKeys[i][0]));
            form->addRow(kKeys[i][1], button);
            FButtons[i] = button;
            QObject::connect(button, &QPushButton::clicked, button, [this, i] {
                const QColor c = QColorDialog::getColor(FColours[i], FButtons[i]->window());
                // Cancel in the colour box gives an invalid colour, and the old one is kept. A
                // valid choice changes only the page; it reaches the file through Apply, Reset or
                // OK.
                if (c.isValid())
                    SetColour(i, c);
            });
        }
        auto* apply = new QPushButton("Apply");
        apply->setObjectName("ApplyMapColorsButton");
        auto* reset = new QPushButton("Reset");
        reset->setObjectName("ResetMapColorsButton");
        form->addRow(apply);
        form->addRow(reset);
        QObject::connect(apply, &QPushButton::clicked, apply, [this, &context] { SaveMapColors(context); });
        // Sets five of the six colours, leaving out index 4, and then saves at once as Apply does.
        // Cancel afterwards does not bring the old colours back.
        QObject::connect(reset, &QPushButton::clicked, reset, [this, &context] {
            // Out map keeps its colour.
            SetColour(0, QColor(0, 255, 255));
            SetColour(1, QColor(0, 255, 0));
            SetColour(2, QColor(192, 192, 192));
            SetColour(3, QColor(192, 192, 192));
            SetColour(5, QColor(128, 0, 128));
            SaveMapColors(context);
        });
    }
    void Load(TSetupContext& context) override
    {
        const TMapColors& inForce = MapColors();
        // The colours now in force serve as defaults, so a key missing from the file shows what
        // the maps use at present. The order must be that of kKeys, as the loop matches the two by
        // index.
        const TColor defaults[Count] = {inForce.Water,      inForce.Land,        inForce.Border,
                                        inForce.Graticules, inForce.OutmapColor, inForce.SelfSpotColor};
        for (int i = 0; i < Count; ++i)
            SetColour(i, context.MainIni().ReadColor("MapColor", kKeys[i][0], ColorToQColor(defaults[i])));
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        // The OK pass writes the file only. Within this page the colours in force and the redraw
        // belong to SaveMapColors, which Apply and Reset run.
        if (step == S::MapColours)
            writeColours(context.MainIni());
    }
    void SetColour(int i, const QColor& c)
    {
        // The one place where a colour of the page changes, which keeps the stored value and the
        // button's look in step. QColor(0, 255, 255) gives the style "background-color: #00ffff".
        FColours[i] = c;
        FButtons[i]->setStyleSheet(QString("background-color: %1").arg(c.name()));
    }
    void writeColours(TZrIniFile& ini)
    {
        for (int i = 0; i < Count; ++i)
            ini.WriteColor("MapColor", kKeys[i][0], FColours[i]);
    }
    void SaveMapColors(TSetupContext& context)
    {
        writeColours(context.MainIni());
        // A reference to the shared colours and not a copy, so these assignments change what the
        // maps draw with. They have to come before the redraw hook, or the maps would be painted
        // in the old colours.
        TMapColors& c = MapColors();
        c.Water = QColorToColor(FColours[0]);
        c.Land = QColorToColor(FColours[1]);
        c.Border = QColorToColor(FColours[2]);
        c.Graticules = QColorToColor(FColours[3]);
        c.OutmapColor = QColorToColor(FColours[4]);
        c.SelfSpotColor = QColorToColor(FColours[5]);
        if (SetupPagesHooks().MapsRedraw)
            SetupPagesHooks().MapsRedraw();
    }
    // Column 0 is the settings key and the first part of the button's object name; column 1 is the
    // label shown. A label may be reworded freely, a key may not.
    static constexpr const char* kKeys[Count][2] = {{"Water", "Water"},           {"Land", "Land"},
                                                    {"Border", "Border"},         {"Graticules", "Graticules"},
                                                    {"OutmapColor", "Out map"},   {"SelfSpotColor", "Self spots point"}};
    QPushButton* FButtons[Count] = {};
    // The page's own copy of the colours. The pages read and write it and not the button, whose
    // style sheet is for show only.
    QColor FColours[Count];
};

// --- E-mail ----------------------------------------------------------------
class TEMailPage : public TBindingPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        const QString sec = "EmailSetup";
        auto* form = new QFormLayout(sheet);
        text(form, "MyEmailEdit", "My E-mail", sec, "MyEmail", {}, S::EMail);
        text(form, "HostEdit", "Host", sec, "Host", DefaultSMTPHost, S::EMail);
        text(form, "LoginEdit", "Login", sec, "Login", {}, S::EMail);
        // Kept out of the bindings, since those would write the text into the settings file as
        // typed. Load and Store use the protected read and write instead, and both must name the
        // same section and key.
        Password = add(form, "PasswordEdit", "Password", new QLineEdit);
        Password->setEchoMode(QLineEdit::Password);
        spin(form, "PortSpinEdit", "Port", sec, "Port", 465, 1, 10000, S::EMail);
        check(form, "AutoSSL_TLSCheckBox", "Auto SSL/TLS mode", sec, "AutoSSL_TLS", true, S::EMail);
        check(form, "FullSSL_TLSCheckBox", "Full SSL/TLS mode", sec, "FullSSL_TLS", true, S::EMail);
        check(form, "TextAsHTMLCheckBox", "Text as HTML", sec, "TextAsHTML", false, S::EMail);
        Notice = new QLabel;
        Notice->setObjectName("NoKeyringLabel");
        Notice->setWordWrap(true);
        form->addRow(Notice);
    }
    void Load(TSetupContext& context) override
    {
        TBindingPage::Load(context);
        Password->setText(ReadProtectedIniString(context.MainIni(), "EmailSetup", "Password"));
        // The notice appears only when the secret store is open and has no keyring behind it; a
        // store that is not open shows nothing. It is decided anew at each Load.
        const bool notice = SecretStore().IsOpen() && !SecretStore().KeyringAvailable();
        Notice->setText(notice ? NoKeyringNotice() : QString());
        Notice->setVisible(notice);
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TBindingPage::Store(step, context);
        // Has to test the step itself: Store runs for every step, and only the bindings are
        // filtered by the base.
        if (step == S::EMail)
            WriteProtectedIniString(context.MainIni(), "EmailSetup", "Password", Password->text());
    }
    QLineEdit* Password = nullptr;
    QLabel* Notice = nullptr;
};

// --- Libraries -------------------------------------------------------------
class TLibrariesPage : public TBindingPage {
public:
    // One plain binding for the check at start, and a button that only shows a message. The
    // button's lambda captures nothing, so it depends on neither the page nor the context.
    void Create(QWidget* sheet, TSetupContext&) override
    {
        auto* form = new QFormLayout(sheet);
        check(form, "MMVariRegCheckBox", "Check registration MMVari when log start", "RegLibraries", "MMVari", true,
              S::Libraries);
        auto* reg = add(form, "MMVariRegButton", "", new QPushButton("Reg MMVari "));
        QObject::connect(reg, &QPushButton::clicked, reg, [] {
            // The engine is a Windows in-process control: nothing to register.
            MSG(MMVariNotHereMessage, "Reg MMVari", MB_OK | MB_ICONINFORMATION);
        });
    }
};

}  // namespace

// Fills the page table with one factory per sheet name. No page is made here: each factory runs
// later and returns a new object, so no state passes from one dialog to the next. It has to run
// before the first dialog is created, or these tabs stay empty.
void RegisterProgramSetupPages()
{
    RegisterSetupPage("GeneralTabSheet", [] { return std::make_unique<TGeneralPage>(); });
    RegisterSetupPage("DefaultTabSheet", [] { return std::make_unique<TDefaultPage>(); });
    RegisterSetupPage("BackupTabSheet", [] { return std::make_unique<TBackupPage>(); });
    RegisterSetupPage("LanguageTabSheet", [] { return std::make_unique<TLanguagePage>(); });
    RegisterSetupPage("TimeLifeSpotsTabSheet", [] { return std::make_unique<TTimeLifeSpotsPage>(); });
    RegisterSetupPage("LabelsSetupTabSheet", [] { return std::make_unique<TLabelsPage>(); });
    RegisterSetupPage("HotKeysTabSheet", [] { return std::make_unique<THotKeysPage>(); });
    RegisterSetupPage("MapsTabSheet", [] { return std::make_unique<TMapsPage>(); });
    RegisterSetupPage("EMailTabSheet", [] { return std::make_unique<TEMailPage>(); });
    RegisterSetupPage("LibTabSheet", [] { return std::make_unique<TLibrariesPage>(); });
    // The calls from here on register pages kept in other files. Coming last, they would replace a
    // page registered above if they used the same sheet name.
    RegisterStatusSetupPage();
    RegisterRotorsSetupPage();
    RegisterTableSetupPages();
    RegisterADIFSetupPage();
}
