/*
 * Turns what is ticked and typed in a window into the main filter of the log, and keeps such input
 * in filter files. TFindForm::State gathers the widgets into one TFindFilterState and SetState
 * puts one back; setting, saving, loading and clearing go through these two. To set a filter, the
 * state is built into SQL, checked on a separate connection, placed in FModule.Filter.MainFilter
 * and applied by reopening the log data set. Window check boxes are found by object name, and the
 * same names are the keys of the state. The five TFindFrame rows keep their own interlocks, muted
 * by FBusy while code changes the ticks.
 */
#include "FindForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "qso/call/CallSignKey.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// Asked of the hook at each use and not kept. The result is null when no hook is set, and it is
// handed on as it is to the functions that save and restore the form.
TZrIniFile* FindViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// An editable combo that refills its list each time it opens.
class TDropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called before the base class builds its popup, so items put in here are the ones the user
    // sees. Left empty, the combo behaves like a plain one.
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// The order is that of `items` unless `sorted` is set. Sorting goes by text and would put "10"
// before "2", so the number lists are made without it.
QListWidget* CheckList(QWidget* parent, const char* name, const QStringList& items, bool sorted)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    for (const QString& s : items) {
        auto* item = new QListWidgetItem(s, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws the box only for an item that has a check state, so the state is set even
        // though it is the unticked one.
        item->setCheckState(Qt::Unchecked);
    }
    if (sorted)
        list->sortItems();
    return list;
}

// Gives texts in list order, not in the order of ticking. Whether the list is enabled plays no
// part, so ticks in a disabled list count too.
QStringList Ticked(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    }
    return out;
}

// Matches whole texts, case included; a text in `items` without a row in the list is passed over.
// With "20M" ticked and `items` holding "40M", `keep` leaves both ticked, and without it "40M"
// alone stays.
void Tick(QListWidget* list, const QStringList& items, bool keep)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (items.contains(item->text()))
            item->setCheckState(Qt::Checked);
        else if (!keep)
            item->setCheckState(Qt::Unchecked);
    }
}

QStringList Numbers(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QString::number(i);
    return out;
}

// The UTC day, which near midnight can differ from the local one.
QDate TodayUtc() { return QDateTime::currentDateTimeUtc().date(); }

}  // namespace

// One shared object, made at the first call. The reference lets the program fill in the hooks; the
// code here tests a hook before calling it, so each may stay unset.
TFindFormHooks& FindFormHooks()
{
    static TFindFormHooks hooks;
    return hooks;
}

// The names offered in the rows' field lists: the first eight log fields (0 to 7) and the memo
// fields are left out. The sort ignores case, so the order is not that of the field table.
QStringList FindFieldNames()
{
    QStringList names;
    for (int i = 8; i < LogFieldCount(); ++i) {
        const QString name = GetLogFieldName(i);
        if (GetLogFieldType(name) != TFieldType::ftMemo)
            names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// --- TFindFrame -------------------------------------------------------------------

TFindFrame::TFindFrame(int number, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindFrame_") + QString::number(number));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    // The five rows repeat these object names, so a name is unique only within its row. The row
    // reaches its boxes through its members.
    auto box = [this](const char* name, const char* text) {
        auto* b = new QCheckBox(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    CustomFieldCheckBox = box("CustomFieldCheckBox", "Use Custom field");
    UniqueCheckBox = box("UniqueCheckBox", "Unique data");
    EmptyCheckbox = box("EmptyCheckbox", "Empty field");
    NotEmptyCheckbox = box("NotEmptyCheckbox", "Not empty field");
    CustomCommandCheckBox = box("CustomCommandCheckBox", "Custom SQL command");
    FieldNameComboBox = new QComboBox(this);
    FieldNameComboBox->setObjectName(QStringLiteral("FieldNameComboBox"));
    FieldNameComboBox->setEditable(true);
    FieldNameComboBox->addItems(FindFieldNames());
    // Filling the combo selects its first item; -1 takes that back, so a fresh row names no field.
    FieldNameComboBox->setCurrentIndex(-1);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    CustomWHERECommandEdit = new QLineEdit(this);
    CustomWHERECommandEdit->setObjectName(QStringLiteral("CustomWHERECommandEdit"));
    // In spite of its name this edit holds the GROUP BY text: it is labelled so, and State()
    // stores it in GroupBy.
    CustomORDERBYCommandEdit = new QLineEdit(this);
    CustomORDERBYCommandEdit->setObjectName(QStringLiteral("CustomORDERBYCommandEdit"));
    grid->addWidget(CustomFieldCheckBox, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Field name"), this), 0, 1);
    grid->addWidget(FieldNameComboBox, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Value"), this), 0, 3);
    grid->addWidget(ValueEdit, 0, 4);
    grid->addWidget(UniqueCheckBox, 1, 0);
    grid->addWidget(EmptyCheckbox, 1, 1);
    grid->addWidget(NotEmptyCheckbox, 1, 2);
    grid->addWidget(CustomCommandCheckBox, 1, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("WHERE"), this), 2, 0);
    grid->addWidget(CustomWHERECommandEdit, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("GROUP BY"), this), 2, 3);
    grid->addWidget(CustomORDERBYCommandEdit, 2, 4);
    // toggled fires for setChecked() in code as well as for a click, so the handlers also run
    // while other handlers or SetState change ticks. FBusy is what holds them back.
    connect(CustomFieldCheckBox, &QCheckBox::toggled, this, [this] { UseClick(); });
    connect(CustomCommandCheckBox, &QCheckBox::toggled, this, [this] { CustomClick(); });
    connect(EmptyCheckbox, &QCheckBox::toggled, this, [this] { EmptyClick(EmptyCheckbox, NotEmptyCheckbox); });
    connect(NotEmptyCheckbox, &QCheckBox::toggled, this, [this] { EmptyClick(NotEmptyCheckbox, EmptyCheckbox); });
    // Nothing is ticked yet, so this call disables the row's fields from the start; no toggled
    // signal would do it.
    UseClick();
}

// Brings the row to "in use, no kind chosen": field and value open, the other four ticks off, both
// SQL edits closed. The texts stay as they were.
void TFindFrame::ResetRow()
{
    // Mutes the click handlers while the boxes are unticked, since unticking one would call
    // ResetRow again. The old value is kept and put back, so a caller that had already muted them
    // stays muted.
    const bool busy = std::exchange(FBusy, true);
    for (QWidget* w : std::initializer_list<QWidget*>{FieldNameComboBox, ValueEdit, UniqueCheckBox, EmptyCheckbox, NotEmptyCheckbox,
                                                      CustomCommandCheckBox})
        w->setEnabled(true);
    for (QCheckBox* b : {UniqueCheckBox, EmptyCheckbox, NotEmptyCheckbox, CustomCommandCheckBox})
        b->setChecked(false);
    CustomWHERECommandEdit->setEnabled(false);
    CustomORDERBYCommandEdit->setEnabled(false);
    FBusy = busy;
}

// Ticking starts the row afresh: ticks kept from earlier use are dropped, while the texts remain.
void TFindFrame::UseClick()
{
    if (FBusy)
        return;
    if (CustomFieldCheckBox->isChecked()) {
        ResetRow();
        return;
    }
    // Unticked: the row keeps its state, disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{FieldNameComboBox, ValueEdit, UniqueCheckBox, EmptyCheckbox, NotEmptyCheckbox,
                                                      CustomCommandCheckBox, CustomWHERECommandEdit, CustomORDERBYCommandEdit})
        w->setEnabled(false);
}

// Free SQL takes the place of field and value, so those two close and the empty tests are
// unticked. The Unique tick is left alone here, but unticking the custom box clears it through
// ResetRow.
void TFindFrame::CustomClick()
{
    if (FBusy)
        return;
    if (!CustomCommandCheckBox->isChecked()) {
        ResetRow();
        return;
    }
    const bool busy = std::exchange(FBusy, true);
    FieldNameComboBox->setEnabled(false);
    ValueEdit->setEnabled(false);
    EmptyCheckbox->setChecked(false);
    NotEmptyCheckbox->setChecked(false);
    CustomWHERECommandEdit->setEnabled(true);
    CustomORDERBYCommandEdit->setEnabled(true);
    FBusy = busy;
}

// Serves both empty tests: `box` is the one just toggled, `other` its opposite. The value closes
// because a test for emptiness compares with nothing.
void TFindFrame::EmptyClick(QCheckBox* box, QCheckBox* other)
{
    if (FBusy)
        return;
    if (!box->isChecked()) {
        ResetRow();
        return;
    }
    // Needed for the swap from one test to the other. With Empty ticked, ticking NotEmpty unticks
    // Empty here; unmuted, that would call EmptyClick for Empty, whose ResetRow would untick
    // NotEmpty again.
    const bool busy = std::exchange(FBusy, true);
    FieldNameComboBox->setEnabled(true);
    ValueEdit->setEnabled(false);
    other->setChecked(false);
    CustomCommandCheckBox->setChecked(false);
    CustomWHERECommandEdit->setEnabled(false);
    CustomORDERBYCommandEdit->setEnabled(false);
    FBusy = busy;
}

// Reads disabled fields too, so a row that is not in use still hands over its ticks and texts.
TFindFrameState TFindFrame::State() const
{
    TFindFrameState s;
    s.Use = CustomFieldCheckBox->isChecked();
    s.Unique = UniqueCheckBox->isChecked();
    s.Empty = EmptyCheckbox->isChecked();
    s.NotEmpty = NotEmptyCheckbox->isChecked();
    s.Custom = CustomCommandCheckBox->isChecked();
    s.FieldName = FieldNameComboBox->currentText();
    s.Value = ValueEdit->text();
    s.Where = CustomWHERECommandEdit->text();
    s.GroupBy = CustomORDERBYCommandEdit->text();
    return s;
}

void TFindFrame::SetState(const TFindFrameState& s)
{
    // The ticks through their interlocks, in the order that keeps them all.
    CustomFieldCheckBox->setChecked(false);
    // The untick just before makes this a real change when s.Use is true. toggled does not fire
    // for a box that is already ticked, and ResetRow would then not clear the old ticks.
    CustomFieldCheckBox->setChecked(s.Use);
    if (s.Use) {
        // Each tick unticks its rivals through its handler, so if a state names several kinds the
        // last one set here wins. With Custom and Empty both true, Custom goes on first, then
        // Empty switches it off and closes the SQL edits.
        CustomCommandCheckBox->setChecked(s.Custom);
        EmptyCheckbox->setChecked(s.Empty);
        NotEmptyCheckbox->setChecked(s.NotEmpty);
        UniqueCheckBox->setChecked(s.Unique);
    } else {
        // A row not in use gets its ticks with the handlers muted; otherwise EmptyClick or
        // CustomClick would open fields that must stay closed.
        const bool busy = std::exchange(FBusy, true);
        CustomCommandCheckBox->setChecked(s.Custom);
        EmptyCheckbox->setChecked(s.Empty);
        NotEmptyCheckbox->setChecked(s.NotEmpty);
        UniqueCheckBox->setChecked(s.Unique);
        FBusy = busy;
    }
    FieldNameComboBox->setEditText(s.FieldName);
    ValueEdit->setText(s.Value);
    CustomWHERECommandEdit->setText(s.Where);
    CustomORDERBYCommandEdit->setText(s.GroupBy);
}

void TFindFrame::Clear()
{
    FieldNameComboBox->setCurrentIndex(-1);
    FieldNameComboBox->setEditText(QString());
    for (QLineEdit* e : {ValueEdit, CustomWHERECommandEdit, CustomORDERBYCommandEdit})
        e->clear();
    // The handlers are live here: unticking an empty test or the custom box runs ResetRow, which
    // opens the fields again even in a row that is not in use.
    for (QCheckBox* b : {UniqueCheckBox, EmptyCheckbox, NotEmptyCheckbox, CustomCommandCheckBox, CustomFieldCheckBox})
        b->setChecked(false);
    // Closes the fields once more. If the use box was already off, unticking it fired no signal,
    // and a ResetRow from the line above would have left them open.
    UseClick();
}

// --- TFindForm --------------------------------------------------------------------

TFindForm::TFindForm(TLogDataModule& module, QWidget* parent) : QWidget(parent, Qt::Window), FModule(module)
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Filter window"));
    // The counterpart of the srfDestroy call in the destructor; showEvent restores the state and
    // style later, when the widgets exist.
    SaveRestoreForm(this, FindViewIni(), srfCreate);

    // The object name is more than a label: Check() finds the box by it, and State() uses it as
    // the key. A changed name must change in FindCheckBoxNames() as well, or the box drops out of
    // the state.
    auto box = [this](QWidget* parent, const char* name, const char* text) {
        auto* b = new QCheckBox(QLatin1String(text), parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(splitter, 1);

    // Left: period, calls and the check lists.
    MainPanel = new QWidget(splitter);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* left = new QGridLayout(MainPanel);
    FromDateCheckBox = box(MainPanel, "FromDateCheckBox", "From Date");
    ToDateCheckBox = box(MainPanel, "ToDateCheckBox", "To Date");
    FromDateEdit = new QDateEdit(TodayUtc(), MainPanel);
    FromDateEdit->setObjectName(QStringLiteral("FromDateEdit"));
    ToDateEdit = new QDateEdit(TodayUtc(), MainPanel);
    ToDateEdit->setObjectName(QStringLiteral("ToDateEdit"));
    for (QDateEdit* e : {FromDateEdit, ToDateEdit}) {
        e->setCalendarPopup(true);
    }
    CallEdit = new QLineEdit(MainPanel);
    CallEdit->setObjectName(QStringLiteral("CallEdit"));
    InstallCallSignKeyFilter(CallEdit, QStringLiteral("TFindForm"), cskCall);
    // textEdited fires for the user's edits only, so the setText() inside does not call this
    // again, and a call set by SetState keeps its case. setText() moves the cursor to the end;
    // restoring it lets the user go on typing in the middle of a call.
    connect(CallEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int pos = CallEdit->cursorPosition();
            CallEdit->setText(t.toUpper());
            CallEdit->setCursorPosition(pos);
        }
    });
    auto* callsGroup = new QGroupBox(QStringLiteral("Select calls"), MainPanel);
    auto* callsLayout = new QVBoxLayout(callsGroup);
    CallsListBox = new QListWidget(callsGroup);
    CallsListBox->setObjectName(QStringLiteral("CallsListBox"));
    // The list sorts itself as calls come in, so the order of a file or a stored state is not
    // kept.
    CallsListBox->setSortingEnabled(true);
    CallsListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* addCalls = new QAction(QStringLiteral("Add calls from file"), CallsListBox);
    addCalls->setObjectName(QStringLiteral("AddCallsFromFileMenu"));
    connect(addCalls, &QAction::triggered, this, [this] { AddCallsFromFileMenuClick(); });
    auto* clearList = new QAction(QStringLiteral("Clear list"), CallsListBox);
    clearList->setObjectName(QStringLiteral("ClearListMenu"));
    connect(clearList, &QAction::triggered, CallsListBox, &QListWidget::clear);
    CallsListBox->addActions({addCalls, clearList});
    callsLayout->addWidget(CallsListBox);

    QStringList modes, bands, prefixes;
    FillModeList(modes, true);
    FillADIFBandList(bands, true);
    FillMainPrefixList(prefixes, true);
    ModeEdit = CheckList(MainPanel, "ModeEdit", modes, true);
    BandEdit = CheckList(MainPanel, "BandEdit", bands, false);
    WAZEdit = CheckList(MainPanel, "WAZEdit", Numbers(40), false);
    ITUEdit = CheckList(MainPanel, "ITUEdit", Numbers(90), false);
    UseCountryCheckBox = box(MainPanel, "UseCountryCheckBox", "Country");
    CountryEdit = CheckList(MainPanel, "CountryEdit", prefixes, false);
    // Matches the unticked country box. Only the access is closed: ticks in the list stay and
    // State() still reads them.
    CountryEdit->setEnabled(false);
    connect(UseCountryCheckBox, &QCheckBox::toggled, CountryEdit, &QWidget::setEnabled);

    left->addWidget(FromDateCheckBox, 0, 0);
    left->addWidget(FromDateEdit, 0, 1);
    left->addWidget(ToDateCheckBox, 1, 0);
    left->addWidget(ToDateEdit, 1, 1);
    left->addWidget(new QLabel(QStringLiteral("Callsign"), MainPanel), 2, 0);
    left->addWidget(CallEdit, 2, 1);
    left->addWidget(callsGroup, 3, 0, 1, 2);
    auto* lists = new QGridLayout;
    int column = 0;
    for (auto [caption, list] : {std::pair<const char*, QWidget*>{"Band", BandEdit}, {"Mode", ModeEdit}, {"WAZ", WAZEdit}, {"ITU", ITUEdit}}) {
        lists->addWidget(new QLabel(QLatin1String(caption), MainPanel), 0, column);
        lists->addWidget(list, 1, column++);
    }
    lists->addWidget(UseCountryCheckBox, 0, column);
    lists->addWidget(CountryEdit, 1, column);
    left->addLayout(lists, 4, 0, 1, 2);
    left->setRowStretch(4, 1);

    // Right: continents, club, confirmations, the dupe reduction and the custom rows.
    // It scrolls on a small screen.
    auto* rightScroll = new QScrollArea(splitter);
    rightScroll->setObjectName(QStringLiteral("RightScrollBox"));
    rightScroll->setWidgetResizable(true);
    rightScroll->setFrameShape(QFrame::NoFrame);
    auto* right = new QWidget(rightScroll);
    auto* rightLayout = new QVBoxLayout(right);
    auto* continents = new QHBoxLayout;
    // Makes names such as "UseEUCheckBox". The joined text is a temporary, but box() copies it
    // into the object name before the statement ends.
    for (const char* c : {"EU", "AS", "AF", "NA", "SA", "OC"})
        continents->addWidget(box(right, (QByteArray("Use") + c + "CheckBox").constData(), c));
    rightLayout->addLayout(continents);
    auto* clubRow = new QHBoxLayout;
    clubRow->addWidget(new QLabel(QStringLiteral("Club Name"), right));
    auto* club = new TDropDownComboBox(right);
    club->setEditable(true);
    // The clubs are read each time the list opens, so it shows what the database holds at that
    // moment.
    club->OnDropDown = [this] { ClubNameEditDropDown(); };
    ClubNameEdit = club;
    ClubNameEdit->setObjectName(QStringLiteral("ClubNameEdit"));
    clubRow->addWidget(ClubNameEdit, 1);
    rightLayout->addLayout(clubRow);
    auto* flags = new QGridLayout;
    auto* general = new QVBoxLayout;
    general->addWidget(box(right, "OnlySelectedQSOCheckBox", "Only Selected QSO"));
    general->addWidget(box(right, "QSOVerifiedCheckBox", "QSO Verified"));
    general->addWidget(box(right, "Not_QSOVerifiedCheckBox", "QSO NOT Verified"));
    OR_AND_CheckBox = box(right, "OR_AND_CheckBox", "Operation OR / AND");
    OR_AND_Label = new QLabel(QStringLiteral("AND"), right);
    OR_AND_Label->setObjectName(QStringLiteral("OR_AND_Label"));
    // SetState changes the box with setChecked(), which fires toggled too, so the label also
    // follows a loaded filter. Its first text, AND, fits the unticked box.
    connect(OR_AND_CheckBox, &QCheckBox::toggled, OR_AND_Label,
            [this](bool on) { OR_AND_Label->setText(on ? QStringLiteral("OR") : QStringLiteral("AND")); });
    general->addWidget(OR_AND_CheckBox);
    general->addWidget(OR_AND_Label);
    general->addStretch(1);
    flags->addLayout(general, 0, 0);
    int place = 1;
    for (const auto& [group, prefix] : {std::pair<const char*, const char*>{"Paper QSL", "QSL"},
                                        {"LoTW", "LoTWQSL"},
                                        {"eQSL", "eQSL"},
                                        {"Clublog", "Clublog"},
                                        {"Hamlog", "Hamlog"}}) {
        auto* g = new QGroupBox(QLatin1String(group), right);
        auto* v = new QVBoxLayout(g);
        const QByteArray p(prefix);
        // The prefix "LoTWQSL" gives LoTWQSLRCheckBox, Not_LoTWQSLRCheckBox, LoTWQSLSCheckBox and
        // Not_LoTWQSLSCheckBox. The pairing loop further down relies on the "Not_" beginning.
        v->addWidget(box(g, (p + "RCheckBox").constData(), "QSL received"));
        v->addWidget(box(g, ("Not_" + p + "RCheckBox").constData(), "QSL NOT received"));
        v->addWidget(box(g, (p + "SCheckBox").constData(), "QSL sent"));
        v->addWidget(box(g, ("Not_" + p + "SCheckBox").constData(), "QSL NOT sent"));
        flags->addWidget(g, place / 3, place % 3);
        ++place;
    }
    rightLayout->addLayout(flags);
    DupesQSOCheckComboBox = new QComboBox(right);
    DupesQSOCheckComboBox->setObjectName(QStringLiteral("DupesQSOCheckComboBox"));
    // The state stores the index and not the text, so the order of these items must agree with
    // DupesGroupFields().
    DupesQSOCheckComboBox->addItems(DupesItemTexts());
    rightLayout->addWidget(DupesQSOCheckComboBox);
    auto* scroll = new QScrollArea(right);
    scroll->setObjectName(QStringLiteral("CustomFieldsScrollBox"));
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    for (int i = 0; i < 5; ++i) {
        FindFrame[size_t(i)] = new TFindFrame(i + 1, rows);
        rowsLayout->addWidget(FindFrame[size_t(i)]);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    // One and a half rows high: with a row of 80 pixels this gives 120, so part of the second row
    // shows that there is more to scroll to.
    scroll->setMinimumHeight(3 * FindFrame[0]->sizeHint().height() / 2);
    rightLayout->addWidget(scroll, 1);
    rightScroll->setWidget(right);

    auto* buttons = new QGridLayout;
    int buttonPlace = 0;
    auto button = [&](QPushButton*& b, const char* name, const char* text, std::function<void()> click) {
        b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, std::move(click));
        buttons->addWidget(b, buttonPlace / 3, buttonPlace % 3);
        ++buttonPlace;
    };
    button(FilterButton, "FilterButton", "Set filter", [this] { FilterButtonClick(); });
    button(ClearFilterButton, "ClearFilterButton", "Clear filter", [this] { ClearFilterButtonClick(); });
    button(ClearFormButton, "ClearFormButton", "Clear form", [this] { ClearFormButtonClick(); });
    button(SaveFilterButton, "SaveFilterButton", "Save filter to file", [this] { SaveFilterButtonClick(); });
    button(LoadFilterButton, "LoadFilterButton", "Load filter from file", [this] { LoadFilterButtonClick(); });
    outer->addLayout(buttons);

    // A box and its "Not_" partner are never both ticked.
    for (const QString& name : FindCheckBoxNames()) {
        if (!name.startsWith(QLatin1String("Not_")))
            continue;
        QCheckBox* no = Check(name);
        // Without its first four characters "Not_QSLRCheckBox" becomes "QSLRCheckBox". The lookup
        // needs both boxes to exist, so this loop must stay after the code that creates them; a
        // name without a partner is skipped.
        QCheckBox* yes = Check(name.mid(4));
        if (!no || !yes)
            continue;
        // Unticking the partner fires its own toggled with false, which the other handler ignores,
        // so the two do not chase each other. Both may be off.
        connect(no, &QCheckBox::toggled, yes, [yes](bool on) {
            if (on)
                yes->setChecked(false);
        });
        connect(yes, &QCheckBox::toggled, no, [no](bool on) {
            if (on)
                no->setChecked(false);
        });
    }
    connect(FromDateCheckBox, &QCheckBox::toggled, this, [this] { ApplyDateEditEnabling(); });
    connect(ToDateCheckBox, &QCheckBox::toggled, this, [this] { ApplyDateEditEnabling(); });
    ApplyDateEditEnabling();
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    resize(1000, 640);
}

// The child widgets are destroyed later, by the base class, so they can still be read here.
TFindForm::~TFindForm() { SaveRestoreForm(this, FindViewIni(), srfDestroy); }

// Searches the whole window, the custom rows included, and gives null when there is no such box. A
// window box must therefore not share its name with a box of the rows.
QCheckBox* TFindForm::Check(const QString& name) const { return findChild<QCheckBox*>(name); }

void TFindForm::ApplyDateEditEnabling()
{
    FromDateEdit->setEnabled(FromDateCheckBox->isChecked());
    ToDateEdit->setEnabled(ToDateCheckBox->isChecked());
}

void TFindForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, FindViewIni());
    // Runs after the restore, so the date edits agree with their boxes as they stand then.
    ApplyDateEditEnabling();
}

void TFindForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the next "Set filter" shows the same state.
    SyncFormMenuState(this, false);
    event->accept();
}

// Takes the dates, the calls and the ticks whether or not their boxes are on; what counts is left
// to the Checks. A box that is not found gets no entry, which TFindFilterState::Check() reads as
// false.
TFindFilterState TFindForm::State() const
{
    TFindFilterState s;
    for (const QString& name : FindCheckBoxNames()) {
        if (QCheckBox* b = Check(name))
            s.Checks[name] = b->isChecked();
    }
    s.FromDate = QDateToDateTime(FromDateEdit->date());
    s.ToDate = QDateToDateTime(ToDateEdit->date());
    s.Call = CallEdit->text().trimmed();
    for (int i = 0; i < CallsListBox->count(); ++i)
        s.Calls << CallsListBox->item(i)->text();
    s.Bands = Ticked(BandEdit);
    s.Modes = Ticked(ModeEdit);
    s.WAZ = Ticked(WAZEdit);
    s.ITU = Ticked(ITUEdit);
    s.Countries = Ticked(CountryEdit);
    s.Club = ClubNameEdit->currentText().trimmed();
    // A combo without a selection gives -1, which becomes 0, the item without grouping.
    s.DupesIndex = std::max(0, DupesQSOCheckComboBox->currentIndex());
    for (size_t i = 0; i < FindFrame.size(); ++i)
        s.Rows[i] = FindFrame[i]->State();
    return s;
}

// With `merge` the calls and ticks already in the window stay and those of `s` are added. The
// check boxes, dates, call, club, dupe choice and rows are replaced in either case.
void TFindForm::SetState(const TFindFilterState& s, bool merge)
{
    for (const QString& name : FindCheckBoxNames()) {
        // A box without an entry is unticked. The "Not_" pairs act here too: if a state has both
        // partners ticked, the one later in FindCheckBoxNames() stays on.
        if (QCheckBox* b = Check(name))
            b->setChecked(s.Checks.value(name, false));
    }
    // The whole part is the day: 45000.75 and 45000 give the same date.
    FromDateEdit->setDate(DateTimeToQDate(std::floor(s.FromDate)));
    ToDateEdit->setDate(DateTimeToQDate(std::floor(s.ToDate)));
    CallEdit->setText(s.Call);
    if (!merge)
        CallsListBox->clear();
    for (const QString& c : s.Calls) {
        // Keeps a call from being listed twice, which matters in a merge, where `s` already holds
        // the calls of the window.
        if (CallsListBox->findItems(c, Qt::MatchExactly).isEmpty())
            CallsListBox->addItem(c);
    }
    Tick(BandEdit, s.Bands, merge);
    Tick(ModeEdit, s.Modes, merge);
    Tick(WAZEdit, s.WAZ, merge);
    Tick(ITUEdit, s.ITU, merge);
    Tick(CountryEdit, s.Countries, merge);
    ClubNameEdit->setEditText(s.Club);
    // An index from a file may lie outside the list: with nine items, 12 becomes 8 and -1 becomes
    // 0. The list must not be empty, since std::clamp needs a lower bound that is not above the
    // upper one.
    DupesQSOCheckComboBox->setCurrentIndex(std::clamp(s.DupesIndex, 0, int(DupesQSOCheckComboBox->count()) - 1));
    for (size_t i = 0; i < FindFrame.size(); ++i)
        FindFrame[i]->SetState(s.Rows[i]);
    ApplyDateEditEnabling();
}

// Ends in a slash unless it is empty. An empty folder must stay empty: with a slash added,
// "Filters" would become "/Filters" at the root of the disk, not a path relative to the current
// folder.
QString TFindForm::DataFolder() const
{
    QString f = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    return f;
}

QString TFindForm::FiltersFolder() const { return DataFolder() + QStringLiteral("Filters"); }

namespace {
// The bound with the wait window's Break: the window comes up once a run
// takes half a second and closes when the run ends (one already up for a
// longer task is used and left as it is). While a run waits for Break the
// program's events go on, but for those of its sockets: the log may be
// closed meanwhile, and a QSO that comes in waits until the run ends.
TSqlRunBound WithWaitFormBreak(const TSqlRunBound& bound)
{
    // What one run knows of the wait window: Asked, that the question of opening it is settled;
    // Own, that this run opened it and has to close it.
    struct TWindow {
        bool Asked = false, Own = false;
    };
    // Shared by Break and Ended, and by copies of the bound as well, since copying a std::function
    // copies the pointer and not the record.
    auto window = std::make_shared<TWindow>();
    TSqlRunBound b = bound;
    // Called again and again during a run; true stops it. A Break already in the given bound is
    // asked first and keeps its say. It is captured by value because `bound` is only a reference.
    b.Break = [window, outer = bound.Break](int64_t elapsedMs) {
        if (outer && outer(elapsedMs))
            return true;
        // A run of, say, 200 ms ends without a window and without handling events.
        if (elapsedMs < 500)
            return false;
        // Settled once per run. Asked again after ShowWaitForm, WaitForm() would find this run's
        // own window and take it for that of a longer task, and it would not be closed.
        if (!window->Asked) {
            window->Asked = true;
            window->Own = WaitForm() == nullptr;
            if (window->Own)
                ShowWaitForm(QStringLiteral("Checking the filter..."), true);
        }
        // Lets the click on Break arrive while the run holds this thread, for at most about 20 ms
        // a call, so that the run itself gets on.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, 20);
        return WaitFormBreak.load();
    };
    // The fresh record lets the next run under the same bound, such as a refresh, open a window of
    // its own.
    b.Ended = [window, outer = bound.Ended] {
        if (window->Own)
            CloseWaitForm();
        *window = TWindow();
        if (outer)
            outer();
    };
    return b;
}
}  // namespace

// True only when the new filter is in force. The steps go from building to compiling to a trial
// run, and the log's filter is touched after all of them have passed, so a refusal before that
// leaves the log as it was.
bool TFindForm::FilterButtonClick()
{
    const QString log = FModule.LogName();
    if (log.isEmpty() || !FModule.LogConnection().Connected())
        return false;
    const QString caption = QStringLiteral("Set filter error!");
    const QString userDataBase =
        DataBaseModule ? DataBaseModule->UserDataBasePath() : DataFolder() + QStringLiteral("DATA/UserDataBase.mdb");
    try {
        // The checks prepare on a connection of their own: nothing of the
        // log data set's connection changes, and nothing runs.
        TZrConnection check;
        // Opens the same file as the log, on a connection that lives to the end of the try block,
        // so it serves all the checks below.
        check.Open(FModule.LogConnection().FileName());
        const TFindFilterState state = State();
        TFindFilterResult r = BuildFindFilter(state, log, userDataBase, [&](const QString& where, QString& error) {
            return CheckCustomWhere(check, log, where, error);
        });
        // Warnings do not stop the filter: the user sees them and the checks go on.
        for (const QString& w : r.Warnings)
            MSG(w, QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING, true);
        QString error = r.Error;
        // A step runs only while `error` is empty, so the first reason is the one shown. The
        // returned values are not needed, because a failing check leaves its reason in `error`.
        if (error.isEmpty())
            CheckFilterCompiles(check, log, r.Filter, error);
        // Free SQL may fail only when run, or never end: it is run once on
        // the check's connection before the log is opened on it.
        const bool freeSql = std::any_of(state.Rows.begin(), state.Rows.end(),
                                         [](const TFindFrameState& row) { return row.Use && row.Custom && !row.Where.trimmed().isEmpty(); });
        // Filters made of the window's own fields skip the trial run and get no bound here. The
        // bound must be in r.Filter before the run, which reads it from there.
        if (error.isEmpty() && freeSql) {
            // Every later run of it (the view's keys, a refresh) has the same bound.
            r.Filter.RunBound = WithWaitFormBreak(FilterRunBound);
            TryFilterRun(check, log, r.Filter, *r.Filter.RunBound, error);
        }
        if (!error.isEmpty()) {
            MSG(QStringLiteral("The filter is not set:\r\n") + error, caption, MB_OK | MB_ICONERROR, true);
            return false;
        }
        // A copy, since the next line overwrites the filter. It is needed if the log refuses the
        // new one; an empty FilterStr in it means that no filter was set, and then there is
        // nothing to bring back.
        const TFilterData inForce = FModule.Filter.MainFilter;
        FModule.Filter.MainFilter = r.Filter;
        FModule.LogDataSetOpenAndSort(false);
        if (!FModule.FilterFailure().isEmpty()) {
            // It failed on the log all the same (rows its run did not see):
            // the log module said why and dropped it; the filter in force
            // before comes back.
            if (!inForce.FilterStr.isEmpty()) {
                FModule.Filter.MainFilter = inForce;
                FModule.LogDataSetOpenAndSort(false);
                // In force again: the main window shows it so (the drop released it).
                if (FModule.FilterFailure().isEmpty() && FindFormHooks().FilterSet)
                    FindFormHooks().FilterSet();
            }
            // False even when the earlier filter is back in force: the result speaks of the new
            // one.
            return false;
        }
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), caption, MB_OK | MB_ICONERROR, true);
        return false;
    }
    if (FindFormHooks().FilterSet)
        FindFormHooks().FilterSet();
    return true;
}

// A ClearFilter hook takes over the whole job. Without one, the filter is cleared here and the log
// reopened so that the change takes effect.
void TFindForm::ClearFilterButtonClick()
{
    if (FindFormHooks().ClearFilter) {
        FindFormHooks().ClearFilter();
        return;
    }
    FModule.Filter.ClearMainFilter();
    try {
        FModule.LogDataSetOpenAndSort(true);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TFindForm::ClearFormButtonClick()
{
    TFindFilterState empty;
    // A default state has 0 for both dates, so today is put in to give the date edits a sensible
    // day.
    empty.FromDate = empty.ToDate = QDateToDateTime(TodayUtc());
    SetState(empty, false);
    // SetState has emptied the texts and ticks; Clear() also drops the item selected in the field
    // combo, which an empty edit text leaves in place.
    for (TFindFrame* f : FindFrame)
        f->Clear();
}

bool TFindForm::SaveFilterToFile(const QString& fileName)
{
    // The old file goes first, so the new one holds just the entries written here.
    QFile::remove(fileName);
    TZrIniFile file(fileName);
    WriteFindFilterFile(State(), file);
    if (!file.SaveAnyWay()) {
        MSG(QStringLiteral("Can not write file ") + fileName + u'!', QStringLiteral("Save filter error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool TFindForm::LoadFilterFromFile(const QString& fileName)
{
    if (!QFile::exists(fileName)) {
        MSG(QStringLiteral("File not found: ") + fileName, QStringLiteral("Load filter error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    TZrIniFile file(fileName);
    if (file.LoadFailed()) {
        MSG(QStringLiteral("Can not read file ") + fileName + u'!', QStringLiteral("Load filter error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Starts from the window's state because the read adds calls and ticks to what it is given.
    // With 20M ticked and a file that has 40M, both end up ticked, while dates, club and rows come
    // from the file.
    TFindFilterState s = State();
    ReadFindFilterFile(file, s);
    SetState(s, true);
    return true;
}

void TFindForm::SaveFilterButtonClick()
{
    // Creates the folder at the first save, so the dialog has a place to open in.
    QDir().mkpath(FiltersFolder());
    // When AskFilterFile is set it stands in for the dialog; its first argument is true for saving
    // and false for loading. An empty name means cancelled, and nothing is written.
    const QString name = AskFilterFile ? AskFilterFile(true, FiltersFolder())
                                       : [this] {
                                             QFileDialog d(this, QStringLiteral("Save filter to file"), FiltersFolder(),
                                                           QStringLiteral("Filter files (*.fl)"));
                                             d.setAcceptMode(QFileDialog::AcceptSave);
                                             // The reason for a dialog object here and not the
                                             // static call used for loading: a typed name
                                             // "contest" becomes "contest.fl".
                                             d.setDefaultSuffix(QStringLiteral("fl"));
                                             return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                                                                : QString();
                                         }();
    if (!name.isEmpty())
        SaveFilterToFile(name);
}

void TFindForm::LoadFilterButtonClick()
{
    const QString name = AskFilterFile ? AskFilterFile(false, FiltersFolder())
                                       : QFileDialog::getOpenFileName(this, QStringLiteral("Load filter from file"), FiltersFolder(),
                                                                      QStringLiteral("Filter files (*.fl)"));
    if (!name.isEmpty())
        LoadFilterFromFile(name);
}

// Replaces the list in spite of its name, one call from each line. Blank lines and repeats are
// skipped; the comparison minds case, so "dl1abc" and "DL1ABC" count as two.
bool TFindForm::AddCallsFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MSG(QStringLiteral("Can not open file ") + fileName + u'!', QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Cleared only once the file is open, so a file that can not be opened leaves the list as it
    // was.
    CallsListBox->clear();
    QTextStream in(&f);
    QStringList calls;
    while (!in.atEnd()) {
        const QString call = in.readLine().trimmed();
        if (!call.isEmpty() && !calls.contains(call))
            calls << call;
    }
    CallsListBox->addItems(calls);
    return true;
}

void TFindForm::AddCallsFromFileMenuClick()
{
    const QString name = AskCallsFile ? AskCallsFile()
                                      : QFileDialog::getOpenFileName(this, QStringLiteral("Add calls from file"), DataFolder(),
                                                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!name.isEmpty())
        AddCallsFromFile(name);
}

void TFindForm::ClubNameEditDropDown()
{
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return;
    // Kept because clear() empties the edit and addItems() then selects the first club; the text
    // is put back at the end, so opening the list does not change what was typed.
    const QString text = ClubNameEdit->currentText();
    QStringList clubs;
    try {
        // Held while the query uses the shared connection. The query is declared after the lock
        // and so is destroyed before the lock is released.
        std::lock_guard lock(DataBaseModule->Monitor());
        TZrQuery q(DataBaseModule->UserDataBaseConnection);
        q.SetSQL(QStringLiteral("SELECT DISTINCT Club FROM ClubMembers "));
        q.Exec();
        while (q.Next())
            clubs << q.Value(0).toString();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only after a full read: an exception returns earlier and leaves the old items in
    // place.
    ClubNameEdit->clear();
    ClubNameEdit->addItems(clubs);
    ClubNameEdit->setEditText(text);
}
