/*
 * Lets the user pick or name a contest and edit the settings stored for it. The chooser lists the
 * contest folders and hands the user's input to ChooseContestName, which decides without touching
 * a widget; the accepted name is left in ContestName for the caller. The setup form fills its
 * controls from the ini file in the constructor and writes them back in SaveButtonClick, so a new
 * setting needs a matching read and write with the same section, key and default meaning.
 * ShowPropertiesOnly is called after construction and relaxes the rule that a plug-in must be
 * selected.
 */
#include "ContestDialogs.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "controls/DialogButtons.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Treats "Field Day" and "FIELD DAY" as the same contest, so two contests cannot differ in letter
// case alone.
bool ContainsNoCase(const QStringList& list, const QString& name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// Builds a titled box with one radio button per item and adds it to the form. The button id is the
// item's position, and that number is what the ini file stores, so reordering the items would
// change the meaning of saved settings. The box owns both the buttons and the group; the group
// carries the plain object name and the box the name with "Box" added.
QButtonGroup* AddRadioGroup(QWidget* owner, QFormLayout* form, const QString& title, const QString& name,
                            const QStringList& items)
{
    auto* box = new QGroupBox(title, owner);
    box->setObjectName(name + QStringLiteral("Box"));
    auto* row = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        row->addWidget(b);
        group->addButton(b, i);
    }
    form->addRow(box);
    return group;
}

// Checks the button with the stored id, or the first one when the id does not exist. A stored 7 in
// a group of three selects button 0, so a group with buttons always starts with a choice.
void CheckIndex(QButtonGroup* group, int index)
{
    if (QAbstractButton* b = group->button(index))
        b->setChecked(true);
    else if (QAbstractButton* first = group->button(0))
        first->setChecked(true);
}

// Adds a labelled line edit that already holds its text. The owner becomes the Qt parent and frees
// the edit; the returned pointer is just for access.
QLineEdit* AddEdit(QWidget* owner, QFormLayout* form, const QString& label, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, owner);
    e->setObjectName(name);
    form->addRow(label, e);
    return e;
}

}  // namespace

// Tests the new name first and the list selection second. With newContest set and "cq test" typed
// while "CQ Test" exists, the result is the error text and an empty name. An empty new name falls
// through to the selection, so a selected existing contest is returned even for a new contest.
// Without newContest the typed name is ignored.
TContestChoice ChooseContestName(const QStringList& existing, bool newContest, const QString& newName, const QString& selected)
{
    if (newContest && !newName.isEmpty()) {
        if (!ContainsNoCase(existing, newName))
            return {newName, {}};
        return {{}, QStringLiteral("This Contest name allready exists!\r\nEnter New Contest name!")};
    }
    if (selected.isEmpty())
        return {{}, QStringLiteral("Select Contest name!")};
    // The selected name comes from the existing list, so it needs no duplicate check.
    return {selected, {}};
}

// The list is read once, here; folders created while the dialog is open do not appear in it. The
// form starts in the mode for existing contests, and NewContestOpen switches it over.
TSelectContestForm::TSelectContestForm(const QString& contestsFolder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectContestForm"));
    setWindowTitle(QStringLiteral("Create or Select Contest"));
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Exists Contest"), this);
    group->setObjectName(QStringLiteral("ExistsContestGroupBox"));
    auto* gl = new QVBoxLayout(group);
    ExistsContestListBox = new QListWidget(group);
    ExistsContestListBox->setObjectName(QStringLiteral("ExistsContestListBox"));
    QStringList folders;
    GetFoldersList(folders, contestsFolder, true);
    // Sorted without letter case, in line with the way names are compared for duplicates.
    folders.sort(Qt::CaseInsensitive);
    ExistsContestListBox->addItems(folders);
    gl->addWidget(ExistsContestListBox);
    main->addWidget(group);

    NewContestNamePanel = new QWidget(this);
    NewContestNamePanel->setObjectName(QStringLiteral("NewContestNamePanel"));
    auto* nl = new QVBoxLayout(NewContestNamePanel);
    nl->addWidget(new QLabel(QStringLiteral("Enter New Contest name:"), NewContestNamePanel));
    NewContestNameEdit = new QLineEdit(NewContestNamePanel);
    NewContestNameEdit->setObjectName(QStringLiteral("NewContestNameEdit"));
    nl->addWidget(NewContestNameEdit);
    // Hidden until NewContestOpen shows it. OKButtonClick also looks at this visibility, so a
    // hidden panel makes the dialog act as a plain chooser.
    NewContestNamePanel->hide();
    main->addWidget(NewContestNamePanel);

    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }});
    OKButton = buttons.Ok;
    main->addLayout(buttons.Row);

    // A click copies the name as a starting text for a new one. Left unchanged it is refused as a
    // duplicate in the new contest mode; in the other mode the text has no effect.
    connect(ExistsContestListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { NewContestNameEdit->setText(item->text()); });
    // Double click means OK for an existing contest. For a new one it must not, because the first
    // click has just filled in a name that exists already and OK would answer with the error
    // message.
    connect(ExistsContestListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (!FNewContest)
            OKButtonClick();
    });
}

// The selection and the current row are both cleared, so that OK with an empty name asks for input
// instead of returning a contest that happened to be selected before.
void TSelectContestForm::NewContestOpen()
{
    FNewContest = true;
    NewContestNamePanel->show();
    ExistsContestListBox->clearSelection();
    ExistsContestListBox->setCurrentRow(-1);
}

// Gathers the widget state, lets ChooseContestName decide, then either reports the error and stays
// open or stores the name and closes.
void TSelectContestForm::OKButtonClick()
{
    // Cleared first, so a refused OK does not leave a name from an earlier attempt. It is filled
    // again just before accept().
    ContestName.clear();
    QStringList existing;
    for (int i = 0; i < ExistsContestListBox->count(); ++i)
        existing << ExistsContestListBox->item(i)->text();
    const QListWidgetItem* current = ExistsContestListBox->currentItem();
    // In a Qt list the current item need not be selected, for example after keyboard focus alone.
    // Both conditions are needed, or OK could take a contest the user did not pick.
    const QString selected = current && current->isSelected() ? current->text() : QString();
    // isVisibleTo asks whether the panel would show if the dialog did, so the answer is right even
    // while the dialog itself is not on screen. The trimmed text keeps blanks from counting as a
    // name.
    const TContestChoice c = ChooseContestName(existing, FNewContest && NewContestNamePanel->isVisibleTo(this),
                                               NewContestNameEdit->text().trimmed(), selected);
    if (!c.Error.isEmpty()) {
        MSG(c.Error, QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    ContestName = c.Name;
    accept();
}

// The names go into the list box and from there into ContestDLL, and the setup form compares them
// with the stored value exactly. A change in their form would make stored choices unmatched.
QStringList ContestPluginNames(const QString& pluginFolder)
{
    QStringList list;
    GetFilesList(list, pluginFolder, QStringLiteral("*"), QStringLiteral("so"), true, true);
    return list;
}

// Keeps a reference to contestIni, which must outlive the dialog. Building the form reads settings
// and writes none, so closing it without Save leaves the file as it was.
TSetupContestForm::TSetupContestForm(TZrIniFile& contestIni, const QString& pluginFolder, const QStringList& mainPrefixes,
                                     QWidget* parent)
    : QDialog(parent), FIni(contestIni)
{
    // The same three section names are spelled out again in SaveButtonClick. A change on one side
    // alone would make saved values unreadable here.
    const QString cs = QStringLiteral("ContestSetup"), ss = QStringLiteral("StationSetup"), ps = QStringLiteral("Properties");
    setObjectName(QStringLiteral("SetupContestForm"));
    setWindowTitle(QStringLiteral("Setup for contest"));
    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    main->addWidget(PageControl);

    ContestPage = new QWidget(PageControl);
    ContestPage->setObjectName(QStringLiteral("ContestTabSheet"));
    auto* cf = new QFormLayout(ContestPage);
    ContestListBox = new QListWidget(ContestPage);
    ContestListBox->setObjectName(QStringLiteral("ContestListBox"));
    ContestListBox->addItems(ContestPluginNames(pluginFolder));
    // The match is by exact text. If the stored plug-in is not in the folder, no row becomes
    // selected here, and Save then asks for a choice unless the form shows properties only.
    const QString dll = FIni.ReadString(cs, QStringLiteral("ContestDLL"), QStringLiteral("Greyvane"));
    for (int i = 0; i < ContestListBox->count(); ++i)
        if (ContestListBox->item(i)->text() == dll)
            ContestListBox->setCurrentRow(i);
    cf->addRow(ContestListBox);
    BandChangeGroup = AddRadioGroup(ContestPage, cf, QStringLiteral("Band changes"), QStringLiteral("BandChangeRadioGroup"),
                                    {QStringLiteral("No limits"), QStringLiteral("10 minutes rule"),
                                     QStringLiteral("10 changes per hour rule")});
    // BandChange holds the button position: 0 for no limits, 1 for the 10 minutes rule, 2 for the
    // 10 changes rule.
    CheckIndex(BandChangeGroup, FIni.ReadInteger(cs, QStringLiteral("BandChange"), 0));
    DupeAfterSpinEdit = new QSpinBox(ContestPage);
    DupeAfterSpinEdit->setObjectName(QStringLiteral("DupeAfterSpinEdit"));
    // The range has to precede setValue, since a spin box starts with a maximum of 99 and would
    // cut a stored 110 to 99. Values outside the range are clamped: 500 is shown as 120, and Save
    // writes that 120 back.
    DupeAfterSpinEdit->setRange(0, 120);
    DupeAfterSpinEdit->setSuffix(QStringLiteral(" minutes"));
    DupeAfterSpinEdit->setValue(FIni.ReadInteger(cs, QStringLiteral("DupeAfter"), 0));
    cf->addRow(QStringLiteral("Dupes after"), DupeAfterSpinEdit);
    PageControl->addTab(ContestPage, QStringLiteral("Contest"));

    PropertiesPage = new QWidget(PageControl);
    PropertiesPage->setObjectName(QStringLiteral("PropertiesTabSheet"));
    auto* pf = new QFormLayout(PropertiesPage);
    UserExchangeEdit = AddEdit(PropertiesPage, pf, QStringLiteral("User exchange:"), QStringLiteral("UserExchangeEdit"),
                               FIni.ReadString(ss, QStringLiteral("SendNumber"), QString()));
    UseUserExchangeCheckBox = new QCheckBox(QStringLiteral("Use"), PropertiesPage);
    UseUserExchangeCheckBox->setObjectName(QStringLiteral("UseUserExchangeCheckBox"));
    UseUserExchangeCheckBox->setChecked(FIni.ReadBool(ss, QStringLiteral("UseUserExchange"), false));
    pf->addRow(UseUserExchangeCheckBox);
    CallEdit = AddEdit(PropertiesPage, pf, QStringLiteral("Call"), QStringLiteral("CallEdit"),
                       FIni.ReadString(ss, QStringLiteral("Call"), QString()));
    Show599CheckBox = new QCheckBox(QStringLiteral("Show 599 in numbers"), PropertiesPage);
    Show599CheckBox->setObjectName(QStringLiteral("Show599CheckBox"));
    Show599CheckBox->setChecked(FIni.ReadBool(ps, QStringLiteral("Show599"), false));
    pf->addRow(Show599CheckBox);
    NeedRecalcCheckBox = new QCheckBox(QStringLiteral("Need recalc mults and points after edit log"), PropertiesPage);
    NeedRecalcCheckBox->setObjectName(QStringLiteral("NeedRecalcCheckBox"));
    NeedRecalcCheckBox->setChecked(FIni.ReadBool(ps, QStringLiteral("NeedRecalcAfterEdit"), false));
    pf->addRow(NeedRecalcCheckBox);
    Send1AsGroup = AddRadioGroup(PropertiesPage, pf, QStringLiteral("Send 1 as"), QStringLiteral("Send1AsRadioGroup"),
                                 {QStringLiteral("1"), QStringLiteral("A")});
    // The ini value is the button position and not the character sent: 0 stands for "1" and 1 for
    // "A". The two groups below follow the same scheme.
    CheckIndex(Send1AsGroup, FIni.ReadInteger(cs, QStringLiteral("Send1As"), 0));
    Send9AsGroup = AddRadioGroup(PropertiesPage, pf, QStringLiteral("Send 9 as"), QStringLiteral("Send9AsRadioGroup"),
                                 {QStringLiteral("9"), QStringLiteral("N")});
    CheckIndex(Send9AsGroup, FIni.ReadInteger(cs, QStringLiteral("Send9As"), 0));
    // Three choices here, so Send0As runs from 0 to 2, with 2 meaning "T".
    Send0AsGroup = AddRadioGroup(PropertiesPage, pf, QStringLiteral("Send 0 as"), QStringLiteral("Send0AsRadioGroup"),
                                 {QStringLiteral("0"), QStringLiteral("O"), QStringLiteral("T")});
    CheckIndex(Send0AsGroup, FIni.ReadInteger(cs, QStringLiteral("Send0As"), 0));
    SendLeadingZeroCheckBox = new QCheckBox(QStringLiteral("Send leading zero"), PropertiesPage);
    SendLeadingZeroCheckBox->setObjectName(QStringLiteral("SendLeadingZeroCheckBox"));
    // The default is true, unlike the other check boxes of this form: a contest without this key
    // starts with the box checked.
    SendLeadingZeroCheckBox->setChecked(FIni.ReadBool(cs, QStringLiteral("SendLeadingZero"), true));
    pf->addRow(SendLeadingZeroCheckBox);

    auto* station = new QGroupBox(QStringLiteral("Station info"), PropertiesPage);
    station->setObjectName(QStringLiteral("StationInfoGroupBox"));
    auto* sf = new QFormLayout(station);
    CountryComboBox = new QComboBox(station);
    CountryComboBox->setObjectName(QStringLiteral("CountryComboBox"));
    // Editable, so that a stored prefix missing from mainPrefixes can still be shown and saved. In
    // a fixed list setCurrentText would ignore such a text.
    CountryComboBox->setEditable(true);
    CountryComboBox->addItems(mainPrefixes);
    // Must come after addItems, because filling an empty combo box makes its first entry current.
    // This call replaces that entry with the stored country, or with blank when none is stored.
    CountryComboBox->setCurrentText(FIni.ReadString(ss, QStringLiteral("Country"), QString()));
    sf->addRow(QStringLiteral("Country"), CountryComboBox);
    ContinentEdit = AddEdit(station, sf, QStringLiteral("Cont."), QStringLiteral("ContinentEdit"),
                            FIni.ReadString(ss, QStringLiteral("Continent"), QString()));
    WAZEdit = AddEdit(station, sf, QStringLiteral("WAZ"), QStringLiteral("WAZEdit"), FIni.ReadString(ss, QStringLiteral("WAZ"), QString()));
    ITUEdit = AddEdit(station, sf, QStringLiteral("ITU"), QStringLiteral("ITUEdit"), FIni.ReadString(ss, QStringLiteral("ITU"), QString()));
    IOTAEdit = AddEdit(station, sf, QStringLiteral("IOTA"), QStringLiteral("IOTAEdit"), FIni.ReadString(ss, QStringLiteral("IOTA"), QString()));
    StateEdit = AddEdit(station, sf, QStringLiteral("State"), QStringLiteral("StateEdit"), FIni.ReadString(ss, QStringLiteral("State"), QString()));
    CountyEdit = AddEdit(station, sf, QStringLiteral("County"), QStringLiteral("CountyEdit"),
                         FIni.ReadString(ss, QStringLiteral("County"), QString()));
    WWLocEdit = AddEdit(station, sf, QStringLiteral("WWLoc"), QStringLiteral("WWLocEdit"), FIni.ReadString(ss, QStringLiteral("WWLoc"), QString()));
    pf->addRow(station);
    PageControl->addTab(PropertiesPage, QStringLiteral("Properties"));

    const TOkCancelRow buttons = OkCancelRow(this, {.OkName = QStringLiteral("SaveButton"),
                                                    .OkCaption = QStringLiteral("Save"),
                                                    .Ok = [this] { SaveButtonClick(); },
                                                    .OkDefault = false});
    SaveButton = buttons.Ok;
    main->addLayout(buttons.Row);
    // textEdited fires for typing but not for setText, so a call filled in by code does not
    // overwrite the stored country.
    connect(CallEdit, &QLineEdit::textEdited, this, [this] { CallEditChange(); });
}

// The contest page is disabled but keeps its controls and their values. Save therefore still
// writes the band change and dupe settings from it, with the values loaded by the constructor.
void TSetupContestForm::ShowPropertiesOnly()
{
    FPropertiesOnly = true;
    ContestPage->setEnabled(false);
    PageControl->setCurrentWidget(PropertiesPage);
}

// Runs on each edit of the call and replaces the country, including one entered by hand.
// Continent, zones and the other station fields keep their contents. Trimming and upper case apply
// to the lookup alone; Save stores the call as typed.
void TSetupContestForm::CallEditChange()
{
    TCountryData data;
    GetCountryDataForCall(CallEdit->text().trimmed().toUpper(), TodayDayNumber(), data);
    CountryComboBox->setCurrentText(data.MainPref);
}

// Checks the plug-in choice before the first write, so a refused Save changes no setting. After
// that the controls are written under the keys the constructor read them from.
void TSetupContestForm::SaveButtonClick()
{
    const QListWidgetItem* plugin = ContestListBox->currentItem();
    // As in the chooser, a current row alone is not a choice; it has to be selected too.
    const bool selected = plugin && plugin->isSelected();
    if (!selected && !FPropertiesOnly) {
        MSG(QStringLiteral("Select contest!"), QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    const QString cs = QStringLiteral("ContestSetup"), ss = QStringLiteral("StationSetup"), ps = QStringLiteral("Properties");
    // Without a selection the key is left alone. This is how the properties mode keeps a stored
    // plug-in that is not in the list.
    if (selected)
        FIni.WriteString(cs, QStringLiteral("ContestDLL"), plugin->text());
    // checkedId() is -1 when no button is checked; max turns that into 0, the position CheckIndex
    // falls back to as well.
    FIni.WriteInteger(cs, QStringLiteral("BandChange"), std::max(0, BandChangeGroup->checkedId()));
    FIni.WriteInteger(cs, QStringLiteral("DupeAfter"), DupeAfterSpinEdit->value());
    FIni.WriteString(ss, QStringLiteral("SendNumber"), UserExchangeEdit->text());
    FIni.WriteBool(ss, QStringLiteral("UseUserExchange"), UseUserExchangeCheckBox->isChecked());
    FIni.WriteString(ss, QStringLiteral("Call"), CallEdit->text());
    FIni.WriteBool(ps, QStringLiteral("Show599"), Show599CheckBox->isChecked());
    FIni.WriteBool(ps, QStringLiteral("NeedRecalcAfterEdit"), NeedRecalcCheckBox->isChecked());
    FIni.WriteInteger(cs, QStringLiteral("Send1As"), std::max(0, Send1AsGroup->checkedId()));
    FIni.WriteInteger(cs, QStringLiteral("Send9As"), std::max(0, Send9AsGroup->checkedId()));
    FIni.WriteInteger(cs, QStringLiteral("Send0As"), std::max(0, Send0AsGroup->checkedId()));
    FIni.WriteBool(cs, QStringLiteral("SendLeadingZero"), SendLeadingZeroCheckBox->isChecked());
    FIni.WriteString(ss, QStringLiteral("Country"), CountryComboBox->currentText());
    FIni.WriteString(ss, QStringLiteral("Continent"), ContinentEdit->text());
    FIni.WriteString(ss, QStringLiteral("WAZ"), WAZEdit->text());
    FIni.WriteString(ss, QStringLiteral("ITU"), ITUEdit->text());
    FIni.WriteString(ss, QStringLiteral("IOTA"), IOTAEdit->text());
    FIni.WriteString(ss, QStringLiteral("State"), StateEdit->text());
    FIni.WriteString(ss, QStringLiteral("County"), CountyEdit->text());
    FIni.WriteString(ss, QStringLiteral("WWLoc"), WWLocEdit->text());
    // By now the new values have been handed to FIni. If saving fails, the user can press Save
    // again, but closing the dialog with Cancel does not put the former values back.
    if (!FIni.SaveAnyWay())
        return;  // reported by the settings file; the dialog stays open
    accept();
}
