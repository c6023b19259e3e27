/*
 * Shows the log data set as a table with its own scroll bar, an info panel on the current QSO's
 * country, a search panel, a status line and a context menu. The data set holds the current
 * record: clicks, keys and the bar move it, the table model reports the new row, and
 * CurrentRowChanged brings selection, bar, counters and info panel into step. Commands that
 * rewrite the log table then refresh or reopen the data set, and a reopening must be followed by
 * AfterLogOpen. The ticks of the menu items are themselves the settings for editing and drawing,
 * so they are read where needed and saved with the window.
 */
#include "GridForm.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/station/ProgramServices.h"
#include "GridColumns.h"
#include "DeleteQSOForm.h"
#include "GroupEditForm.h"
#include "GridSearchPanel.h"
#include "GridSettingsForm.h"
#include "LogGridPaint.h"
#include "LogGridSql.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "log/LogTableModel.h"
#include "log/QSORecordOps.h"
#include "controls/HotKeys.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "GridLogTools.h"
#include "qso/dialogs/ColorQSOForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/entrytools/MyDataForQSOForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/call/HintWindow.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/FndCall.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QColorDialog>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QFontDialog>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// Set by the constructor and cleared by the destructor, which first checks that it still points to
// the form being destroyed: a form built later keeps its own entry when the earlier one goes.
TGridForm* GGridForm = nullptr;

// The grid as an owner of the current call: the log data set's current QSO.
class TGridCallOwner : public TActiveCallOwner {
public:
    TGridCallOwner(TGridForm& form, TLogDataModule& module) : FForm(form), FModule(module) {}
    TActiveCallOwnerKind OwnerKind() const override { return TActiveCallOwnerKind::Grid; }
    QWidget* OwnerWindow() override { return &FForm; }
    QString OwnerCall() const override { return Field("Call").toString(); }
    QString OwnerBandADIF() const override { return Field("BandADIF_Rx").toString(); }
    // The field is multiplied by a million and rounded to the nearest whole number: 14.195 gives
    // 14195000. A plain cast would cut off the fraction, and a product that lands a hair below the
    // whole number would come out one too small.
    uint64_t OwnerFreq() const override { return uint64_t(std::llround(Field("Freq_Rx").toDouble() * 1e6)); }
    QString OwnerMode() const override { return Field("Mode").toString(); }
    TCountryData OwnerCountryData() const override { return FModule.CurrentRecCountryData; }
    // Gives -1 when there is no current record to take a key from, so a caller can tell that case
    // from a real key.
    int32_t OwnerKeyField() const override
    {
        const QVariant k = Field("KeyField");
        return k.isValid() ? k.toInt() : -1;
    }
    void RefreshOwnerInformation() override { FForm.SetInfoPanel(); }
    void ClearOwnerInformation() override { FForm.ClearInfoPanel(); }

private:
    // Gives an invalid value when the data set is closed, has no current record (record number 0)
    // or lacks the field. The conversions in the callers turn that into an empty text or 0, so the
    // owner can be asked while no log is open.
    QVariant Field(const char* name) const
    {
        const TZrDataSet& ds = *FModule.LogDataSet;
        return ds.Active() && ds.RecNo() != 0 && ds.FieldIndex(QLatin1String(name)) >= 0 ? ds.Value(QLatin1String(name)) : QVariant();
    }
    TGridForm& FForm;
    TLogDataModule& FModule;
};

}  // namespace

// One set of hooks for the whole program, created at the first call. BuildMenu looks at several of
// them while the form is being constructed and disables the items whose hook is empty, so those
// must be filled before the form is created.
TGridFormHooks& GridFormHooks()
{
    static TGridFormHooks hooks;
    return hooks;
}

TGridForm* GridForm() { return GGridForm; }

// The order of the steps matters. The model chain and the delegate come before BuildMenu and the
// Apply calls that use them, the menu comes before the stored ticks are restored into its items,
// and AfterLogOpen runs last because it reads menu ticks, columns and delegate together.
TGridForm::TGridForm(TLogDataModule& module, QWidget* parent) : QWidget(parent), FModule(module)
{
    setObjectName(QStringLiteral("GridForm"));
    GGridForm = this;
    IsActive = [this] { return isActiveWindow(); };
    // Gives an empty name when the dialog is cancelled. The suffix is added by the dialog when the
    // typed name has none.
    AskSaveFileName = [this](const QString& title, const QString& filter, const QString& folder, const QString& suffix) {
        QFileDialog dialog(this, title, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front() : QString();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    FInfoPanel->setToolTip(QStringLiteral("Info about current QSO"));
    static const char* const captions[] = {"Main prefix :", "Cont. :", "WAZ :", "ITU : ", "Latitude :", "Longitude :",
                                           "Local time (winter):", "Country name :"};
    static const char* const names[] = {"MainPrefL", "ContL", "WAZL", "ITUL", "LatL", "LonL", "LocalTimeL", "CountryL"};
    for (int i = 0; i < 8; ++i) {
        FCaptions[i] = new QLabel(QString::fromUtf8(captions[i]), FInfoPanel);
        FInfo[i] = new QLabel(FInfoPanel);
        FInfo[i]->setObjectName(QLatin1String(names[i]));
    }
    // Placed by SetInfoPanelLabelPos, not by a layout: a layout squeezes
    // the labels below their texts in a narrow window.
    FInfoPanel->setFixedHeight(QFontMetrics(FCaptions[0]->font()).height() + 8);
    SetInfoPanelLabelPos();
    layout->addWidget(FInfoPanel);
    // With this policy a right click on the panel opens the panel's own actions, the three font
    // items below, and does not reach contextMenuEvent with the big menu.
    FInfoPanel->setContextMenuPolicy(Qt::ActionsContextMenu);
    static const char* const fontItems[] = {"Set annotation labels font", "Set information labels font", "Set country label font"};
    // The group numbers are those of InfoPanelLabels and also end the key in the view file: group
    // 2 is written as InfoPanelFont2 and read back under that key in the next loop. The first
    // label of a group stands for the font of the whole group.
    for (int group = 1; group <= 3; ++group) {
        auto* a = new QAction(QString::fromLatin1(fontItems[group - 1]), FInfoPanel);
        connect(a, &QAction::triggered, this, [this, group] {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, InfoPanelLabels(group).front()->font(), this);
            if (!ok)
                return;
            SetInfoPanelFont(group, f, true);
            if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
                view->WriteFont(QStringLiteral("GridForm"), QStringLiteral("InfoPanelFont%1").arg(group), f);
        });
        FInfoPanel->addAction(a);
    }
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        for (int group = 1; group <= 3; ++group) {
            QFont f;
            view->ReadFont(f, QStringLiteral("GridForm"), QStringLiteral("InfoPanelFont%1").arg(group), InfoPanelLabels(group).front()->font());
            // Only the last group asks for a new layout, so the panel height and the label places
            // are worked out once, after the three fonts are in.
            SetInfoPanelFont(group, f, group == 3);
        }
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("LocalTimeTimer"));
    // Runs once a second and does nothing while the panel is hidden or no country is known. The
    // labels are placed by hand, so a new text needs a new placing as well: its width may differ,
    // and the labels to the right have to move with it.
    connect(timer, &QTimer::timeout, this, [this] {
        const TCountryData& c = FModule.CurrentRecCountryData;
        if (FInfoPanel->isVisible() && !c.MainPref.isEmpty()) {
            const QString t = LocalTimeText(c.UTC);
            if (FInfo[6]->text() != t) {
                FInfo[6]->setText(t);
                SetInfoPanelLabelPos();
            }
        }
    });
    timer->start(1000);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("GridLog"));
    // The view's own bar stays off because FScrollBar counts in record numbers and moves the data
    // set, not just the view.
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view's selection only marks the current record. The QSOs the operator has selected are
    // those whose SelectField is true in the log, so many can be selected while one row is
    // highlighted here.
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentRowChanged and ScrollAction work out the rows per page from the default section size,
    // which holds only as long as rows keep one fixed height.
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 4);
    FGrid->horizontalHeader()->setSectionsMovable(true);
    FGrid->horizontalHeader()->setSectionsClickable(true);
    FGrid->setWordWrap(false);
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->setObjectName(QStringLiteral("GridLogVScrollBar"));
    middle->addWidget(FGrid);
    middle->addWidget(FScrollBar);
    layout->addLayout(middle, 1);
    FSearchPanel = new TGridSearchPanel(FModule, this);
    FSearchPanel->hide();
    layout->addWidget(FSearchPanel);
    connect(FSearchPanel, &TGridSearchPanel::LogReopened, this, [this] { AfterLogOpen(); });
    // The panel's next and prior buttons are turned into Ctrl+Down and Ctrl+Up and given straight
    // to GridKey, so both ways of searching share one path and one "not found" message.
    connect(FSearchPanel, &TGridSearchPanel::FindNextPrior, this, [this](bool next) {
        QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
        GridKey(&key);
    });
    // A cancelled dialog gives an invalid colour; the caller's colour then stays as it was and the
    // result is false.
    PickColor = [this](QColor& color) {
        const QColor c = QColorDialog::getColor(color, this);
        if (!c.isValid())
            return false;
        color = c;
        return true;
    };

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(2, 1, 2, 1);
    // The loop number is also the stretch factor: panel 0 takes the width its text needs, panel 1
    // takes the space left over.
    for (int i = 0; i < 2; ++i) {
        FPanel[i] = new QLabel(status);
        FPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        sl->addWidget(FPanel[i], i);
    }
    auto button = [&](const QString& name, const QString& text, const std::function<void()>& click) {
        auto* b = new QPushButton(text, status);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, click);
        sl->addWidget(b);
        return b;
    };
    button(QStringLiteral("UnselectButton"), QStringLiteral("Unselect"), [this] { SetSelectionForAll(false); });
    // The hook decides at construction whether the button is enabled and is tested again at the
    // click, since calling an empty function would throw.
    button(QStringLiteral("FindButton"), QStringLiteral("Find"), [this] {
        if (ProgramServices().MainHotKey)  // the main window's find QSO
            ProgramServices().MainHotKey(this, 12);
    })->setEnabled(bool(ProgramServices().MainHotKey));
    for (QPushButton* b : {button(QStringLiteral("FirstButton"), QStringLiteral("▲"), [this] { if (FModule.LogDataSet->Active()) FModule.LogDataSet->First(); }),
                           button(QStringLiteral("LastButton"), QStringLiteral("▼"), [this] { if (FModule.LogDataSet->Active()) FModule.LogDataSet->Last(); })}) {
        b->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
        b->setFixedWidth(24);
    }
    layout->addWidget(status);

    // The chain is data set, TLogTableModel, TGridColumnModel, view. The last model is an identity
    // proxy, so rows and columns keep their numbers along the chain, and a model column is used
    // below directly as a field number of the data set. A proxy that reordered columns would break
    // EditFlags, WriteCell, LongestTexts and TitleClick.
    FModel = new TLogTableModel(*FModule.LogDataSet, this);
    FColumns = new TGridColumnModel(this);
    FColumns->DataSet = FModule.LogDataSet.get();
    FColumns->setSourceModel(FModel);
    FColumns->CurrentRow = [this] { return FModel->CurrentRow(); };
    FGrid->setModel(FColumns);
    FDelegate = new TLogGridDelegate(*FModel, this);
    FGrid->setItemDelegate(FDelegate);
    // The table tick opens each cell; the QSL tick opens just the boolean fields. Both pointers
    // are tested because BuildMenu, which sets them, runs later in the constructor.
    FColumns->EditFlags = [this](const QModelIndex& index) -> Qt::ItemFlags {
        const QAction* table = FEditInTable;
        const QAction* qsl = FEditQSLStatus;
        if (table && table->isChecked())
            return Qt::ItemIsEditable;
        const int field = index.column();
        const TZrDataSet& ds = FModel->DataSet();
        if (qsl && qsl->isChecked() && field < ds.FieldCount() && ds.Field(field).DataType == TFieldType::ftBoolean)
            return Qt::ItemIsEditable;
        return {};
    };
    // The edited row is made current first, because Edit, SetText and Post work on the data set's
    // current record. Typed text goes through SetText, other values, such as a flag, through
    // SetValue. If a step throws, the edit is cancelled so that the data set does not stay in edit
    // state, the message is shown and false tells the view that nothing was written.
    FColumns->WriteCell = [this](const QModelIndex& index, const QVariant& value) {
        TZrDataSet& ds = FModel->DataSet();
        try {
            FModel->SetCurrentRow(index.row());
            ds.Edit();
            if (value.typeId() == QMetaType::QString)
                ds.SetText(index.column(), value.toString());
            else
                ds.SetValue(index.column(), value);
            ds.Post();
            return true;
        } catch (const std::exception& e) {
            if (ds.State() != TDataSetState::dsBrowse)
                ds.Cancel();
            MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
            return false;
        }
    };

    // The width fit measures the longest texts of a text column (one query
    // ordered by length), the rows on screen for other columns; flags and
    // memos are not fitted.
    FColumns->LongestTexts = [this](int column) -> QStringList {
        const TZrDataSet& ds = FModel->DataSet();
        if (!ds.Active() || column >= ds.FieldCount())
            return {};
        const TZrDataSetField& f = ds.Field(column);
        if (f.FieldName == QLatin1String("FlagNumer") || f.DataType == TFieldType::ftMemo || f.Blob)
            return {};
        QStringList texts;
        // The query names a column of the log table, so it suits stored text fields only; a
        // calculated field goes on to the on-screen rows below.
        if (f.Kind == TZrFieldKind::fkData && f.DataType == TFieldType::ftWideString) {
            // Twenty texts and not one, because the most characters do not always make the widest
            // text: in a proportional font "WWW" can be wider than "iiii".
            TZrQuery q(FModule.LogConnection());
            q.SetSQL(QStringLiteral("SELECT TOP 20 %1 FROM %2 ORDER BY Len(%1) DESC").arg(BracketJetName(f.FieldName), BracketJetName(FModule.LogName())));
            q.Exec();
            while (q.Next())
                texts << q.Value(0).toString();
            return texts;
        }
        // rowAt gives -1 where there is no row. At the top that becomes row 0; at the bottom it
        // means the rows end above the lower edge, so the last row is taken. With no rows at all
        // the range is 0 to -1, the loop does not run, and the empty list leaves the column width
        // alone.
        const int first = std::max(FGrid->rowAt(0), 0);
        const int last = FGrid->rowAt(FGrid->viewport()->height() - 1) < 0 ? FColumns->rowCount() - 1 : FGrid->rowAt(FGrid->viewport()->height() - 1);
        for (int r = first; r <= last && r < FColumns->rowCount(); ++r)
            texts << FColumns->index(r, column).data().toString();
        return texts;
    };
    connect(FModel, &TLogTableModel::currentRowChanged, this, &TGridForm::CurrentRowChanged);
    // A reset makes the view drop its current cell and selection, so the current row is applied
    // again even if its number has not changed.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { CurrentRowChanged(FModel->CurrentRow()); });
    // The opposite direction: a move made in the view, such as an arrow key, makes that row
    // current in the data set. FSyncing and the comparison of rows keep the selection set by
    // CurrentRowChanged from coming back here as a new move.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!FSyncing && current.isValid() && current.row() != FModel->CurrentRow())
            FModel->SetCurrentRow(current.row());
    });
    connect(FScrollBar, &QScrollBar::actionTriggered, this, &TGridForm::ScrollAction);
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TGridForm::TitleClick);
    // Both filters are needed: mouse events arrive at the viewport, key events at the table
    // itself.
    FGrid->viewport()->installEventFilter(this);
    FGrid->installEventFilter(this);
    BuildMenu();
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        ReadGridLookSettings(*view);
    // Position, size and the ticks of the view items are window state.
    SaveRestoreForm(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr, srfCreate, {}, StateProperties());
    // Restoring a tick by program does not fire triggered(), so the handlers of the menu items
    // have not run. This call and the next one bring grid and delegate in line with the restored
    // ticks.
    ApplyViewOptions();
    ApplyEditPermissions();
    SetDecimalSeparatorForFloatFields();
    FGrid->viewport()->setMouseTracking(true);
    // The registry gets a bare pointer while the form owns the object, so the destructor has to
    // unregister it before the form's members are destroyed.
    FCallOwner = std::make_unique<TGridCallOwner>(*this, FModule);
    RegisterActiveCallOwner(FCallOwner.get());
    // "Selected QSO" of the QSO colour dialog colours the selected QSOs here.
    ColorQSOHooks().UpdateSelectedField = [this](const QString& field, const QString& value) { UpdateSelectedField(field, value, false, false); };
    AfterLogOpen();
}

// The ticks and the column layout are saved first, while menu, grid and models are still whole.
// After that the form takes back what it handed out: the call owner, the colour dialog's hook,
// which captured this form, and the global pointer.
TGridForm::~TGridForm()
{
    SaveRestoreForm(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr, srfDestroy, {}, StateProperties());
    if (FFieldsOf >= 0)  // the columns were built: the operator's layout is kept
        SaveState();
    UnregisterActiveCallOwner(FCallOwner.get());
    ColorQSOHooks().UpdateSelectedField = nullptr;
    if (GGridForm == this)
        GGridForm = nullptr;
    // Hidden while whole: closed later by Qt, the header would ask the
    // column model, whose callbacks reach into this half-destroyed form.
    hide();
}

// When the window becomes active, the data set's AfterScroll handler is called by hand, as if the
// current record had just been reached. A closed data set and one without a handler are passed
// over.
void TGridForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    TZrDataSet& ds = *FModule.LogDataSet;
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && ProgramState() == 2 && ds.Active() && ds.AfterScroll)
        ds.AfterScroll(ds);
}

// Shows the country hint over the flag column and hides it over the other columns. The values come
// from the model's record for the row under the mouse, not from the current record, so hovering
// does not move the data set.
void TGridForm::MouseMoveHint(const QPoint& pos)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return;
    const QModelIndex index = FGrid->indexAt(pos);
    const int flag = ds.FieldIndex(QStringLiteral("FlagNumer"));
    if (!index.isValid() || flag < 0 || index.column() != flag) {
        if (HintWindow())
            HideHintWindow();
        return;
    }
    const TZrRecord* row = FModel->Record(index.row());
    if (!row)
        return;
    TCountryData data;
    GetCountryDataByMainPrefix((*row)[ds.FieldByName(QStringLiteral("Country"))].toString(), data);
    TCountryHintExtras extras;
    extras.P150C = (*row)[ds.FieldByName(QStringLiteral("P150C"))].toString();
    // The hint is placed at the corner of the cell, not at the mouse, so moving the mouse within
    // one cell does not shift it.
    ShowCountryHint(FGrid, FGrid->viewport()->mapToGlobal(FGrid->visualRect(index).topLeft()), data, hpRightAbove, extras);
}

// Saves under the grid's object name. AfterLogOpen restores with an empty suffix, which gives the
// same section, so renaming the grid object would lose the stored layout. Without a view file
// nothing is saved.
void TGridForm::SaveState()
{
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        SaveColumns(*FGrid, *view, FGrid->objectName());
}

// Finds a menu item by its object name, null before the menu is built or for an unknown name. Many
// callers use the result unchecked, so a name changed in BuildMenu has to be changed in those
// callers and in StateProperties too.
QAction* TGridForm::Action(const QString& objectName) const { return FMenu ? FMenu->findChild<QAction*>(objectName) : nullptr; }

// Builds the context menu once. The object name of an item serves Action and the stored ticks; a
// HotKeyId property lets SetHotKeyCaptions append the key to the caption. An item whose command is
// empty at this moment is created disabled, and nothing here enables it later.
void TGridForm::BuildMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, bool checkable, const std::function<void()>& click) {
        return AddItem(menu, name, caption, checkable, click);
    };
    item(FMenu, QStringLiteral("ShowInfoPanelMenu"), QStringLiteral("Show info panel"), true, [this] {
        FInfoPanel->setVisible(Action(QStringLiteral("ShowInfoPanelMenu"))->isChecked());
        // SetInfoPanel returns early while the panel is hidden in a visible form, so the labels
        // may still describe an earlier QSO; they are filled anew once the panel is shown.
        SetInfoPanel();
    })->setChecked(true);
    item(FMenu, QStringLiteral("NumberSelectedQSOMenu"), QStringLiteral("Number selected QSO"), true, [this] { ShowCountSelectedQSO(); });
    item(FMenu, QStringLiteral("NumberQSLMenu"), QStringLiteral("Number QSL for selected QSO"), true, [this] { ShowCountSelectedQSO(); });
    FEditInTable = item(FMenu, QStringLiteral("AllowedEditInTableMenu"), QStringLiteral("Allowed edit in table"), true,
                        [this] { ApplyEditPermissions(); });
    FEditQSLStatus = item(FMenu, QStringLiteral("AllowedEditQSLStatusMenu"), QStringLiteral("Allowed edit QSL status"), true,
                          [this] { ApplyEditPermissions(); });
    FMenu->addSeparator();
    for (const auto& [name, caption, on] : ViewItems())
        item(FMenu, QLatin1String(name), QLatin1String(caption), true, [this] { ApplyViewOptions(); })->setChecked(on);
    FMenu->addSeparator();
    QMenu* sel = FMenu->addMenu(QStringLiteral("Select, Delete..."));
    // The same number HotKeys answers with ToggleSelection, so the caption shows the key that
    // really runs this command.
    item(sel, QStringLiteral("SelectQSOMenu"), QStringLiteral("Select/unselect QSO"), false, [this] { ToggleSelection(); })->setProperty("HotKeyId", 111);
    item(sel, QStringLiteral("SelectAllMenu"), QStringLiteral("Select all QSO"), false, [this] { SetSelectionForAll(true); });
    item(sel, QStringLiteral("UnselectAllMenu"), QStringLiteral("Unselect all QSO"), false, [this] { SetSelectionForAll(false); });
    // The delete items go through the key handler, which refuses them while the log is edited.
    item(sel, QStringLiteral("DeleteSelectedMenu"), QStringLiteral("Delete selected QSO (Ctrl+Shift+Del)"), false, [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        GridKey(&key);
    });
    item(sel, QStringLiteral("DeleteCurrentMenu"), QStringLiteral("Delete current QSO (Ctrl+Del)"), false, [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
        GridKey(&key);
    });
    item(sel, QStringLiteral("DeleteDupeMenu"), QStringLiteral("Delete dupe QSO"), false, [this] {
        if (DeleteDupeQSOCommand(FModule))
            AfterLogOpen();
    });
    QMenu* file = FMenu->addMenu(QStringLiteral("File for QSO"));
    file->setObjectName(QStringLiteral("FileMenu"));
    item(file, QStringLiteral("LoadFileMenu"), QStringLiteral("Load file for QSO"), false, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*"));
        if (!path.isEmpty() && !LoadFileForQSO(path))
            MSG(QStringLiteral("Can not load file ") + path, QStringLiteral("Error!"));
    });
    item(file, QStringLiteral("SaveFileMenu"), QStringLiteral("Save file from QSO"), false, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Photo to file"), QString(), QStringLiteral("*"));
        if (!path.isEmpty() && !SaveFileFromQSO(path))
            MSG(QStringLiteral("Can not save file ") + path, QStringLiteral("Error!"));
    });
    item(file, QStringLiteral("DeleteFileMenu"), QStringLiteral("Delete file from QSO"), false, [this] { DeleteFileFromQSO(); });
    // Both hooks are needed, one for the target log and one for the choice of QSOs. If either is
    // missing the item is disabled.
    item(FMenu, QStringLiteral("CopyToLogMenu"), QStringLiteral("Copy QSOs to another log"), false,
         GridFormHooks().SelectBaseAndLog && GridFormHooks().ShowExportWindow ? std::function<void()>([this] { CopyQSOsToAnotherLogCommand(); })
                                                                               : nullptr);
    QMenu* setup = FMenu->addMenu(QStringLiteral("Setup Grid..."));
    item(setup, QStringLiteral("SetupColumnsMenu"), QStringLiteral("Setup columns"), false, [this] { ShowGridSettingsForm(*FGrid, QString()); });
    item(setup, QStringLiteral("QSOColorMenu"), QStringLiteral("QSO color"), false, [this] {
        if (FModule.LogDataSet->Active() && !FModule.LogDataSet->IsEmpty())
            ShowColorQSOForm(*FModule.LogDataSet, this);
    });
    BuildLookMenu(setup);
    BuildBookMarkMenu();
    // Items whose windows come later stay disabled until then.
    item(FMenu, QStringLiteral("FindQSOMenu"), QStringLiteral("Find QSO"), false,
         ProgramServices().MainHotKey ? std::function<void()>([this] { ProgramServices().MainHotKey(this, 12); }) : nullptr)
        ->setProperty("HotKeyId", 12);
    // The main window's own commands of these names.
    const auto mainItem = [](const char* name) -> std::function<void()> {
        // An empty function makes AddItem disable the item. Otherwise the lambda keeps its own
        // copy of the name and looks the hook up again at each click.
        if (!GridFormHooks().RunMainMenuItem)
            return nullptr;
        return [item = QString::fromLatin1(name)] { GridFormHooks().RunMainMenuItem(item); };
    };
    QMenu* country = FMenu->addMenu(QStringLiteral("Change country"));
    country->setObjectName(QStringLiteral("ChangeCountryMenu"));
    item(country, QStringLiteral("ChangeCountryCurrentMenu"), QStringLiteral("For current station"), false, mainItem("ChangeCountryCurrentQSOMenu"))
        ->setProperty("HotKeyId", 18);
    item(country, QStringLiteral("ChangeCountrySelectedMenu"), QStringLiteral("For selected stations"), false,
         mainItem("ChangeCountrySelectedQSOMenu"));
    QMenu* internet = FMenu->addMenu(QStringLiteral("Find info from Internet"));
    internet->setObjectName(QStringLiteral("FindInfoMenu"));
    const struct {
        const char* name;
        const char* caption;
        const char* main;
        int key;
    } lookUps[] = {{"FindQRZCOMGridMenu", "QRZ.COM", "FindQRZCOMMenu", 50},
                   {"FindQRZRUGridMenu", "QRZ.RU", "FindQRZRUMenu", 51},
                   {"FindHamQTHGridMenu", "HamQTH", "FindHamQTHMenu", 55},
                   {"FindeQSLGridMenu", "eQSL", "FindeQSLMenu", 0}};
    for (const auto& l : lookUps) {
        QAction* a = item(internet, QLatin1String(l.name), QLatin1String(l.caption), false, mainItem(l.main));
        // A key of 0 means the service has no hot key: the property is left unset and
        // SetHotKeyCaptions skips the item.
        if (l.key)
            a->setProperty("HotKeyId", l.key);
    }
    item(FMenu, QStringLiteral("GroupEditMenu"), QStringLiteral("Group edit"), false, [this] { ShowGroupEditForm(*this); });
    item(FMenu, QStringLiteral("MyDataForQSOMenu"), QStringLiteral("My data for QSO"), false, [this] {
        if (FModule.LogDataSet->Active() && !FModule.LogDataSet->IsEmpty()) {
            TMyDataForQSOForm dialog(*FModule.LogDataSet, this);
            dialog.exec();
        }
    });
    BuildQSLMenus();
    item(FMenu, QStringLiteral("DublicateQSOMenu"), QStringLiteral("Dublicate current QSO"), false, [this] { CopyCurrentQSO(FModule); });
    for (const char* caption : {"Send E-mail", "Scan QSL"})
        item(FMenu, QString(), QString::fromLatin1(caption), false, GridLogToolCommand(QString::fromLatin1(caption), *this));
    // The spot sending window preset to a target: hot-key command 80 + the tag.
    QMenu* spotVia = FMenu->addMenu(QStringLiteral("Send spot via..."));
    spotVia->setObjectName(QStringLiteral("SendSpotViaMenu"));
    const std::pair<const char*, int> targets[] = {
        {"Spot via Telnet", 1}, {"Spot via Telnet2", 2}, {"Spot via Telnet3", 3}, {"Local Spot", 0}};
    // The tag gives both the name and the command: "Spot via Telnet2" has tag 2, becomes
    // SpotVia2Menu and sends 82, while "Local Spot" has tag 0 and sends 80. The lambda copies the
    // tag under its own name because a structured binding cannot be captured directly before
    // C++20.
    for (const auto& [caption, tag] : targets)
        item(spotVia, QStringLiteral("SpotVia%1Menu").arg(tag), QString::fromLatin1(caption), false,
             ProgramServices().MainHotKey ? std::function<void()>([this, tag = tag] { ProgramServices().MainHotKey(this, 80 + tag); })
                                          : nullptr)
            ->setData(tag);
    item(FMenu, QStringLiteral("ShowSelectedQSOsOnMapsMenu"), QStringLiteral("Show selected QSOs on maps"), true,
         GridFormHooks().ShowSelectedQSOsOnMaps ? std::function<void()>([this] {
             GridFormHooks().ShowSelectedQSOsOnMaps(Action(QStringLiteral("ShowSelectedQSOsOnMapsMenu"))->isChecked());
         })
                                                : nullptr);
    for (const char* caption : {"Insert picture for QSO"})
        item(FMenu, QString(), QString::fromLatin1(caption), false, GridLogToolCommand(QString::fromLatin1(caption), *this));
}

// The item is shown in the given menu but gets FMenu as its parent, so items of submenus are found
// there by name like the others. For a checkable item Qt flips the tick before triggered() is
// sent, so a click handler already reads the new state.
QAction* TGridForm::AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable, const std::function<void()>& click)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setParent(FMenu);
    a->setCheckable(checkable);
    if (click)
        connect(a, &QAction::triggered, this, click);
    else
        a->setEnabled(false);  // its window is not there yet
    return a;
}

void TGridForm::ReportError(const std::exception& e) { MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR); }


// What depends on the current record is settled just before the menu opens: the file submenu needs
// a record, and its save item needs a stored file. The key captions are also renewed each time, so
// changed hot keys show at the next opening.
void TGridForm::contextMenuEvent(QContextMenuEvent* event)
{
    const bool empty = !FModule.LogDataSet->Active() || FModule.LogDataSet->IsEmpty();
    FMenu->findChild<QMenu*>(QStringLiteral("FileMenu"))->setEnabled(!empty);
    Action(QStringLiteral("SaveFileMenu"))->setEnabled(!empty && CurrentQSOHasFile());
    SetHotKeyCaptions();
    FMenu->popup(event->globalPos());
}

// The current row is applied again because the page step and the number of rows on screen come
// from the viewport height, which may have changed since the constructor used it.
void TGridForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
    SetDateTimeFormat();
    FSearchPanel->SetDatesToNow();
    CurrentRowChanged(FModel->CurrentRow());
}

// Brings the form in line with a data set that was opened, reopened or closed: columns, delegate,
// window title, sort mark, counters and pick lists, with the current row last. It is called for a
// closed data set too, so the parts that need fields test Active first.
void TGridForm::AfterLogOpen()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    // Columns are rebuilt only when the number of fields differs from the one they were built for.
    // Reopening for a new sort or filter thus keeps the widths and order the operator has set but
    // not yet saved. The fields have to be handed over before GridRestore, which makes columns
    // from them.
    if (ds.Active() && FFieldsOf != ds.FieldCount()) {
        std::vector<TGridColumnModel::TField> fields;
        for (int f = 0; f < ds.FieldCount(); ++f)
            fields.push_back({ds.Field(f).FieldName, ds.Field(f).Kind == TZrFieldKind::fkCalculated});
        FColumns->SetFields(std::move(fields));
        GridRestore(*FGrid, QString());
        FFieldsOf = ds.FieldCount();
    }
    FDelegate->ResolveFields();
    setWindowTitle(QStringLiteral("Log: ") + FModule.LogName() +
                   (FModule.LogBase.Owner ? QStringLiteral(", Base(Master): ") : QStringLiteral(", Base(Slave): ")) +
                   FModule.LogBase.FileName());
    if (ds.Active())
        SetSortMarker(*FGrid, FModule.Sort.SortField(GetLogFieldType), FModule.Sort.Ascending, false);
    SetInfoPanel();
    ShowCountSelectedQSO();
    CreateFieldsPickupList();
    CurrentRowChanged(FModel->CurrentRow());
}

// Fills the choices the cell editors offer. Each text is listed once although several entries of
// the band table can share it, and the receive fields get the same lists as the transmit fields.
void TGridForm::CreateFieldsPickupList()
{
    FDelegate->PickLists.clear();
    QStringList bands, freqs, modes;
    for (const TBand& b : BandTableCopy()) {
        if (!b.ADIFBandName.isEmpty() && !bands.contains(b.ADIFBandName))
            bands << b.ADIFBandName;
        // Three decimals and a dot whatever the locale is: 7 becomes "7.000". Entries that round
        // to the same text give one choice, and entries of zero or less are left out.
        const QString f = QString::number(b.BandName, 'f', 3);
        if (b.BandName > 0 && !freqs.contains(f))
            freqs << f;
    }
    FillModeList(modes, true);
    for (const char* f : {"BandADIF", "BandADIF_Rx"})
        FDelegate->PickLists.insert(QLatin1String(f), bands);
    for (const char* f : {"Freq", "Freq_Rx"})
        FDelegate->PickLists.insert(QLatin1String(f), freqs);
    FDelegate->PickLists.insert(QStringLiteral("Mode"), modes);
}

// The meeting point of all moves: whatever changed the current record, the bar, the selection and
// the texts are set from here. Rows count from 0 and the bar from 1, so row 0 is shown as 1; no
// current row (-1) gives 0, which fits the 0 to 0 range of an empty log.
void TGridForm::CurrentRowChanged(int row)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    const int64_t count = ds.Active() ? ds.RecordCount() : 0;
    {
        const QSignalBlocker block(FScrollBar);
        FScrollBar->setRange(count > 0 ? 1 : 0, int(count));
        const int rowHeight = std::max(1, FGrid->verticalHeader()->defaultSectionSize());
        FScrollBar->setPageStep(std::max(1, FGrid->viewport()->height() / rowHeight));
        // The model is told how many rows can be touched on screen, counted up for partly visible
        // ones, plus one. With a height of 600 and rows of 22 that is 621 / 22 = 28, plus 1 = 29,
        // while the page step above counts whole rows only: 600 / 22 = 27.
        FModel->SetScreenRows((FGrid->viewport()->height() + rowHeight - 1) / rowHeight + 1);
        FScrollBar->setValue(row + 1);
    }
    if (row >= 0 && row < FColumns->rowCount()) {
        // Held while the view's current cell is set by program, so the view's own row signal does
        // not move the data set in return.
        FSyncing = true;
        const QModelIndex current = FGrid->currentIndex();
        // The cell keeps its column when the row changes, so a walk down one column stays in it.
        // If there is no current cell or its column is hidden, the first listed column in display
        // order is used, and column 0 when none is listed.
        int column = current.isValid() && !FGrid->isColumnHidden(current.column()) ? current.column() : -1;
        if (column < 0) {
            const std::vector<int> listed = ListedColumnsInOrder(*FGrid);
            column = listed.empty() ? 0 : listed.front();
        }
        const QModelIndex target = FColumns->index(row, column);
        FGrid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        FGrid->scrollTo(target);
        FSyncing = false;
    }
    // The mark of the current row is drawn in the row titles from the CurrentRow callback, so the
    // titles have to be repainted when the row changes.
    if (FColumns->ShowIndicator)
        FGrid->verticalHeader()->viewport()->update();
    TotalQSOWrite();
    SetInfoPanel();
}

void TGridForm::TotalQSOWrite()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    // A record number below zero is shown as 0, and a closed data set shows 0 of 0.
    const int64_t recNo = ds.Active() ? std::max<int64_t>(ds.RecNo(), 0) : 0;
    const int64_t count = ds.Active() ? ds.RecordCount() : 0;
    FPanel[0]->setText(QStringLiteral("QSO № %1 / Total QSO: %2").arg(recNo).arg(count));
}

QString TGridForm::StatusText(int panel) const { return panel >= 0 && panel < 2 ? FPanel[panel]->text() : QString(); }

// Turns an action of the bar into a scroll code and lets the data set move; the view follows
// through CurrentRowChanged. An action without a code of its own is passed as the end of
// scrolling.
void TGridForm::ScrollAction(int action)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    TScrollCode code = TScrollCode::scEndScroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = TScrollCode::scLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = TScrollCode::scLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = TScrollCode::scPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = TScrollCode::scPageDown; break;
    case QAbstractSlider::SliderMove: code = TScrollCode::scTrack; break;
    case QAbstractSlider::SliderToMinimum: code = TScrollCode::scTop; break;
    case QAbstractSlider::SliderToMaximum: code = TScrollCode::scBottom; break;
    default: break;
    }
    // Qt sends this signal after it has set the slider position but before it takes that over as
    // the value. The position is therefore where the operator wants to go, and it comes back as
    // the record number reached.
    int position = FScrollBar->sliderPosition();
    const int rows = std::max(1, FGrid->viewport()->height() / std::max(1, FGrid->verticalHeader()->defaultSectionSize()));
    try {
        ScrollDataSetByScrollCode(nullptr, ds, rows, position, code);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    // Setting it inside the handler decides the value the bar ends up with, so the bar shows the
    // record really reached even if the move stopped short.
    FScrollBar->setSliderPosition(position);
}

// Fills the labels from the country data the log module keeps for the current record. An empty
// main prefix means no country is known, and the panel is then cleared so that it does not keep
// the previous QSO's values.
void TGridForm::SetInfoPanel()
{
    // A hidden panel is skipped only while the form itself is visible. Before the form is shown
    // its children count as not visible either, and the labels must still be filled then.
    if (!FInfoPanel->isVisible() && isVisible())
        return;
    const TCountryData& c = FModule.CurrentRecCountryData;
    if (c.MainPref.isEmpty()) {
        ClearInfoPanel();
        return;
    }
    TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    const bool p150c = main && main->ReadBool(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("P150C"), false);
    TZrDataSet& ds = *FModule.LogDataSet;
    FInfo[0]->setText(p150c ? c.P150C : c.MainPref);
    FInfo[1]->setText(c.Continent);
    // The two zones come from the QSO's own fields, not from the country data as the other labels
    // do.
    FInfo[2]->setText(ds.Active() ? ds.Value(QStringLiteral("WAZ")).toString() : QString());
    FInfo[3]->setText(ds.Active() ? ds.Value(QStringLiteral("ITU")).toString() : QString());
    FInfo[4]->setText(QLocale().toString(c.Lat, 'f', 2));
    FInfo[5]->setText(QLocale().toString(c.Lon, 'f', 2));
    FInfo[6]->setText(LocalTimeText(c.UTC));
    FInfo[7]->setText(c.Country);
    SetInfoPanelLabelPos();
}

// Places the labels from left to right, 3 pixels between a caption and its value and 10 before the
// next caption. A caption 60 wide starts at 8, its value of width 30 at 71 and the next caption at
// 111. It has to be called after each change of a text or font.
void TGridForm::SetInfoPanelLabelPos()
{
    int x = 8;
    for (int i = 0; i < 8; ++i) {
        for (QLabel* l : {FCaptions[i], FInfo[i]}) {
            l->adjustSize();
            l->move(x, std::max(0, (FInfoPanel->height() - l->height()) / 2));
            x += l->width() + (l == FCaptions[i] ? 3 : 10);
        }
    }
}

// The offset is counted with the opposite sign of the usual UTC offset, hence the minus: -5.5 adds
// 19800 seconds, so 12:00 UTC is shown as 17:30:00. Half hours work because the seconds are
// rounded from the product. The date is dropped, so the time simply wraps at midnight.
QString TGridForm::LocalTimeText(double utcOffsetHours)
{
    return QDateTime::currentDateTimeUtc().addSecs(qint64(std::llround(-utcOffsetHours * 3600))).time().toString(QStringLiteral("HH:mm:ss"));
}

// Group 1 is the eight captions, group 2 the values except the country name, and another number
// gives the country name alone. The list is never empty, which the callers that take its first
// label rely on.
std::vector<QLabel*> TGridForm::InfoPanelLabels(int group) const
{
    if (group == 1)
        return std::vector<QLabel*>(std::begin(FCaptions), std::end(FCaptions));
    if (group == 2)
        return std::vector<QLabel*>(std::begin(FInfo), std::end(FInfo) - 1);
    return {FInfo[7]};
}

// Without repaint just the fonts change, so a caller can set several groups and lay the panel out
// once at the end. The height follows the caption font.
void TGridForm::SetInfoPanelFont(int group, const QFont& font, bool repaint)
{
    for (QLabel* l : InfoPanelLabels(group)) {
        const QSignalBlocker block(l);
        l->setFont(font);
    }
    if (repaint) {
        FInfoPanel->setFixedHeight(QFontMetrics(FCaptions[0]->font()).height() + 8);
        SetInfoPanelLabelPos();
    }
}

void TGridForm::ClearInfoPanel()
{
    for (QLabel* l : FInfo)
        l->clear();
    SetInfoPanelLabelPos();
}

int64_t TGridForm::CountSelectedQSO()
{
    if (!FModule.LogConnection().Connected() || FModule.LogName().isEmpty())
        return 0;
    return CountSelectedQSOInLog(FModule.LogConnection(), FModule.LogName());
}

// Each number needs a count in the log, so with both ticks off the panel is cleared and nothing is
// asked. If a count fails, the panel keeps its former text.
void TGridForm::ShowCountSelectedQSO()
{
    const bool number = Action(QStringLiteral("NumberSelectedQSOMenu"))->isChecked();
    const bool qsl = Action(QStringLiteral("NumberQSLMenu"))->isChecked();
    if (!number && !qsl) {
        FPanel[1]->clear();
        return;
    }
    try {
        QString text;
        if (number)
            text = QStringLiteral("Selected %1 QSOs").arg(CountSelectedQSO());
        if (qsl) {
            TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
            const int per = main ? main->ReadInteger(QStringLiteral("LabelSetup"), QStringLiteral("QSOOnQSL"), 1) : 1;
            const int64_t k = CountQSLLabelsOfSelected(FModule.LogConnection(), FModule.LogName(), per);
            // Both counts share one panel, for example "Selected 12 QSOs / QSL Count: 4"; the
            // second stands alone when the first is switched off.
            text = text.isEmpty() ? QStringLiteral("QSL Count: %1").arg(k) : text + QStringLiteral(" / QSL Count: %1").arg(k);
        }
        FPanel[1]->setText(text);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
}

// The two calls belong together, since the reopened data set may have other fields or another sort
// than the form was built for. Failures are not caught here: each caller reports them in its own
// way.
void TGridForm::ReOpenKeepingPosition()
{
    FModule.LogDataSetOpenAndSort(true);
    AfterLogOpen();
}

// Shows changes written past the data set without reopening it. The bookmark is taken before the
// refresh and located after it, so the operator stays on the same QSO. If the refresh throws,
// ReOpenAfterFailure takes over and brings the form up to date through AfterLogOpen, so the last
// call here is skipped.
void TGridForm::UpdateLogDataSet()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active())
        return;
    const QVariant key = ds.GetBookmark();
    try {
        ds.Refresh();
        if (key.isValid())
            ds.Locate(key);
        // A refresh can keep its former rows without throwing; the reason is then left in
        // RunFailure and written as a message line, not as a box that stops the work.
        if (!ds.RunFailure().isEmpty())
            AddMessageLine(QStringLiteral("The filtered log shows the QSOs it showed before: ") + ds.RunFailure(), true);
    } catch (const std::exception& e) {
        ReOpenAfterFailure(e);
        return;
    }
    CurrentRowChanged(FModel->CurrentRow());
}

// Reopens the log after a failed command. If that fails too, only the new failure is reported. If
// it succeeds and the filter held, the first failure is shown; when FilterFailure says something
// about the filter, no message comes from here.
void TGridForm::ReOpenAfterFailure(const std::exception& failure)
{
    const QString why = ExceptionMessage(failure);
    try {
        ReOpenKeepingPosition();
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    // Opened with its filter after all: what failed is still said.
    if (FModule.FilterFailure().isEmpty())
        MSG(why, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

// Marks or unmarks by one command on the log table, with the current filter passed along, and then
// reopens the data set because its rows do not know of the change. Marking and reopening have
// separate handlers: when the second fails, the marks are already written and the failure is just
// reported.
void TGridForm::SetSelectionForAll(bool select)
{
    try {
        SetSelectionInLog(FModule.LogConnection(), FModule.LogName(), FModule.Filter, select);
    } catch (const EZrDataSetRunStopped& e) {
        // The filter's own SQL gave no QSOs within its bound: none is marked, the view stays.
        MSG(QStringLiteral("No QSO is marked: the filter did not give its QSOs:\r\n") + e.Message(), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
        return;
    } catch (const std::exception& e) {
        // Nothing is marked; a filter that fails on the log now goes.
        ReOpenAfterFailure(e);
        return;
    }
    try {
        ReOpenKeepingPosition();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// True is returned only after a real deletion; a closed or empty log, a refused question and a
// failed delete all give false.
bool TGridForm::DeleteCurrentQSO()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete current QSO"), MB_OKCANCEL) != IDOK)
        return false;
    try {
        ds.Delete();
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
    return true;
}

void TGridForm::ShowDeleteDialog()
{
    if (GridFormHooks().ShowDeleteQSOForm)
        GridFormHooks().ShowDeleteQSOForm();
    else
        ShowDeleteQSOForm(FModule, *this);
}

// Flips SelectField of the current QSO. It does nothing while editing in the table is allowed.
// DisableLogFunction must be matched by EnableLogFunction on both ways out, and on failure that
// happens before the message box is shown.
void TGridForm::ToggleSelection()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty() || Action(QStringLiteral("AllowedEditInTableMenu"))->isChecked())
        return;
    FModule.DisableLogFunction(false);
    try {
        ds.Edit();
        ds.SetValue(QStringLiteral("SelectField"), !ds.Value(QStringLiteral("SelectField")).toBool());
        ds.Post();
    } catch (const std::exception& e) {
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Cancel();
        FModule.EnableLogFunction();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
        return;
    }
    // Switched on again before the step to the next record, so that move is handled like a normal
    // one. Because of the step, repeated use of the key marks one QSO after another.
    FModule.EnableLogFunction();
    ds.Next();
    ShowCountSelectedQSO();
}

// Marks the QSOs between two record numbers, both ends included and in either direction. It sets
// the mark and does not flip it, so QSOs already marked stay so. A number of zero or less means
// that one end is not known, and nothing is done.
void TGridForm::SelectRange(int64_t fromRecNo, int64_t toRecNo)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || fromRecNo <= 0 || toRecNo <= 0)
        return;
    // An edit under way is posted first, because the loop below leaves the record being edited.
    if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
        ds.Post();
    const QVariant back = ds.GetBookmark();
    // From 7 to 4 the step is -1, the loop visits 7, 6, 5 and 4, and the progress runs to |4 - 7|
    // + 1 = 4.
    const int64_t step = toRecNo >= fromRecNo ? 1 : -1;
    ShowWaitForm(QStringLiteral("Selection QSO, please wait!"), false);
    StartWaitProgress(int32_t(std::abs(toRecNo - fromRecNo) + 1));
    FModule.DisableLogFunction(false);
    try {
        for (int64_t r = fromRecNo;; r += step) {
            ds.SetRecNo(r);
            ds.Edit();
            ds.SetValue(QStringLiteral("SelectField"), true);
            ds.Post();
            StepWaitProgress(QStringLiteral("Selection QSO, please wait!"), false);
            if (r == toRecNo)
                break;
        }
    } catch (const std::exception& e) {
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Cancel();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    // Reached after a failure as well: the marks set up to that point stay, the operator is
    // brought back to the QSO he was on and the wait window is closed.
    FModule.EnableLogFunction();
    if (back.isValid())
        ds.Locate(back);
    CloseWaitForm();
    ShowCountSelectedQSO();
}

// A plain press moves to the row and remembers its record number as the start of a range; a press
// with Shift marks from that start to the pressed row. Shift leaves the start alone, so a second
// Shift press marks from the same QSO again. The numbers are read after the move, since they
// belong to the record then current.
void TGridForm::CellPressed(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    if (!index.isValid())
        return;
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!(modifiers & Qt::ShiftModifier)) {
        FModel->SetCurrentRow(index.row());
        FModule.BeginSelRecNo = int(ds.RecNo());
        return;
    }
    // A Shift press while the window is not active marks nothing.
    if (!IsActive || !IsActive())
        return;
    FModel->SetCurrentRow(index.row());
    FModule.EndSelRecNo = int(ds.RecNo());
    SelectRange(FModule.BeginSelRecNo, FModule.EndSelRecNo);
}

// The header gives the model column, which stays the field number even when the operator has moved
// columns. Calculated fields are refused because the sort is made on the log table's fields.
void TGridForm::TitleClick(int modelColumn)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || modelColumn < 0 || modelColumn >= ds.FieldCount())
        return;
    if (ds.Field(modelColumn).Kind == TZrFieldKind::fkCalculated) {
        MSG(QStringLiteral("Can not sort by Calculate field!"), QStringLiteral("Error!"));
        return;
    }
    const QString field = ds.Field(modelColumn).FieldName;
    // A second click on the leading sort field turns the direction round. The comparison has to
    // come before Clear, which drops the fields it looks at.
    if (FModule.Sort.SortField(GetLogFieldType).compare(field, Qt::CaseInsensitive) == 0)
        FModule.Sort.Ascending = !FModule.Sort.Ascending;
    FModule.Sort.Clear();
    // Date and time always close the list, so QSOs with equal values stay in order of time: a
    // click on Call gives Call, DateQSO, TimeQSO, while a click on either of those two gives just
    // DateQSO, TimeQSO, without naming a field twice.
    if (field != QLatin1String("DateQSO") && field != QLatin1String("TimeQSO"))
        FModule.Sort.AddSortField(field);
    FModule.Sort.AddSortField(QStringLiteral("DateQSO"));
    FModule.Sort.AddSortField(QStringLiteral("TimeQSO"));
    try {
        ReOpenKeepingPosition();
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
}

// With table editing on, single cells are selected instead of rows. The triggers say how an edit
// starts, while EditFlags says in which cells it may; eventFilter also reads the triggers to
// decide what a double click does.
void TGridForm::ApplyEditPermissions()
{
    const bool table = Action(QStringLiteral("AllowedEditInTableMenu"))->isChecked();
    const bool qsl = Action(QStringLiteral("AllowedEditQSLStatusMenu"))->isChecked();
    FGrid->setSelectionBehavior(table ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    FGrid->setEditTriggers(table || qsl ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
}

// Runs the grid's hot-key commands. Numbers 101 to 109 go to bookmarks 1 to 9, so 105 is bookmark
// 5; 115 and 116 set and clear the print queue of the current QSO, 117 and 118 do so for the
// selected ones. Numbers not listed are ignored.
void TGridForm::HotKeys(int idKey)
{
    if (idKey == 111) {
        ToggleSelection();
    } else if (idKey >= 101 && idKey <= 109) {
        GoToBookMark(idKey - 100);
    } else if (idKey == 115) {
        SetCurrentQSOFields({{QStringLiteral("PrintQueue"), QStringLiteral("Q")}});
    } else if (idKey == 116) {
        SetCurrentQSOFields({{QStringLiteral("PrintQueue"), QString(QLatin1String(""))}});
    } else if (idKey == 117) {
        SetSelectedPrintQueue(QStringLiteral("Q"));
    } else if (idKey == 118) {
        SetSelectedPrintQueue(QString(QLatin1String("")));
    } else if (idKey == 110) {
        QAction* a = Action(QStringLiteral("AllowedEditInTableMenu"));
        // Changing the tick by program does not run the item's click handler, so the permissions
        // are applied by hand. When editing was switched on, the cursor goes to the Call cell of
        // the current row, ready for typing.
        a->setChecked(!a->isChecked());
        ApplyEditPermissions();
        if (a->isChecked()) {
            const int call = ColumnOfField(*FGrid, QStringLiteral("Call"));
            FGrid->setFocus();
            if (call >= 0 && FModel->CurrentRow() >= 0)
                FGrid->setCurrentIndex(FColumns->index(FModel->CurrentRow(), call));
        }
    }
}

void TGridForm::RebuildStatistic(const QString& name)
{
    TLogHooks& h = LogHooks();
    if (h.BeforeRecalculateStatistic)
        h.BeforeRecalculateStatistic();
    if (h.RecalculateStatistic)
        h.RecalculateStatistic(name);
    if (h.AfterRecalculateStatistic)
        h.AfterRecalculateStatistic();
}

// Writes one value into a field of the selected QSOs, then refreshes the grid and rebuilds what
// depends on that field. The result tells whether the update itself went through; the later
// recalculations do not change it.
bool TGridForm::UpdateSelectedField(const QString& fieldName, const QString& fieldValue, bool addValue, bool /*quoteStr*/)
{
    // The value is bound by the field's type whether the caller quoted it or not.
    TZrDataSet& ds = *FModule.LogDataSet;
    ShowWaitForm(QStringLiteral("Please wait!"), false);
    bool ok = true;
    try {
        // A record still being edited is posted first, so that its changes are in the table before
        // the update and the refresh.
        if (ds.Active() && (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert))
            ds.Post();
        UpdateSelectedFieldInLog(FModule.LogConnection(), FModule.LogName(), fieldName, fieldValue, addValue);
    } catch (const std::exception& e) {
        ok = false;
        CloseWaitForm();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    // Done after a failure too, so the grid shows what the log now holds.
    UpdateLogDataSet();
    CloseWaitForm();
    if (!ok)
        return false;
    // A new call affects the call data: the operator may have it recalculated, and if he declines,
    // just the dupe statistic is rebuilt. Mode, country and the counted QSL fields change the
    // country statistic; other fields need no follow-up. Names are compared exactly.
    if (fieldName == QLatin1String("Call")) {
        if (MSG(QStringLiteral("Recalculate call data?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) == IDYES) {
            if (ProgramServices().MainHotKey)  // the main window's recalculation of the call data
                ProgramServices().MainHotKey(this, 11);
        } else {
            RebuildStatistic(QStringLiteral("DupeQSO"));
        }
    } else if (fieldName == QLatin1String("Mode") || fieldName == QLatin1String("Country") ||
               CountedReceivedQSLFields().contains(fieldName)) {
        RebuildStatistic(QStringLiteral("CountryStatistic"));
    }
    return true;
}

bool TGridForm::LoadFileForQSO(const QString& filePath)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    // The bookmark is the value of KeyField, so it picks the row in the table directly. The file
    // is written past the data set, which therefore has to be refreshed afterwards.
    const bool ok = LoadFileToBlob(FModule.LogConnection(), FModule.LogName(), QStringLiteral("Photo"), QStringLiteral("KeyField"),
                                   ds.GetBookmark(), filePath);
    UpdateLogDataSet();
    return ok;
}

bool TGridForm::SaveFileFromQSO(const QString& filePath)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    return SaveFileFromBlob(FModule.LogConnection(), FModule.LogName(), QStringLiteral("Photo"), QStringLiteral("KeyField"),
                            ds.GetBookmark(), filePath);
}

void TGridForm::DeleteFileFromQSO()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return;
    try {
        ds.Edit();
        ds.SetValue(QStringLiteral("Photo"), QByteArray());
        ds.Post();
    } catch (const std::exception& e) {
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Cancel();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
}

// Copies the chosen QSOs into another log while a wait window shows the progress, then returns to
// the QSO that was current before.
void TGridForm::CopyQSOsToAnotherLogCommand()
{
    QString file, table, sql;
    QVariantMap params;
    // The order of the conditions is the order of the dialogs: first the target base and table,
    // then the export window, which fills in the query and its parameters. Cancelling either one,
    // or an empty target, ends the command before anything is copied.
    if (!GridFormHooks().SelectBaseAndLog || !GridFormHooks().ShowExportWindow || !GridFormHooks().SelectBaseAndLog(file, table) ||
        file.isEmpty() || table.isEmpty() || !GridFormHooks().ShowExportWindow(sql, params))
        return;
    ShowWaitForm(QStringLiteral("Beginning of copying to ") + file + QStringLiteral(" - ") + table, true);
    const QVariant key = FModule.LogDataSet->GetBookmark();
    try {
        CopyQSOsToAnotherLog(FModule.LogConnection(), sql, params, file, table,
                             [](int64_t) { return !StepWaitProgress(QStringLiteral("Copy QSO: "), true); });
    } catch (const std::exception& e) {
        CloseWaitForm();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    CloseWaitForm();
    if (key.isValid())
        FModule.LogDataSet->Locate(key);
}

// Sees the grid's events before the grid does; returning true keeps the event from it. Mouse
// events come from the viewport, keys from the table.
bool TGridForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            CellPressed(FGrid->indexAt(me->position().toPoint()), me->modifiers());
            // A Shift press has been dealt with by CellPressed and is kept from the view, which
            // would otherwise handle it as a press of its own.
            if (me->modifiers() & Qt::ShiftModifier)
                return true;
        } else if (event->type() == QEvent::MouseMove) {
            MouseMoveHint(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click opens the manual editor only while nothing can be edited in the grid;
            // otherwise it starts the cell editor.
            if (FGrid->editTriggers() == QAbstractItemView::NoEditTriggers && GridFormHooks().ShowManualEditor)
                GridFormHooks().ShowManualEditor();
        }
    } else if (watched == FGrid && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys are offered in a fixed order: the search panel, the grid's commands, then the main
        // window. What none of them takes falls through to the view.
        if (SearchPanelKey(ke) || GridKey(ke))
            return true;
        return ForwardKeyToMain(ke);
    }
    return QWidget::eventFilter(watched, event);
}

bool TGridForm::SearchPanelKey(QKeyEvent* event)
{
    // With the panel shown its key handler sees the window's keys first
    // (not Ctrl or Alt ones, nor the number pad's + and -).
    const Qt::KeyboardModifiers m = event->modifiers();
    if (!SearchPanelVisible() || (m & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if ((m & Qt::KeypadModifier) && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus))
        return false;
    return FSearchPanel->SearchCallEditKeyDown(event);
}

// The same order for keys that reach the form itself and not the grid, for example when another
// child has the focus and leaves the key unused.
void TGridForm::keyPressEvent(QKeyEvent* event)
{
    if (!SearchPanelKey(event) && !GridKey(event) && !ForwardKeyToMain(event))
        QWidget::keyPressEvent(event);
}

bool TGridForm::ForwardKeyToMain(QKeyEvent* event)
{
    // The cell editor keeps what is typed; the view keeps its moves.
    if (Action(QStringLiteral("AllowedEditInTableMenu"))->isChecked() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        break;
    default: break;
    }
    // Everything else reaches the main window's key handler (its hot keys,
    // typing redirected to the entry window).
    event->ignore();
    ForwardKeyToMainForm(event);
    // A key event starts out accepted, and the ignore() above took that back, so accepted now
    // means that the main window has used the key.
    return event->isAccepted();
}

// Entries such as "RowLinesMenu.checked", an object name and a property. The constructor and the
// destructor must use the same list, or a tick would be saved and not restored.
QStringList TGridForm::StateProperties() const
{
    QStringList list;
    for (const auto& v : ViewItems())
        list << QLatin1String(v.Name) + QStringLiteral(".checked");
    for (const char* name : {"ShowInfoPanelMenu", "NumberSelectedQSOMenu", "NumberQSLMenu", "AllowedEditInTableMenu", "AllowedEditQSLStatusMenu"})
        list << QLatin1String(name) + QStringLiteral(".checked");
    return list;
}

// Name, caption and first state of the view items. The table feeds both the menu and the stored
// ticks, so a new row gets those by itself; its effect still has to be added to ApplyViewOptions.
const std::vector<TGridForm::TViewItem>& TGridForm::ViewItems()
{
    static const std::vector<TViewItem> items = {{"ShowQSONumberMenu", "Show QSO number", false},
                                                 {"ShowIndicatorMenu", "Show indicator", true},
                                                 {"RowLinesMenu", "Row lines", true},
                                                 {"ColumnLinesMenu", "Column lines", true},
                                                 {"AlwaysShowSelectionMenu", "Always show selection", true},
                                                 {"CountryNameMenu", "Show country name", false}};
    return items;
}

bool TGridForm::ViewChecked(const char* name) const
{
    const QAction* a = Action(QLatin1String(name));
    return a && a->isChecked();
}

// Carries the ticks over into the column model, the delegate and the row titles. The titles are
// shown if at least one of record number and mark is wanted.
void TGridForm::ApplyViewOptions()
{
    FColumns->ShowRecordNumbers = ViewChecked("ShowQSONumberMenu");
    FColumns->ShowIndicator = ViewChecked("ShowIndicatorMenu");
    FGrid->verticalHeader()->setVisible(FColumns->ShowRecordNumbers || FColumns->ShowIndicator);
    FGrid->setShowGrid(false);  // the delegate draws row and column lines each on its own
    FDelegate->RowLines = ViewChecked("RowLinesMenu");
    FDelegate->ColumnLines = ViewChecked("ColumnLinesMenu");
    FDelegate->AlwaysShowSelection = ViewChecked("AlwaysShowSelectionMenu");
    FShowCountryNames = ViewChecked("CountryNameMenu");
    // With no rows the last index would be -1, which is not a valid range for the signal.
    if (FColumns->rowCount() > 0)
        emit FColumns->headerDataChanged(Qt::Vertical, 0, FColumns->rowCount() - 1);
    // Lines and names change what every grid of the program shows.
    RepaintAllWindows();
}

bool TGridForm::CurrentQSOHasFile() const
{
    const TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty() || ds.FieldIndex(QStringLiteral("Photo")) < 0)
        return false;
    const QVariant v = ds.Value(QStringLiteral("Photo"));
    return !v.toByteArray().isEmpty() || !v.toString().isEmpty();
}

// Puts the current hot key behind the caption of each item that has a HotKeyId. An item whose key
// was taken away gets its bare caption back.
void TGridForm::SetHotKeyCaptions()
{
    for (QAction* a : FMenu->findChildren<QAction*>()) {
        const QVariant id = a->property("HotKeyId");
        if (!id.isValid())
            continue;
        // The caption is kept once, before anything is appended, and later captions are built from
        // it; otherwise the key would be added again at each opening of the menu.
        if (!a->property("BaseCaption").isValid())
            a->setProperty("BaseCaption", a->text());
        const QString keys = HotKeysList().GetKeysStr(id.toInt(), false);
        a->setText(a->property("BaseCaption").toString() + (keys.isEmpty() ? QString() : u' ' + keys));
    }
}

void TGridForm::SetDecimalSeparatorForFloatFields()
{
    // Digits and the locale's decimal separator only, in the editors of Freq and Freq_Rx.
    const QString separator = QRegularExpression::escape(QLocale().decimalPoint());
    // The separator is escaped so that it stands for itself in the pattern. The star lets an empty
    // text pass, so the field can be emptied.
    FDelegate->FloatFieldPattern = QStringLiteral("[0-9%1]*").arg(separator);
}

// Handles the grid's own keys and returns true when the key is used up, also when a command was
// refused or found nothing. False hands the key on to the next handler in eventFilter or
// keyPressEvent.
bool TGridForm::GridKey(QKeyEvent* event)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    const Qt::KeyboardModifiers m = event->modifiers();
    const bool ctrl = m & Qt::ControlModifier;
    const bool keypad = m & Qt::KeypadModifier;
    if (!ds.Active())
        return false;
    // While cells may be edited, keys without Ctrl belong to the cell editor.
    if (Action(QStringLiteral("AllowedEditInTableMenu"))->isChecked() && !ctrl)
        return false;
    if (ctrl && keypad && event->key() == Qt::Key_Plus) {
        SetSelectionForAll(true);
        return true;
    }
    if (ctrl && keypad && event->key() == Qt::Key_Minus) {
        SetSelectionForAll(false);
        return true;
    }
    // Tested before the Ctrl check, so a plain Delete is refused as well while a record is being
    // edited. The delete items of the menu come through here and are stopped the same way.
    if (event->key() == Qt::Key_Delete && (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)) {
        MSG(QStringLiteral("Log in Edit State! Save/Cancel changes!"), QStringLiteral("Error!"));
        return true;
    }
    if (!ctrl)
        return false;
    switch (event->key()) {
    case Qt::Key_End: ds.Last(); return true;
    case Qt::Key_Home: ds.First(); return true;
    case Qt::Key_Left: ds.Prior(); return true;
    case Qt::Key_Right: ds.Next(); return true;
    case Qt::Key_A: SetSelectionForAll(true); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up searches backwards and Down forwards from the current record; if nothing matches, the
        // message is shown and the key still counts as used.
        if (!(event->key() == Qt::Key_Up ? FindPriorByFilter(ds) : FindNextByFilter(ds)))
            MSG(QStringLiteral("Record not found!"), QStringLiteral("Warning"));
        return true;
    case Qt::Key_Delete:
        if (m & Qt::ShiftModifier)
            ShowDeleteDialog();
        else
            DeleteCurrentQSO();
        return true;
    default: return false;
    }
}
