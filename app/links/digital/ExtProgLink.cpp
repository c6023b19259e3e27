/*
 * Runs the link to an external digital or CW program: which one is chosen, when it starts and
 * stops, and how menu, tool button and view file show it. The choice has no variable of its own;
 * it is read back from the ticked menu item, so the item must be ticked before BeginUseExtProg
 * runs. That function checks the program file and calls startLink, which makes the link and hands
 * it over as the active one. The link reports back through ExtProgHooks, and those hooks set or
 * clear the marks. InstallExtProgLink must come first, as the other functions work on the menus it
 * stores.
 */
#include "ExtProgLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/MainMessages.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/spots/SpotsLink.h"
#include "controls/ZagrForm.h"
#include "radio/TrxData.h"
#include "digital/ExtProgData.h"
#include "digital/links/FldigiExtProg.h"
#include "digital/links/JTActiveCalls.h"
#include "digital/links/WSJTExtProg.h"
#include "digital/links/DM780ExtProg.h"
#include "digital/links/DXSoftExtProg.h"
#include "digital/links/DdeConversation.h"
#include "digital/links/MixWExtProg.h"
#include "radio/RadioHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QToolButton>

namespace {
// The state shared by the functions here. First holds the main menu's items and Second those of
// the button's popup. Qt parents own the objects, so the plain pointers here delete nothing. Form
// alone becomes null by itself when its object goes; the others are reset by UninstallExtProgLink.
struct TExtProgMenus {
    QPointer<TMainForm> Form;
    QActionGroup* First = nullptr;
    QActionGroup* Second = nullptr;
    QMenu* Popup = nullptr;
    QAction* StartStop = nullptr;
    QToolButton* Button = nullptr;
};
// Made at first use, so there is no dependence on the order in which statics of different files
// are set up.
TExtProgMenus& menus()
{
    static TExtProgMenus m;
    return m;
}

// The program names in the order GetUseExtProgMenu tests them, with their kinds.
const std::pair<const char*, int> kPrograms[] = {
    {"CWType", epCWType}, {"TrueTTY", epTrueTTY}, {"CWGet", epCWGet}, {"Fldigi", epFldigi}, {"WSJT", epWSJT},
    {"JTDX", epJTDX},     {"MixW", epMixW},       {"DM780", epDM780}, {"MSHV", epMSHV},
};
// Captions differ from the internal name in one case: "WSJT" shows as "Use WSJT-X", while "MixW"
// shows as "Use MixW".
QString captionOf(const QString& name)
{
    return name == QLatin1String("WSJT") ? QStringLiteral("Use WSJT-X") : QStringLiteral("Use ") + name;
}

// Finds an item of either group by object name, so the names given at installation are the keys
// for the whole choice. Null comes back before installation, after the form is gone or for an
// unknown name.
QAction* item(const QString& name)
{
    TExtProgMenus& m = menus();
    if (!m.Form)
        return nullptr;
    for (QActionGroup* g : {m.First, m.Second})
        for (QAction* a : g->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

// The chosen program's name, or "UseExtProg".
QString chosenProgram()
{
    for (const auto& [name, kind] : kPrograms) {
        (void)kind;
        // For "Fldigi" the name looked up is "UseFldigiMenu". The first ticked program in table
        // order wins.
        if (QAction* a = item(QStringLiteral("Use") + QString::fromLatin1(name) + QStringLiteral("Menu")); a && a->isChecked())
            return QString::fromLatin1(name);
    }
    return QStringLiteral("UseExtProg");
}

// The mark moves first, so code that runs while the link is being freed already reads "UseExtProg"
// as the choice.
void setNotUsedState()
{
    ExtProgSetButtonAndMenu(QStringLiteral("UseExtProg"));
    FreeActiveExtProg();
}

// A program that cannot be linked here: no link, the choice and the
// program's settings stay as they are (they serve on a system that has it).
void refuseLink(const QString& text)
{
    MSG(text, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    TExtProgMenus& m = menus();
    if (m.StartStop)
        m.StartStop->setChecked(false);
    if (m.Button)
        m.Button->setChecked(false);
}

// The kind is tested before the cast, and null covers both no link and a link to another sort of
// program.
TExchangeDXSoftData* activeDXSoftLink()
{
    TExtProgData* link = ActiveExtProg();
    return link && IsDXSoftKind(link->ExtProgram()) ? dynamic_cast<TExchangeDXSoftData*>(link) : nullptr;
}

void startLink(uint8_t kind)
{
    // One link at a time: a running one stays, and the request is dropped.
    if (ActiveExtProg())
        return;
    std::unique_ptr<TExtProgData> link = MakeExtProgLink(kind);
    if (!link)
        return;
    TExtProgData* raw = link.get();
    // Ownership moves to the active link before the program is run, so hooks called meanwhile can
    // find it. The raw pointer stays good because the object itself does not move; after
    // setNotUsedState it must not be used again, hence the return.
    SetActiveExtProg(std::move(link));
    raw->BeforeRunExtProg();
    if (!raw->RunExtProg()) {
        setNotUsedState();
        return;
    }
    // The static casts rely on MakeExtProgLink making exactly these classes for these kinds; a
    // change there must be repeated here.
    if (IsWSJTFamily(kind))
        static_cast<TWSJT_ExtProg*>(raw)->Start();
    else if (kind == epFldigi)
        static_cast<TFldigi_ExtProg*>(raw)->Start();
    else if (kind == epDM780)
        static_cast<TDM780_ExtProg*>(raw)->Start();
    else if (kind == epMixW)
        static_cast<TMixW_ExtProg*>(raw)->Start();
}

QString exePathOf(const QString& section)
{
    const TZrIniFile* ini = ExtProgMainIni();
    // A missing settings file gives the same empty path as a missing entry.
    return ini ? ini->ReadString(section, QStringLiteral("ExePath"), QString()) : QString();
}

bool programFileThere(const QString& path)
{
    // A bare name such as "fldigi" is searched for in the system's executable path, while a path
    // with a slash, such as "/usr/bin/fldigi", must name an existing file.
    if (!path.contains(u'/'))
        return !QStandardPaths::findExecutable(path).isEmpty();
    return QFileInfo(path).isFile();
}
}  // namespace

// Makes the link object without starting it, and the caller owns it. The WSJT-X family shares one
// class and so gets the kind passed in. Kinds with no class here, such as epCWType, give null,
// which startLink takes as nothing to do.
std::unique_ptr<TExtProgData> MakeExtProgLink(uint8_t kind)
{
    if (IsWSJTFamily(kind))
        return std::make_unique<TWSJT_ExtProg>(kind);
    if (kind == epFldigi)
        return std::make_unique<TFldigi_ExtProg>();
    if (kind == epDM780)
        return std::make_unique<TDM780_ExtProg>();
    if (kind == epMixW)
        return std::make_unique<TMixW_ExtProg>();
    return nullptr;
}

QString GetExtProgMode()
{
    TExtProgMenus& m = menus();
    // The start/stop mark decides, not the link itself, so a mark restored from the view gives a
    // mode even before a link runs. With the mark set, "CWGet" gives "CW" and "MixW" gives
    // "DIGITAL"; without it the result is empty.
    if (!m.StartStop || !m.StartStop->isChecked())
        return {};
    const QString chosen = chosenProgram();
    if (chosen == QLatin1String("CWType") || chosen == QLatin1String("CWGet"))
        return QStringLiteral("CW");
    if (chosen == QLatin1String("UseExtProg"))
        return {};
    return QStringLiteral("DIGITAL");
}

// Ticks the chosen program in both menus. "MixW" leads to "UseMixWMenu" and "UseMixW2Menu", while
// "UseExtProg" leads to the two "not used" items. An unknown name changes nothing. Setting a mark
// from code does not send triggered in Qt, so no link is started or stopped by it.
void ExtProgSetButtonAndMenu(const QString& extProgName)
{
    TExtProgMenus& m = menus();
    const bool none = extProgName == QLatin1String("UseExtProg");
    const QString first = none ? QStringLiteral("NotUseExtProgMenu") : QStringLiteral("Use") + extProgName + QStringLiteral("Menu");
    const QString second = none ? QStringLiteral("NotUseExtProg2Menu") : QStringLiteral("Use") + extProgName + QStringLiteral("2Menu");
    QAction* a = item(first);
    if (!a)
        return;
    a->setChecked(true);
    if (QAction* b = item(second))
        b->setChecked(true);
    if (m.Button) {
        // The ampersand marks the shortcut letter in a menu text and would show up as a plain
        // character in the tooltip.
        m.Button->setToolTip(a->text().remove(u'&'));
        if (none)
            m.Button->setChecked(false);
    }
}

// Starts the link for the ticked program, or ends the current one when none is chosen. Programs
// that cannot be linked are turned away before their path is looked at, so the user gets the real
// reason and not a missing file.
void BeginUseExtProg()
{
    const QString chosen = chosenProgram();
    if (chosen == QLatin1String("UseExtProg")) {
        FreeActiveExtProg();
        return;
    }
    if (chosen == QLatin1String("CWType") || chosen == QLatin1String("CWGet") || chosen == QLatin1String("TrueTTY")) {
        // Their automation servers and windows do not exist on this system.
        refuseLink(DXSoftNotLinkedText(chosen));
        return;
    }
    if (chosen == QLatin1String("MixW") && !DdeAvailable()) {
        refuseLink(MixWNoDdeText());
        return;
    }
    const QString path = exePathOf(chosen);
    // DM780 and the WSJT-X family may run elsewhere: an empty path only listens.
    const bool mustExist = chosen == QLatin1String("Fldigi") || chosen == QLatin1String("MixW");
    // With an empty path Fldigi stops here with the message, while DM780 goes on and just listens.
    // A path that is filled in must lead to a file in both cases.
    if ((mustExist && !programFileThere(path)) || (!mustExist && !path.isEmpty() && !programFileThere(path))) {
        MSG(chosen + QStringLiteral(": File not found: ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // The names in the table differ from one another, so one entry matches and startLink is called
    // once. The cast narrows the table's int to the link's kind type.
    for (const auto& [name, kind] : kPrograms)
        if (chosen == QLatin1String(name))
            startLink(uint8_t(kind));
}

// The hook is empty until the settings dialog's side sets it, so callers test it before use.
std::function<void(const QString& page)>& ExtProgSetupDialogHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

QString ExtProgSetupPage()
{
    const QString chosen = chosenProgram();
    if (chosen == QLatin1String("UseExtProg"))
        return {};
    // The dialog's page name differs from the menu name in this one case; an empty result means
    // that no program is chosen.
    return chosen == QLatin1String("WSJT") ? QStringLiteral("WSJT-X") : chosen;
}

// With Shift held the settings page opens and a running link is left alone; otherwise the click
// starts or stops the link.
void StartStopUseExtProgClick(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier) {
        if (ExtProgSetupDialogHook())
            ExtProgSetupDialogHook()(ExtProgSetupPage());
        return;
    }
    StartStopUseExtProg();
}

// Writes the choice and the look of the button to the view. A missing item or start/stop mark is
// saved as false, so the keys are written even before the menus exist. The key names must match
// those RestoreExtPogMenu reads.
void SaveExtPogMenu(TZrIniFile& viewIni)
{
    const QString section = QStringLiteral("UseExtProg");
    auto checked = [](const QString& name) {
        const QAction* a = item(name);
        return a && a->isChecked();
    };
    TExtProgMenus& m = menus();
    viewIni.WriteBool(section, QStringLiteral("StartStopUseExtProgMenu_Checked"), m.StartStop && m.StartStop->isChecked());
    for (const auto& [name, kind] : kPrograms) {
        (void)kind;
        const QString key = QStringLiteral("Use") + QString::fromLatin1(name) + QStringLiteral("Menu");
        viewIni.WriteBool(section, key + QStringLiteral("_Checked"), checked(key));
    }
    // Derived from the programs' marks, not from the "not used" item, so the saved values cannot
    // contradict each other.
    viewIni.WriteBool(section, QStringLiteral("NotUseExtProgMenu_Checked"), chosenProgram() == QLatin1String("UseExtProg"));
    if (m.Button) {
        viewIni.WriteInteger(section, QStringLiteral("UseExtProgsButton_ImageIndex"), m.Button->property("ImageIndex").toInt());
        viewIni.WriteString(section, QStringLiteral("UseExtProgsButton_Hint"), m.Button->toolTip());
    }
}

// Brings back marks, icon index and tooltip without starting a program, so the start/stop mark can
// be set while there is no link.
void RestoreExtPogMenu(const TZrIniFile& viewIni)
{
    const QString section = QStringLiteral("UseExtProg");
    TExtProgMenus& m = menus();
    if (!m.Form)
        return;
    QString chosen = QStringLiteral("UseExtProg");
    for (const auto& [name, kind] : kPrograms) {
        (void)kind;
        const QString key = QStringLiteral("Use") + QString::fromLatin1(name) + QStringLiteral("Menu_Checked");
        // The first true entry in table order wins: with both Fldigi and MixW saved as true,
        // Fldigi is chosen. With none, "UseExtProg" remains.
        if (chosen == QLatin1String("UseExtProg") && viewIni.ReadBool(section, key, false))
            chosen = QString::fromLatin1(name);
    }
    ExtProgSetButtonAndMenu(chosen);
    // A running link has set this mark itself, and an older value from the view must not override
    // it.
    if (m.StartStop && !ActiveExtProg())
        m.StartStop->setChecked(viewIni.ReadBool(section, QStringLiteral("StartStopUseExtProgMenu_Checked"), false));
    if (m.Button) {
        // The present value serves as the default, so a view without the entry leaves the button
        // as it is.
        m.Button->setProperty("ImageIndex", viewIni.ReadInteger(section, QStringLiteral("UseExtProgsButton_ImageIndex"),
                                                                m.Button->property("ImageIndex").toInt(), false));
        m.Button->setToolTip(viewIni.ReadString(section, QStringLiteral("UseExtProgsButton_Hint"), m.Button->toolTip()));
    }
}

// Acts on one of three states. Unmarked starts the chosen program, marked with a link ends it, and
// marked without a link, as a restored view can leave it, just clears the mark. A click must
// therefore not have changed the mark before this runs.
void StartStopUseExtProg()
{
    TExtProgMenus& m = menus();
    if (!m.StartStop)
        return;
    // The mark as it was before the click; the link sets it itself once it runs.
    if (!m.StartStop->isChecked()) {
        BeginUseExtProg();
    } else if (ActiveExtProg()) {
        FreeActiveExtProg();
    } else {
        m.StartStop->setChecked(false);
    }
}

// Builds the two item groups and the button, then fills the hooks. The form must outlive them,
// since several lambdas hold its address. The stored menus come first because the later lambdas
// reach them through menus(), not through captures.
void InstallExtProgLink(TMainForm& form)
{
    TExtProgMenus& m = menus();
    m.Form = &form;
    // Action groups are exclusive by default in Qt, so ticking one program unticks the others of
    // its group; the two groups are kept in step by ExtProgSetButtonAndMenu.
    m.First = new QActionGroup(&form);
    m.Second = new QActionGroup(&form);
    m.Popup = new QMenu(&form);
    m.Popup->setObjectName(QStringLiteral("UseExtProgPopupMenu"));
    auto firstItem = [&](const QString& objectName, const QString& caption) -> QAction* {
        // The main menu's own item when it has one: the view and AutoStart read that one.
        QAction* a = form.Action(objectName);
        if (a)
            m.First->addAction(a);
        else
            a = new QAction(caption, m.First);
        // A new action joins the group through its parent, an existing one by addAction. Both get
        // the object name here, since item() finds them by it.
        a->setObjectName(objectName);
        a->setCheckable(true);
        return a;
    };
    // Makes one program's item for the main menu and its twin in the popup. The main item's lambda
    // brings the twin and the tooltip into line; its start comes from the handler set at the end
    // of the installation. The popup item does the whole switch itself.
    auto addPair = [&](const QString& name, const QString& caption) {
        QAction* a = firstItem(QStringLiteral("Use") + name + QStringLiteral("Menu"), caption);
        auto* b = new QAction(caption, m.Second);
        b->setObjectName(QStringLiteral("Use") + name + QStringLiteral("2Menu"));
        b->setCheckable(true);
        m.Popup->addAction(b);
        QObject::connect(a, &QAction::triggered, a, [name] { ExtProgSetButtonAndMenu(name); });
        QObject::connect(b, &QAction::triggered, b, [name] {
            // The old link ends before the choice moves, so its closing still sees its own program
            // as chosen. With the mark cleared, StartStopUseExtProg below takes the starting
            // branch.
            if (menus().StartStop->isChecked()) {
                FreeActiveExtProg();
                menus().StartStop->setChecked(false);  // also a mark the view restored without a link
            }
            ExtProgSetButtonAndMenu(name);
            if (name != QLatin1String("UseExtProg"))
                StartStopUseExtProg();
        });
    };
    for (const auto& [name, kind] : kPrograms) {
        (void)kind;
        addPair(QString::fromLatin1(name), captionOf(QString::fromLatin1(name)));
    }
    QAction* none = form.Action(QStringLiteral("ExtProgNotUsedMenu"));
    if (none)
        m.First->addAction(none);
    else
        none = new QAction(QStringLiteral("External program not used"), m.First);
    // The main menu's item is renamed from "ExtProgNotUsedMenu", because the other functions look
    // for this name. A later search for the old name would fail.
    none->setObjectName(QStringLiteral("NotUseExtProgMenu"));
    none->setCheckable(true);
    // "Not used" is the starting state until a view is restored or a program is picked.
    none->setChecked(true);
    QObject::connect(none, &QAction::triggered, none, [] { setNotUsedState(); });
    auto* none2 = new QAction(QStringLiteral("External program not used"), m.Second);
    none2->setObjectName(QStringLiteral("NotUseExtProg2Menu"));
    none2->setCheckable(true);
    none2->setChecked(true);
    m.Popup->addAction(none2);
    QObject::connect(none2, &QAction::triggered, none2, [] { setNotUsedState(); });
    // Null when the main menu has no such item; the functions that use it test for that.
    m.StartStop = form.Action(QStringLiteral("StartStopUseExtProgMenu"));
    if (m.StartStop) {
        m.StartStop->setCheckable(true);
        m.StartStop->setText(QStringLiteral("Use External program"));
        // Through the menu's registry, which enables the item (and its tool button).
        RegisterMainMenuCommand(QStringLiteral("StartStopUseExtProgMenu"), [](QAction*) {
            if (!menus().StartStop)
                return;
            // The click toggled the mark; only the link's start or end sets it.
            menus().StartStop->setChecked(!menus().StartStop->isChecked());
            if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
                StartStopUseExtProgClick(Qt::ShiftModifier);
                return;
            }
            StartStopUseExtProg();
        });
    }
    if (form.MainToolBar) {
        m.Button = new QToolButton(form.MainToolBar);
        m.Button->setObjectName(QStringLiteral("UseExtProgsButton"));
        m.Button->setText(QStringLiteral("Use External program"));
        m.Button->setToolTip(QStringLiteral("External program not used"));
        m.Button->setCheckable(true);
        m.Button->setMenu(m.Popup);
        m.Button->setPopupMode(QToolButton::MenuButtonPopup);
        form.MainToolBar->addWidget(m.Button);
        // The click has already toggled the button but not the menu's mark, so StartStopUseExtProg
        // can read the mark as it stands. The button then copies the mark, which also unticks it
        // when the start was refused.
        QObject::connect(m.Button, &QToolButton::clicked, m.Button, [] {
            if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
                // Undoes the click's own toggle, as opening the settings does not change the
                // link's state.
                menus().Button->setChecked(!menus().Button->isChecked());
                StartStopUseExtProgClick(Qt::ShiftModifier);
                return;
            }
            if (menus().StartStop) {
                StartStopUseExtProg();
                menus().Button->setChecked(menus().StartStop->isChecked());
            }
        });
    }
    TExtProgHooks& h = ExtProgHooks();
    TMainForm* f = &form;
    h.ViewExists = [f](const QString& view) {
        return !view.isEmpty() && QDir(f->DataFolder() + QStringLiteral("INI/Views/GeneralViews/") + view).exists() &&
               !view.contains(u'/') && !view.contains(QStringLiteral(".."));
    };
    h.ChangeView = [f](bool) { f->ChangeView(false, false); };
    // "Starting external program ", "Run <path>": the start-up information list.
    h.ShowProgress = [](const QString& text) { AddLoadingInfo(text); };
    // Shift+click in the decodes window: the call into QSO entry as a spot
    // where the radio listens.
    h.InsertSpotAtRxFreq = [](const QString& call) {
        // Needs a radio and a call; the receive frequency is used, which can differ from the
        // transmit one in split operation.
        if (Trx() && !call.isEmpty())
            InsertSpot(call, QString(), Trx()->Active().TrxFreqRx(), QString(), false);
    };
    // The section is used as the program name, so it has to be a name from the table: "WSJT" finds
    // its item, "WSJT-X" would not.
    h.LinkStarted = [](const QString& section) {
        ExtProgSetButtonAndMenu(section);
        if (menus().StartStop)
            menus().StartStop->setChecked(true);
    };
    h.SetMainFormData = [] {
        TExtProgMenus& mm = menus();
        if (mm.StartStop) {
            mm.StartStop->setChecked(true);
            mm.StartStop->setText(QStringLiteral("External program used. Stop use External program"));
        }
        if (mm.Button) {
            mm.Button->setChecked(true);
            // The tooltip follows the ticked program; with none ticked the built name matches no
            // item and the tooltip stays.
            if (QAction* a = item(QStringLiteral("Use") + chosenProgram() + QStringLiteral("Menu")))
                mm.Button->setToolTip(a->text().remove(u'&'));
        }
    };
    // Resets the mark, the text and the button but not the chosen program, so the next click
    // starts the same one again.
    h.LinkEnded = [] {
        TExtProgMenus& mm = menus();
        if (mm.StartStop) {
            mm.StartStop->setChecked(false);
            mm.StartStop->setText(QStringLiteral("Use External program"));
        }
        if (mm.Button)
            mm.Button->setChecked(false);
    };
    RadioHooks().GetExtProgMode = GetExtProgMode;
    InstallExtProgRadioAndEntryHooks();
    MainFormHooks().ExtProgLinkInUse = [] { return ActiveExtProg() != nullptr; };
    MainFormHooks().StopExtProgLink = [] { FreeActiveExtProg(); };
    TMainMessageHooks& messages = MainMessageHooks();
    messages.DXSoftLinkExists = [] { return activeDXSoftLink() != nullptr; };
    messages.GetDataFromDXSoft = [](intptr_t lParam) {
        // The link is looked up at each message, because it may have ended since the sender was
        // told that it exists.
        if (TExchangeDXSoftData* link = activeDXSoftLink())
            link->GetDataFromDXSoft(uint32_t(lParam));
    };
    messages.SaveQSOFromDXSoft = [] {
        if (TExchangeDXSoftData* link = activeDXSoftLink())
            link->SaveQSOFromDXSoft();
    };
    MainFormHooks().SaveExtProgMenu = [f] {
        // The view file is read from the form at the time of the call, so a changed or absent one
        // is respected.
        if (f->ViewIni)
            SaveExtPogMenu(*f->ViewIni);
    };
    MainFormHooks().RestoreExtProgMenu = [f] {
        if (f->ViewIni)
            RestoreExtPogMenu(*f->ViewIni);
    };
    RegisterFormClass(QStringLiteral("TJTActiveCallsForm"), [](QWidget* owner) -> QWidget* {
        return CreateJTActiveCallsForm(owner);
    });
    RegisterFormViewSave(QStringLiteral("TJTActiveCallsForm"), [](QWidget* window) {
        if (auto* calls = dynamic_cast<TJTActiveCallsForm*>(window))
            calls->SaveViewSettings();
    });
    for (const auto& [name, kind] : kPrograms) {
        (void)kind;
        // BeginUseExtProg reads the program from the ticked item, which is why one handler without
        // a name serves all of them. Qt ticks a checkable action before it sends triggered.
        form.SetMenuHandler(QStringLiteral("Use") + QString::fromLatin1(name) + QStringLiteral("Menu"), [] { BeginUseExtProg(); });
    }
}

// Takes back the wiring when the form goes. The link is freed first, while its hooks are still in
// place and can reset the marks. The stored menus are cleared last, since those hooks use them;
// the widgets themselves remain with their Qt parents.
void UninstallExtProgLink()
{
    FreeActiveExtProg();
    RegisterMainMenuCommand(QStringLiteral("StartStopUseExtProgMenu"), nullptr);
    // Assigning a fresh table empties the hooks together, including those that hold the form's
    // address.
    ExtProgHooks() = TExtProgHooks();
    RadioHooks().GetExtProgMode = nullptr;
    RadioHooks().LinkedProgramMode = nullptr;
    MainFormHooks().ExtProgLinkInUse = nullptr;
    MainFormHooks().StopExtProgLink = nullptr;
    MainMessageHooks().DXSoftLinkExists = nullptr;
    MainMessageHooks().GetDataFromDXSoft = nullptr;
    MainMessageHooks().SaveQSOFromDXSoft = nullptr;
    MainFormHooks().SaveExtProgMenu = nullptr;
    MainFormHooks().RestoreExtProgMenu = nullptr;
    menus() = TExtProgMenus();
}
