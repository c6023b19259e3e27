/*
 * Shows the spot filters of one setup file on tab pages and writes them back. The constructor
 * names the widgets after a group prefix, and the click handlers find the list of a button through
 * that prefix. ShowSetup keeps the file pointer and fills the widgets, edits live in the widgets
 * alone, and SaveSetup writes them to the same file, which must stay alive until then. The two
 * spotter lists pass their drag and drop events to the frame, which checks them and moves the
 * entry.
 */
#include "SetupSpotTelnetFrame.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The position is both the bit number in the stored continent masks and the index into the
// checkbox arrays. Another order would make existing files tick other continents.
const char* const kContinents[6] = {"EU", "AS", "AF", "NA", "SA", "OC"};  // bits 1, 2, 4, 8, 16, 32
// A format of its own keeps dragged text and entries of other lists out: ReadSpotterDrag refuses
// data without it.
const QString kSpotterMime = QStringLiteral("application/x-kavro-spotter");

// Typed and pasted text becomes upper case.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The line edit takes over the string changed here. Acceptable is returned for all input, so
    // the validator converts and refuses nothing.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Fills a check list with `items` and ticks the stored entries. A stored
// entry that is not among `items` (the band plan, modes or countries not
// loaded yet, or a band no longer in the plan) is added ticked, so that a
// save keeps it instead of erasing it.
void FillCheckList(QListWidget* list, const QStringList& items, const TZrIniFile& file, const QString& section,
                   const QString& ident)
{
    list->clear();
    // An item constructed with the list as parent is inserted and owned by it, so no addItem
    // follows. The check state has to be set even when unchecked, as the view draws no box for an
    // item without one.
    auto add = [list](const QString& text, Qt::CheckState state) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(state);
    };
    for (const QString& text : items)
        add(text, Qt::Unchecked);
    // The items have to be in the list before this call, which ticks those of them that the file
    // holds.
    file.ReadCheckListBoxA(section, ident, list);
    QStringList stored;
    file.ReadClearList(section, ident, stored);
    // The comparison ignores case: with 20M and 40M in items and 20m and 6M stored, only 6M is
    // added.
    for (const QString& text : stored)
        if (!text.isEmpty() && !items.contains(text, Qt::CaseInsensitive))
            add(text, Qt::Checked);
}

// Row order is kept, so a sorted list is saved in its sorted order and an unsorted one in the
// order of entry.
QStringList ListItems(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Clears first, so that showing a second file leaves no entries of the first.
void SetListItems(QListWidget* list, const QStringList& items)
{
    list->clear();
    list->addItems(items);
}

// The object name is more than a label: CallButtonClick and CheckButtonClick derive the list from
// it, and CallButtonClick the action as well.
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Has no parent at first; the layout that takes the label gives it one, which then owns it.
QWidget* Note(const QString& text)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// --- Spotter lists -------------------------------------------------------------

TSpotterListBox::TSpotterListBox(TSetupSpotTelnetFrame& frame, const QString& name) : FFrame(frame)
{
    // The name travels in the drag data and is looked up by CallButtonClick, so it must be the
    // group prefix plus "ListBox" and differ between the two lists.
    setObjectName(name);
    // With sorting on, a dropped entry takes its sorted place, wherever in the list it was
    // released.
    setSortingEnabled(true);
    // One entry at a time, as mimeData carries only the first item it is given.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QStringList TSpotterListBox::mimeTypes() const { return {kSpotterMime}; }

// The frame, the list and the entry: a drop checks that it came from the
// other list of the same frame.
QMimeData* TSpotterListBox::mimeData(const QList<QListWidgetItem*>& items) const
{
    // Null data makes the view start no drag.
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // Three parts joined by newlines, which ReadSpotterDrag splits again, so neither name may
    // contain one. Frames are told apart by object name alone, so two frames that are open
    // together need different names.
    const QString text = FFrame.objectName() + u'\n' + objectName() + u'\n' + items.first()->text();
    data->setData(kSpotterMime, text.toUtf8());
    return data;
}

// Null when nothing is selected; otherwise the caller owns the result.
QMimeData* TSpotterListBox::DragData() const { return mimeData(selectedItems()); }

// Enter, move and drop all use the frame's AcceptsSpotterDrop, so the cursor shows during the drag
// whether the lists fit.
void TSpotterListBox::dragEnterEvent(QDragEnterEvent* e)
{
    if (FFrame.AcceptsSpotterDrop(this, e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// Overridden too, since the base view would judge each move by its own rules for the item under
// the cursor.
void TSpotterListBox::dragMoveEvent(QDragMoveEvent* e)
{
    if (FFrame.AcceptsSpotterDrop(this, e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// The frame moves the entry itself; the drag reports a copy, so that the
// source view does not remove anything a second time.
void TSpotterListBox::dropEvent(QDropEvent* e)
{
    if (FFrame.SpotterDrop(this, e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// --- Frame -------------------------------------------------------------------------

QWidget* TSetupSpotTelnetFrame::CallsGroup(const QString& caption, const QString& prefix, bool sorted,
                                          QListWidget*& list)
{
    auto* group = new QGroupBox(caption, this);
    group->setObjectName(prefix + QStringLiteral("GroupBox"));
    // A list passed in is used as it is, which is how the spotter lists with their own drop
    // handling get in. Null makes a plain list here and hands it back through the reference, so
    // the caller's pointer must be set to one or the other before the call. The sorted argument
    // counts only for a list made here.
    if (!list) {
        list = new QListWidget(group);
        list->setObjectName(prefix + QStringLiteral("ListBox"));
        list->setSortingEnabled(sorted);
    }
    auto* edit = new QLineEdit(group);
    edit->setObjectName(prefix + QStringLiteral("AddCallEdit"));
    edit->setValidator(new TUpperCaseValidator(edit));
    auto* add = Button(group, prefix + QStringLiteral("AddCallButton"), QStringLiteral("Add call"));
    auto* del = Button(group, prefix + QStringLiteral("DeleteCallButton"), QStringLiteral("Delete call"));
    auto* clear = Button(group, prefix + QStringLiteral("ClearCallsButton"), QStringLiteral("Clear calls list"));
    // One handler serves the three buttons of each group; it tells them apart by the end of the
    // object name.
    for (QPushButton* b : {add, del, clear})
        connect(b, &QPushButton::clicked, this, [this, b] { CallButtonClick(b); });
    auto* layout = new QVBoxLayout(group);
    // The layout makes the group the parent of the list, also of one passed in without a parent.
    // findChild in CallButtonClick depends on this, as it searches only descendants of the frame.
    layout->addWidget(list, 1);
    layout->addWidget(edit);
    layout->addWidget(add);
    layout->addWidget(del);
    layout->addWidget(clear);
    return group;
}

// Unlike CallsGroup, this makes a new list on each call and overwrites the pointer passed in. The
// list stays empty until ShowSetup fills it.
QWidget* TSetupSpotTelnetFrame::CheckGroup(const QString& caption, const QString& prefix, QListWidget*& list)
{
    auto* group = new QGroupBox(caption, this);
    group->setObjectName(prefix + QStringLiteral("GroupBox"));
    list = new QListWidget(group);
    list->setObjectName(prefix + QStringLiteral("CheckList"));
    auto* all = Button(group, prefix + QStringLiteral("CheckAllButton"), QStringLiteral("Check all"));
    auto* none = Button(group, prefix + QStringLiteral("UncheckAllButton"), QStringLiteral("Uncheck all"));
    connect(all, &QPushButton::clicked, this, [this, all] { CheckButtonClick(all, true); });
    connect(none, &QPushButton::clicked, this, [this, none] { CheckButtonClick(none, false); });
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    layout->addLayout(buttons);
    return group;
}

TSetupSpotTelnetFrame::TSetupSpotTelnetFrame(QWidget* parent) : QWidget(parent)
{
    TopPanel = new QLabel(QStringLiteral("Filters for "), this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFrameShape(QFrame::Panel);
    TopPanel->setMargin(4);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // The tabs stand in the order of these calls. PageControl takes ownership of the page, and
    // PageChange later reads the caption back for the top panel.
    auto page = [this](const QString& name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(name);
        PageControl->addTab(w, caption);
        return w;
    };
    auto checkList = [](QWidget* parent, const QString& name) {
        auto* l = new QListWidget(parent);
        l->setObjectName(name);
        return l;
    };

    // Bands and modes.
    {
        QWidget* p = page(QStringLiteral("BandsModesTabSheet"), QStringLiteral("Bands/Modes"));
        auto* bands = new QGroupBox(QStringLiteral("Bands"), p);
        BandsCheckList = checkList(bands, QStringLiteral("BandsCheckList"));
        (new QVBoxLayout(bands))->addWidget(BandsCheckList);
        auto* modes = new QGroupBox(QStringLiteral("Modes"), p);
        ModesCheckList = checkList(modes, QStringLiteral("ModesCheckList"));
        (new QVBoxLayout(modes))->addWidget(ModesCheckList);
        auto* layout = new QHBoxLayout(p);
        layout->addWidget(bands);
        layout->addWidget(modes);
    }
    // Continents.
    {
        QWidget* p = page(QStringLiteral("ContinentTabSheet"), QStringLiteral("Continent"));
        auto* layout = new QHBoxLayout(p);
        // Box i stands for kContinents[i], which lets ShowSetup and SaveSetup use i as the bit
        // number for both groups.
        auto group = [&](const QString& caption, const QString& prefix, std::array<QCheckBox*, 6>& boxes) {
            auto* g = new QGroupBox(caption, p);
            g->setObjectName(prefix + QStringLiteral("GroupBox"));
            auto* v = new QVBoxLayout(g);
            for (int i = 0; i < 6; ++i) {
                boxes[size_t(i)] = new QCheckBox(QLatin1String(kContinents[i]), g);
                boxes[size_t(i)]->setObjectName(prefix + QLatin1String(kContinents[i]) + QStringLiteral("CheckBox"));
                v->addWidget(boxes[size_t(i)]);
            }
            v->addStretch();
            layout->addWidget(g);
        };
        group(QStringLiteral("Allowed spotter from"), QStringLiteral("Spotter"), SpotterContinentBoxes);
        group(QStringLiteral("Allowed DX from"), QStringLiteral("DX"), DXContinentBoxes);
    }
    // Spotters.
    {
        QWidget* p = page(QStringLiteral("SpotterTabSheet"), QStringLiteral("Spotter"));
        auto* layout = new QVBoxLayout(p);
        layout->addWidget(Note(QStringLiteral("Active spotter list: double click - insert call to Allowed spotter list.\r\n"
                                              "Use Drag-and-Drop to move calls between Allowed and Hide spotter list.")));
        auto* row = new QHBoxLayout;
        HideSpotter_ListBox = new TSpotterListBox(*this, QStringLiteral("HideSpotter_ListBox"));
        AllowedSpotter_ListBox = new TSpotterListBox(*this, QStringLiteral("AllowedSpotter_ListBox"));
        // CallsGroup wants a reference to a QListWidget pointer, to which a TSpotterListBox
        // pointer cannot bind, hence these two copies. As they are not null, CallsGroup keeps the
        // lists made above.
        QListWidget* hide = HideSpotter_ListBox;
        QListWidget* allowed = AllowedSpotter_ListBox;
        row->addWidget(CallsGroup(QStringLiteral("HIDE spots from"), QStringLiteral("HideSpotter_"), true, hide));
        row->addWidget(CallsGroup(QStringLiteral("Get spots ONLY from"), QStringLiteral("AllowedSpotter_"), true, allowed));
        auto* active = new QGroupBox(QStringLiteral("Active spotter"), p);
        active->setObjectName(QStringLiteral("ActiveSpotter_GroupBox"));
        ActiveSpotter_ListBox = new QListWidget(active);
        ActiveSpotter_ListBox->setObjectName(QStringLiteral("ActiveSpotter_ListBox"));
        ActiveSpotter_ListBox->setSortingEnabled(true);
        connect(ActiveSpotter_ListBox, &QListWidget::itemDoubleClicked, this, [this] { ActiveSpotterDblClick(); });
        (new QVBoxLayout(active))->addWidget(ActiveSpotter_ListBox);
        row->addWidget(active);
        layout->addLayout(row, 1);
    }
    // Countries.
    {
        QWidget* p = page(QStringLiteral("CountryTabSheet"), QStringLiteral("Country"));
        auto* layout = new QHBoxLayout(p);
        layout->addWidget(CheckGroup(QStringLiteral("Allowed country"), QStringLiteral("AllowedCountry_"), AllowedCountry_CheckList));
        layout->addWidget(CheckGroup(QStringLiteral("Hide country"), QStringLiteral("HideCountry_"), HideCountry_CheckList));
    }
    // Calls.
    {
        QWidget* p = page(QStringLiteral("CallsTabSheet"), QStringLiteral("Calls"));
        auto* layout = new QHBoxLayout(p);
        // Null asks CallsGroup to make the lists. They are created unsorted, so calls keep the
        // order in which they were stored and added.
        HideCalls_ListBox = nullptr;
        AllowedCalls_ListBox = nullptr;
        layout->addWidget(CallsGroup(QStringLiteral("Hide calls"), QStringLiteral("HideCalls_"), false, HideCalls_ListBox));
        layout->addWidget(CallsGroup(QStringLiteral("Allowed calls"), QStringLiteral("AllowedCalls_"), false, AllowedCalls_ListBox));
    }
    // Exceptions.
    {
        QWidget* p = page(QStringLiteral("ExceptionsTabSheet"), QStringLiteral("Exceptions for calls/countries"));
        auto* layout = new QVBoxLayout(p);
        layout->addWidget(Note(QStringLiteral("Here you can set countries and calls that will not be affected by the filters set in previous tabs.")));
        auto* row = new QHBoxLayout;
        ExceptedCalls_ListBox = nullptr;
        row->addWidget(CheckGroup(QStringLiteral("Excepted country"), QStringLiteral("ExceptedCountry_"), ExceptedCountry_CheckList));
        row->addWidget(CallsGroup(QStringLiteral("Excepted calls"), QStringLiteral("ExceptedCalls_"), false, ExceptedCalls_ListBox));
        layout->addLayout(row, 1);
    }

    // Connected after the pages exist, because adding the first tab already changes the current
    // page and would run PageChange during construction.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChange(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TopPanel);
    layout->addWidget(PageControl, 1);
}

QString TSetupSpotTelnetFrame::TopPanelText() const { return TopPanel->text(); }
// Call this before ShowSetup, which takes the text as the base caption. A text set later is
// replaced at the next change of page.
void TSetupSpotTelnetFrame::SetTopPanelText(const QString& text) { TopPanel->setText(text); }

void TSetupSpotTelnetFrame::ShowSetup(TZrIniFile* setupFile)
{
    // Null leaves the widgets as they are and makes SaveSetup return false.
    FSetupFile = setupFile;
    if (!FSetupFile)
        return;
    const TZrIniFile& f = *FSetupFile;
    QStringList items;
    FillADIFBandList(items, true);
    FillCheckList(BandsCheckList, items, f, QStringLiteral("Bands"), QStringLiteral("Band"));
    FillModeList(items, true);
    FillCheckList(ModesCheckList, items, f, QStringLiteral("Modes"), QStringLiteral("Mode"));

    // A missing value reads as 0, which leaves the six boxes of that group unticked.
    const int32_t spotter = f.ReadInteger(QStringLiteral("Continents"), QStringLiteral("Spotter"), 0);
    const int32_t dx = f.ReadInteger(QStringLiteral("Continents"), QStringLiteral("DX"), 0);
    for (int i = 0; i < 6; ++i) {
        // A stored 5 is 1 + 4, so i = 0 and i = 2 match and EU and AF are ticked.
        SpotterContinentBoxes[size_t(i)]->setChecked((spotter & (1 << i)) != 0);
        DXContinentBoxes[size_t(i)]->setChecked((dx & (1 << i)) != 0);
    }

    auto list = [&f](QListWidget* box, const QString& section, const QString& ident) {
        QStringList stored;
        f.ReadClearList(section, ident, stored);
        SetListItems(box, stored);
    };
    list(AllowedSpotter_ListBox, QStringLiteral("AllowedSpotter"), QStringLiteral("Spotter"));
    list(HideSpotter_ListBox, QStringLiteral("HideSpotter"), QStringLiteral("Spotter"));

    // One list of countries feeds the three check lists; each takes its ticks from its own
    // section.
    FillMainPrefixList(items, false);
    FillCheckList(AllowedCountry_CheckList, items, f, QStringLiteral("AllowedCountry"), QStringLiteral("Country"));
    FillCheckList(HideCountry_CheckList, items, f, QStringLiteral("HideCountry"), QStringLiteral("Country"));
    FillCheckList(ExceptedCountry_CheckList, items, f, QStringLiteral("ExceptedCountry"), QStringLiteral("Country"));

    list(AllowedCalls_ListBox, QStringLiteral("AllowedCalls"), QStringLiteral("Calls"));
    list(HideCalls_ListBox, QStringLiteral("HideCalls"), QStringLiteral("Calls"));
    list(ExceptedCalls_ListBox, QStringLiteral("ExceptedCalls"), QStringLiteral("Calls"));

    // Stored without a page name, so that PageChange can append one: "Filters for A" becomes
    // "Filters for A: Bands/Modes".
    FTopPanelCaption = TopPanel->text();
    PageChange();
}

bool TSetupSpotTelnetFrame::SaveSetup()
{
    if (!FSetupFile)
        return false;
    TZrIniFile& f = *FSetupFile;
    // Each section and key written here has its twin in ShowSetup. A name changed in one of the
    // two only would leave that filter empty at the next load.
    f.WriteCheckListBoxA(QStringLiteral("Bands"), QStringLiteral("Band"), BandsCheckList);
    f.WriteCheckListBoxA(QStringLiteral("Modes"), QStringLiteral("Mode"), ModesCheckList);
    int32_t spotter = 0, dx = 0;
    for (int i = 0; i < 6; ++i) {
        // The reverse of the bit test in ShowSetup: EU and OC ticked give 1 | 32 = 33. Both masks
        // start at 0, so an unticked box clears its bit in the file.
        spotter |= SpotterContinentBoxes[size_t(i)]->isChecked() ? (1 << i) : 0;
        dx |= DXContinentBoxes[size_t(i)]->isChecked() ? (1 << i) : 0;
    }
    f.WriteInteger(QStringLiteral("Continents"), QStringLiteral("Spotter"), spotter);
    f.WriteInteger(QStringLiteral("Continents"), QStringLiteral("DX"), dx);
    f.WriteList(QStringLiteral("AllowedSpotter"), QStringLiteral("Spotter"), ListItems(AllowedSpotter_ListBox));
    f.WriteList(QStringLiteral("HideSpotter"), QStringLiteral("Spotter"), ListItems(HideSpotter_ListBox));
    f.WriteList(QStringLiteral("AllowedCalls"), QStringLiteral("Calls"), ListItems(AllowedCalls_ListBox));
    f.WriteList(QStringLiteral("HideCalls"), QStringLiteral("Calls"), ListItems(HideCalls_ListBox));
    f.WriteList(QStringLiteral("ExceptedCalls"), QStringLiteral("Calls"), ListItems(ExceptedCalls_ListBox));
    f.WriteCheckListBoxA(QStringLiteral("AllowedCountry"), QStringLiteral("Country"), AllowedCountry_CheckList);
    f.WriteCheckListBoxA(QStringLiteral("HideCountry"), QStringLiteral("Country"), HideCountry_CheckList);
    f.WriteCheckListBoxA(QStringLiteral("ExceptedCountry"), QStringLiteral("Country"), ExceptedCountry_CheckList);
    // A false result therefore has two causes: no setup file was given, or the save itself
    // reported failure.
    return f.SaveAnyWay();
}

// Built from the stored base caption and not from the text on show, so page names do not pile up.
void TSetupSpotTelnetFrame::PageChange()
{
    TopPanel->setText(FTopPanelCaption + QStringLiteral(": ") + PageControl->tabText(PageControl->currentIndex()));
}

void TSetupSpotTelnetFrame::CallButtonClick(QPushButton* button)
{
    const QString name = button->objectName();
    // "HideCalls_AddCallButton" gives the prefix "HideCalls_" and so the list "HideCalls_ListBox".
    // A name without an underscore gives an empty prefix, for which no list is found, and the
    // click does nothing.
    const QString prefix = name.left(name.indexOf(u'_') + 1);
    auto* list = findChild<QListWidget*>(prefix + QStringLiteral("ListBox"));
    if (!list)
        return;
    if (name.endsWith(QStringLiteral("AddCallButton"))) {
        auto* edit = findChild<QLineEdit*>(prefix + QStringLiteral("AddCallEdit"));
        // Blank input adds nothing and stays in the edit; otherwise the trimmed call is added and
        // the edit is emptied for the next one.
        if (edit && !edit->text().trimmed().isEmpty()) {
            list->addItem(edit->text().trimmed());
            edit->clear();
        }
    } else if (name.endsWith(QStringLiteral("DeleteCallButton"))) {
        // A list can have a current item that is not selected, and then nothing is deleted.
        // takeItem only detaches the item, so it has to be deleted here.
        if (list->count() > 0 && list->currentItem() && list->currentItem()->isSelected())
            delete list->takeItem(list->currentRow());
    } else if (name.endsWith(QStringLiteral("ClearCallsButton"))) {
        list->clear();
    }
}

void TSetupSpotTelnetFrame::CheckButtonClick(QPushButton* button, bool check)
{
    const QString name = button->objectName();
    auto* list = findChild<QListWidget*>(name.left(name.indexOf(u'_') + 1) + QStringLiteral("CheckList"));
    if (!list)
        return;
    // Hidden during the loop so that a long country list is not repainted for each item. The early
    // return above comes before this, so the list is always shown again.
    list->setVisible(false);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    list->setVisible(true);
}

void TSetupSpotTelnetFrame::ActiveSpotterDblClick()
{
    QListWidgetItem* item = ActiveSpotter_ListBox->currentItem();
    // Guards against a current item that is not the marked one, as in the delete branch of
    // CallButtonClick.
    if (!item || !item->isSelected())
        return;
    // A second double click on the same spotter adds nothing. The entry is copied and stays in the
    // active list.
    if (AllowedSpotter_ListBox->findItems(item->text(), Qt::MatchExactly).isEmpty())
        AllowedSpotter_ListBox->addItem(item->text());
}

namespace {

// The parts of the dragged text, in the order in which mimeData writes them.
struct TSpotterDrag {
    QString Frame, List, Text;
};

bool ReadSpotterDrag(const QMimeData* data, TSpotterDrag& drag)
{
    if (!data || !data->hasFormat(kSpotterMime))
        return false;
    const QStringList parts = QString::fromUtf8(data->data(kSpotterMime)).split(u'\n');
    // split keeps empty parts, so an empty name still counts towards the three. An empty call is
    // refused, as there would be no entry to move. On false, drag is left unchanged.
    if (parts.size() != 3 || parts[2].isEmpty())
        return false;
    drag = {parts[0], parts[1], parts[2]};
    return true;
}

}  // namespace

bool TSetupSpotTelnetFrame::AcceptsSpotterDrop(const QListWidget* target, const QMimeData* data) const
{
    TSpotterDrag drag;
    // The same two list names exist in each frame, so the frame name has to match as well.
    if (!ReadSpotterDrag(data, drag) || drag.Frame != objectName())
        return false;
    // The only source allowed is the opposite list: a drop on HideSpotter_ListBox must come from
    // AllowedSpotter_ListBox and the other way round. A drop back on its own list fails the name
    // test below, and another target has no source at all.
    const QListWidget* source = target == HideSpotter_ListBox      ? AllowedSpotter_ListBox
                                : target == AllowedSpotter_ListBox ? HideSpotter_ListBox
                                                                   : nullptr;
    return source && drag.List == source->objectName();
}

bool TSetupSpotTelnetFrame::SpotterDrop(QListWidget* target, const QMimeData* data)
{
    // After this test the target is one of the two spotter lists and the data is readable, so the
    // choice of source below needs no third case and the second read cannot fail.
    if (!AcceptsSpotterDrop(target, data))
        return false;
    TSpotterDrag drag;
    ReadSpotterDrag(data, drag);
    QListWidget* source = target == HideSpotter_ListBox ? AllowedSpotter_ListBox : HideSpotter_ListBox;
    const QList<QListWidgetItem*> found = source->findItems(drag.Text, Qt::MatchExactly);
    // The entry is looked up by text at the drop. If it is no longer in the source list, nothing
    // is added to the target either.
    if (found.isEmpty())
        return false;
    target->addItem(drag.Text);
    // Only the first match leaves the source, one entry for the one added. The item is detached by
    // takeItem and then freed here.
    delete source->takeItem(source->row(found.first()));
    return true;
}

// Replaces the whole list. SaveSetup does not write these entries; they serve only as a source for
// AllowedSpotter_ListBox.
void TSetupSpotTelnetFrame::SetActiveSpotters(const QStringList& spotters) { SetListItems(ActiveSpotter_ListBox, spotters); }
