/*
 * Runs a set of spot list windows, each narrowing the spots held by one shared TNorwickForm by
 * band, mode and call text. A window's position in the BandReviewWindows() list gives its object
 * name, and that name is the settings section it reads when built and writes in SaveSection.
 * Listener events, filter changes and title clicks all end in RefreshSpotTable, which fills the
 * grid from the store. Closing a window drops its section and renumbers the rest, while deleting
 * it directly saves the section for a later restore.
 */
#include "BandReviewForm.h"
#include "ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridSettingsForm.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kAll = QStringLiteral("ALL");

QString ReviewSection(int index) { return QStringLiteral("BandReview%1").arg(index); }

std::vector<TSpotGridColumnDef> BandReviewColumns()
{
    return {{"DXCall", "DXCall"}, {"DateTimeSpot", "Time"}, {"Freq", "Freq"},   {"SpotterCall", "Spotter"},
            {"Info", "Info"},     {"LoTWUser", "L"},        {"eQSLUser", "E"},  {"HamlogUser", "H"},
            {"Mode", "Mode"},     {"IOTA", "IOTA"},         {"Country", "Country"}};
}

// "ALL" gets index 0, which RefreshSpotTable reads as no filter. A saved text that is no longer in
// the list gives -1 from findText and falls back to 0.
void FillCombo(QComboBox* combo, QStringList items, const QString& selected)
{
    items.removeDuplicates();
    combo->addItem(kAll);
    combo->addItems(items);
    const int i = combo->findText(selected);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

TZrIniFile* StationView() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// Counts up from 0 to the first missing section: with 0, 1 and 3 stored, 0 and 1 go and 3 stays.
// The indices must therefore have no gaps, which closeEvent ensures by renaming.
void EraseReviewSections(TZrIniFile* view)
{
    if (!view)
        return;
    for (int i = 0; view->SectionExists(ReviewSection(i)); ++i)
        view->EraseSection(ReviewSection(i));
}

}  // namespace

std::vector<QPointer<TBandReviewForm>>& BandReviewWindows()
{
    static std::vector<QPointer<TBandReviewForm>> windows;
    return windows;
}

std::function<QMenu*()>& BandReviewMenuHost()
{
    static std::function<QMenu*()> host;
    return host;
}

// The window joins the list first because its index makes its name, and the name picks the section
// read below. Stored values go into the controls before their change signals are connected, so
// restoring them starts no refresh; one fill follows at the end.
TBandReviewForm::TBandReviewForm(TNorwickForm& norwick, QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni)
    : TSpotListForm(norwick, QStringLiteral("ClusterGrid"), BandReviewColumns(), owner, mainIni, viewIni)
{
    BandReviewWindows().push_back(this);
    const int index = int(BandReviewWindows().size()) - 1;
    setObjectName(ReviewSection(index));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    ModeComboBox = new QComboBox(this);
    ModeComboBox->setObjectName(QStringLiteral("ModeComboBox"));
    BandComboBox = new QComboBox(this);
    BandComboBox->setObjectName(QStringLiteral("BandComboBox"));
    DXCallEdit = new QLineEdit(this);
    DXCallEdit->setObjectName(QStringLiteral("DXCallEdit"));
    DXCallEdit->setToolTip(QStringLiteral("Show only sposts with call (Masks *,?  support)"));
    TopPanel = new QLabel(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(ModeComboBox);
    top->addWidget(BandComboBox);
    top->addWidget(DXCallEdit);
    top->addWidget(TopPanel, 1);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);

    PopupMenu = new QMenu(this);
    const auto item = [this](const char* name, const char* caption, bool checkable) {
        QAction* a = PopupMenu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    ShowOnlyColoredSpotsMenu = item("ShowOnlyColoredSpotsMenu", "Show only colored spots", true);
    DoubleClickMenu = item("DoubleClickMenu", "Use double click for insert spots", true);
    CallInsertOnlyMenu = item("CallInsertOnlyMenu", "Click DXCall - insert call to QSOEntry without change freq", true);
    CountryNameMenu = item("CountryNameMenu", "Show country name", true);
    QAction* columns = item("SetupColumnsMenu", "Setup columns", false);
    connect(ShowOnlyColoredSpotsMenu, &QAction::triggered, this, [this] { FNorwick.DoEvent(devRefresh); });
    connect(DoubleClickMenu, &QAction::triggered, this, [this] {
        if (TZrIniFile* view = ViewIni())
            view->WriteBool(objectName(), QStringLiteral("DoubleClickMenu_Checked"), DoubleClickMenu->isChecked());
    });
    connect(CountryNameMenu, &QAction::triggered, this, [this] {
        // The function returns the prefix itself when no country name is found; null switches the
        // translation off. Row data stay as they are, so a repaint is enough.
        Model->CountryText = CountryNameMenu->isChecked() ? std::function<QString(const QString&)>([](const QString& prefix) {
            TCountryData data;
            GetCountryDataByMainPrefix(prefix, data);
            return data.Country.isEmpty() ? prefix : data.Country;
        })
                                                          : nullptr;
        Grid->viewport()->update();
    });
    // The name is read at click time, so the suffix follows a Rename. For BandReview0 it is
    // "_BandReview0", the tail of the "ClusterGrid_BandReview0" used to save and restore the
    // columns.
    connect(columns, &QAction::triggered, this,
            [this] { SetGridFontHeight(ShowGridSettingsForm(*Grid, QStringLiteral("_") + objectName())); });

    QString band, mode;
    if (TZrIniFile* view = ViewIni()) {
        const QString s = objectName();
        SortField = view->ReadString(s, QStringLiteral("SortField"), QString());
        SortASC = view->ReadBool(s, QStringLiteral("SortASC"), true);
        band = view->ReadString(s, QStringLiteral("Band"), QString());
        mode = view->ReadString(s, QStringLiteral("Mode"), QString());
        DoubleClickMenu->setChecked(view->ReadBool(s, QStringLiteral("DoubleClickMenu.Checked"), false));
        ShowOnlyColoredSpotsMenu->setChecked(view->ReadBool(s, QStringLiteral("ShowOnlyColoredSpotsMenu.Checked"), false));
        CallInsertOnlyMenu->setChecked(view->ReadBool(s, QStringLiteral("CallInsertOnlyMenu.Checked"), false));
        DXCallEdit->setText(view->ReadString(s, QStringLiteral("DXCallEdit.Text"), QString()));
        SaveRestoreForm(this, view, srfCreate, [this](QAction* a) { SwitchFormOnTop(this, a); });
        try {
            SetGridFontHeight(RestoreColumns(*Grid, *view, QStringLiteral("ClusterGrid_") + s));
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    }
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    FillModeList(modes, true);
    FillCombo(BandComboBox, bands, band);
    FillCombo(ModeComboBox, modes, mode);
    if (TZrIniFile* main = MainIni())
        TablePosition = main->ReadInteger(QStringLiteral("ClusterSetup"), QStringLiteral("SortSpot"), 0);
    if (QMenu* menu = BandReviewMenuHost() ? BandReviewMenuHost()() : nullptr) {
        MainFormMenuItem = menu->addAction(objectName());
        MainFormMenuItem->setObjectName(objectName() + QStringLiteral("Menu"));
        MainFormMenuItem->setCheckable(true);
        MainFormMenuItem->setChecked(true);
        // The click has already toggled the tick when this runs. Bringing back a minimised window
        // would leave its item unticked, so the tick is set again.
        connect(MainFormMenuItem, &QAction::triggered, this, [this] {
            if (isVisible() && !isMinimized()) {
                close();
            } else {
                showNormal();
                raise();
                MainFormMenuItem->setChecked(true);
            }
        });
    }
    connect(BandComboBox, &QComboBox::currentTextChanged, this, [this] { FilterChanged(); });
    connect(ModeComboBox, &QComboBox::currentTextChanged, this, [this] { FilterChanged(); });
    // Lower-case input is replaced, and setText fires this signal again. The inner call refreshes
    // and the outer one returns, so pasting "r1" refreshes once, with "R1".
    connect(DXCallEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            DXCallEdit->setText(t.toUpper());
            return;
        }
        FilterChanged();
    });
    resize(560, 240);
    RefreshSpotTable(true, SortField, false);
    TNorwickListener l;
    l.RefreshSpots = [this](bool reset) { RefreshSpotTable(reset, SortField, false); };
    // The callback holds this, so the id is kept for the destructor to unregister it.
    FListener = FNorwick.AddListener(std::move(l));
}

// A window destroyed without closeEvent, as in CloseBandReviewWindows, still has its list entry
// and index name, so it saves its section and leaves the list here. After closeEvent that is
// skipped, since saving would write a section ending in "_Deleted".
TBandReviewForm::~TBandReviewForm()
{
    FNorwick.RemoveListener(FListener);
    if (!FClosing) {
        SaveSection();
        auto& list = BandReviewWindows();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete MainFormMenuItem;
}

// Writes under the current object name, so a changed index needs Rename first. Band and mode are
// stored as text, not as combo index, so a reordered list still restores the right one.
void TBandReviewForm::SaveSection()
{
    TZrIniFile* view = ViewIni();
    if (!view)
        return;
    const QString s = objectName();
    SaveFormPos(this, view);
    view->WriteBool(s, QStringLiteral("DoubleClickMenu.Checked"), DoubleClickMenu->isChecked());
    view->WriteBool(s, QStringLiteral("ShowOnlyColoredSpotsMenu.Checked"), ShowOnlyColoredSpotsMenu->isChecked());
    view->WriteBool(s, QStringLiteral("CallInsertOnlyMenu.Checked"), CallInsertOnlyMenu->isChecked());
    view->WriteString(s, QStringLiteral("DXCallEdit.Text"), DXCallEdit->text());
    view->WriteString(s, QStringLiteral("SortField"), SortField);
    view->WriteBool(s, QStringLiteral("SortASC"), SortASC);
    view->WriteString(s, QStringLiteral("Band"), BandComboBox->currentText());
    view->WriteString(s, QStringLiteral("Mode"), ModeComboBox->currentText());
    SaveColumns(*Grid, *view, QStringLiteral("ClusterGrid_") + s);
}

// Changes names only; the section stored under the old name stays until SaveBandReviewWindows
// erases and rewrites them all.
void TBandReviewForm::Rename(int index)
{
    setObjectName(ReviewSection(index));
    if (MainFormMenuItem) {
        MainFormMenuItem->setText(objectName());
        MainFormMenuItem->setObjectName(objectName() + QStringLiteral("Menu"));
    }
}

// The filter is built anew from the controls on each call. Index 0 leaves its field at the
// default; other texts are wrapped in marks, so "20M" becomes "#20M#". The sort field is passed
// through, and changeSortOrder is true when a column title was clicked.
void TBandReviewForm::RefreshSpotTable(bool resetStopScrollSpots, const QString& sortFieldName, bool changeSortOrder)
{
    TSpotTableFilter filter;
    if (BandComboBox->currentIndex() > 0)
        filter.BandFilter = u'#' + BandComboBox->currentText() + u'#';
    if (ModeComboBox->currentIndex() > 0)
        filter.ModeFilter = u'#' + ModeComboBox->currentText() + u'#';
    filter.ShowOnlySpotsToDXCall = DXCallEdit->text().trimmed();
    filter.ShowOnlyColoredSpots = ShowOnlyColoredSpotsMenu->isChecked();
    filter.TimeLifeSpot = ClusterSpotLifeTime();
    FillFromStore(FNorwick.SpotsData, filter, resetStopScrollSpots, sortFieldName, changeSortOrder);
    SetCaption(QStringLiteral("Band: ") + BandComboBox->currentText() + QStringLiteral(" / Mode:") + ModeComboBox->currentText());
}

void TBandReviewForm::FilterChanged() { RefreshSpotTable(true, SortField, false); }

void TBandReviewForm::SortByTitle(const QString& field) { RefreshSpotTable(true, field, true); }

void TBandReviewForm::ShowPause(bool paused) { TopPanel->setText(paused ? QStringLiteral("*** Scrolling paused! ***") : QString()); }

void TBandReviewForm::showEvent(QShowEvent* event)
{
    TSpotListForm::showEvent(event);
    if (TZrIniFile* view = ViewIni())
        RestoreFormStateAndStyle(this, view);
    FNorwick.DoEvent(devRefresh);
}

// FClosing keeps the destructor from saving. Leaving the list before the loop gives the others
// their new positions, and the "_Deleted" name frees the old one before another window takes it.
// With windows 0, 1 and 2 open, closing 1 renames 2 to BandReview1; then sections 0 to 2 are
// erased and 0 and 1 written.
void TBandReviewForm::closeEvent(QCloseEvent* event)
{
    // The window's settings go with it; the later windows move down one index.
    FClosing = true;
    delete MainFormMenuItem;
    MainFormMenuItem = nullptr;
    auto& list = BandReviewWindows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    setObjectName(objectName() + QStringLiteral("_Deleted"));
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i])
            list[i]->Rename(int(i));
    SaveBandReviewWindows(ViewIni());
    TSpotListForm::closeEvent(event);
}

// The main window's handler gets the key first; the base class sees it only when no handler is set
// or it returns false.
void TBandReviewForm::keyPressEvent(QKeyEvent* event)
{
    if (ClusterHooks().MainFormKeyDown && ClusterHooks().MainFormKeyDown(event->key(), event->modifiers()))
        return;
    TSpotListForm::keyPressEvent(event);
}

// A right click opens the menu and is swallowed. A left click, or another button with Ctrl and Alt
// held, goes to SpotGridMouseDown and then on to the base filter as well.
bool TBandReviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            PopupMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() == Qt::LeftButton || ((mouse->modifiers() & Qt::ControlModifier) && (mouse->modifiers() & Qt::AltModifier))) {
            SpotGridMouseDown(
                FNorwick, Grid, Model, mouse->modifiers(), DoubleClickMenu->isChecked(),
                event->type() == QEvent::MouseButtonDblClick, mouse->position().toPoint(),
                [this](int row, int column) {
                    // A row without data inserts nothing. The last argument is the inverse of the
                    // tick that asks for the call without a frequency change.
                    if (const TSpotGridRow* r = Model->RowAt(row))
                        InsertSpotFromGridRow(*r, Model->ColumnDefs()[size_t(column)].Field, !CallInsertOnlyMenu->isChecked());
                },
                [this] { SetStopScrollSpots(false); });
        }
    }
    return TSpotListForm::eventFilter(watched, event);
}

// --- The list ------------------------------------------------------------------------

TBandReviewForm* OpenBandReviewWindow(TNorwickForm& norwick, QWidget* owner, TZrIniFile* viewIni)
{
    auto* form = new TBandReviewForm(norwick, owner, nullptr, viewIni);
    // Only a window without a stored place is positioned anew, before it is shown.
    if (!FormHasStoredPlace(form))
        PlaceNewForm(form, owner);
    form->show();
    return form;
}

void RestoreBandReviewWindows(TNorwickForm& norwick, QWidget* owner, TZrIniFile* viewIni)
{
    TZrIniFile* view = viewIni ? viewIni : StationView();
    if (!view)
        return;
    // Starting at the number of open windows keeps a second call from opening the same sections
    // twice. Each new window appends itself, so i stays equal to the index it takes.
    for (int i = int(BandReviewWindows().size()); view->SectionExists(ReviewSection(i)); ++i)
        OpenBandReviewWindow(norwick, owner, viewIni);
}

// The windows are deleted, not closed, because closeEvent would drop their sections. Erasing first
// clears leftovers; each destructor then writes its own section.
void CloseBandReviewWindows(TZrIniFile* viewIni)
{
    EraseReviewSections(viewIni ? viewIni : StationView());
    // A copy is walked because each destructor erases its entry from the real list.
    const std::vector<QPointer<TBandReviewForm>> windows = BandReviewWindows();
    for (const QPointer<TBandReviewForm>& w : windows)
        delete w.data();
    BandReviewWindows().clear();
}

// With three sections stored and two windows open, the third would bring back a closed window at
// the next restore, so erasing comes before writing.
void SaveBandReviewWindows(TZrIniFile* viewIni)
{
    EraseReviewSections(viewIni ? viewIni : StationView());
    for (const QPointer<TBandReviewForm>& w : BandReviewWindows())
        if (w)
            w->SaveSection();
}

void RefreshBandReviewWindows(bool resetStopScrollSpots)
{
    for (const QPointer<TBandReviewForm>& w : BandReviewWindows())
        if (w)
            w->RefreshSpotTable(resetStopScrollSpots, w->SortField, false);
}

void BandReviewWindowsGlobalCatProc()
{
    for (const QPointer<TBandReviewForm>& w : BandReviewWindows())
        if (w)
            w->GlobalCatProc();
}

// The position is kept in each window and also applied at once by scrolling, without refilling the
// grid.
void SetBandReviewScrollMode(int position)
{
    for (const QPointer<TBandReviewForm>& w : BandReviewWindows())
        if (w) {
            w->TablePosition = position;
            ScrollSpotGridToEnd(*w->Grid, w->SortASC, position, false);
        }
}

void BandReviewWindowsFontChanged()
{
    for (const QPointer<TBandReviewForm>& w : BandReviewWindows())
        if (w)
            w->SetGridFontHeight(w->GridFontHeight());
}
