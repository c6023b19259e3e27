// "Color setup for country status": one frame per status, the priority of
// the groups, the selected calls, the statistics and the alarm sound card.
// Almost every control writes its key at once: the spot windows show it.
#include "SetupStatusPage.h"
#include "SetupPage.h"
#include "SetupStatusFrame.h"

#include "log/CallStatus.h"
#include "qso/dialogs/ValueInput.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// One set of hooks for the whole program, made on first use. Each hook may be left unset, so
// callers here test it before the call.
TSetupPagesHooks& SetupPagesHooks()
{
    static TSetupPagesHooks hooks;
    return hooks;
}

// Only the number of entries is checked, not their names. Anything but five parts, such as "A#B"
// or an empty value, which splits into one empty part, gives the default order.
QStringList StatusPriorityShown(const QString& stored)
{
    const QStringList list = stored.split(QLatin1Char('#'));
    return list.size() == 5 ? list : DefaultStatusPriority.split(QLatin1Char('#'));
}

// `to` is the row the entry has in the finished list. Moving row 1 of A,B,C,D,E to 3 takes B out,
// leaving A,C,D,E, and inserts it at 3: A,C,D,B,E. A bad `from` returns the list unchanged; a bad
// `to` means the last row.
QStringList MovePriorityEntry(QStringList list, int from, int to)
{
    if (from < 0 || from >= list.size())
        return list;
    // The last row is worked out before the entry is taken out: with five entries it is 4, which
    // equals the size of the shortened list and so appends.
    if (to < 0 || to >= list.size())
        to = static_cast<int>(list.size()) - 1;
    const QString entry = list.takeAt(from);
    list.insert(to, entry);
    return list;
}

// A new call goes in above the selected one. Without a selection the row is -1, which becomes 0,
// the top of the list.
int SelectedCallInsertRow(int selectedRow)
{
    return selectedRow > 0 ? selectedRow : 0;
}

namespace {
const QString kColours = QStringLiteral("ColorOfCountryStatus");

void callHook(const std::function<void()>& hook)
{
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (hook)
        hook();
}
void recalc(const QString& statistic)
{
    if (SetupPagesHooks().RecalcStatistic)
        SetupPagesHooks().RecalcStatistic(statistic);
}

// Runs `onClick` on a left-button release over the watched widget.
class TClickFilter : public QObject {
public:
    // The watched widget becomes the parent and deletes the filter along with itself, so nobody
    // else has to.
    TClickFilter(QWidget* watched, std::function<void()> onClick) : QObject(watched), FOnClick(std::move(onClick))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            FOnClick();
        // The event is passed on, so the list still handles the click itself.
        return false;
    }

private:
    std::function<void()> FOnClick;
};

}  // namespace

// --- priority list ------------------------------------------------------------

TPriorityListWidget::TPriorityListWidget(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Rebuilds the list from its texts instead of moving the item, so the order logic stays in
// MovePriorityEntry. OnReordered comes last, when the list already shows the new order, and it is
// called even if the entry lands on its old row.
bool TPriorityListWidget::DropAt(int targetRow)
{
    const int from = currentRow();
    if (from < 0)
        return false;
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list << item(i)->text();
    list = MovePriorityEntry(list, from, targetRow);
    // The new row must be looked up before clear(), which deletes the current item. It is found by
    // text, so the entries have to differ from one another.
    const int to = static_cast<int>(list.indexOf(currentItem()->text()));
    clear();
    addItems(list);
    setCurrentRow(to);
    if (OnReordered)
        OnReordered(list);
    return true;
}

void TPriorityListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Refuses drags from other widgets, and those begun without a current row, which DropAt could
    // not move.
    if (event->source() == this && currentRow() >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPriorityListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this && currentRow() >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPriorityListWidget::dropEvent(QDropEvent* event)
{
    // The list rebuilds itself; Qt's own move would remove the row again.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop on the empty space below the entries hits no index and means the last row.
    DropAt(at.isValid() ? at.row() : count() - 1);
    // After a drag that ends as a move, the item view deletes the selected rows of its source.
    // Reporting a copy prevents this, as DropAt has already placed the entry.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// --- the page -------------------------------------------------------------------

namespace {

// The page for all statuses. Create has to come first, since the other methods use its widgets
// without testing them; Load then fills them and AttachImmediate connects those that write at
// once. Store is left with two values: the place of the selected calls and the alarm sound card.
// FContext is not owned and must outlive the page.
class TColorStatusPage : public TSetupPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        FContext = &context;
        auto* outer = new QVBoxLayout(sheet);
        auto* scroll = new QScrollArea;
        scroll->setObjectName("ColorOfStatusScrollBox");
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        scroll->setWidget(content);

        auto* top = new QHBoxLayout;
        column->addLayout(top);
        auto* left = new QVBoxLayout;
        top->addLayout(left);
        FDXCCMode = new QCheckBox("Use DXCC Mode");
        FDXCCMode->setObjectName("DXCCModeForColorCheckBox");
        FP150C = new QCheckBox("Use P-150-C countries");
        FP150C->setObjectName("P150CCountriesCheckBox");
        left->addWidget(FDXCCMode);
        left->addWidget(FP150C);
        auto* logs = new QGroupBox("Select logs for");
        auto* logsRow = new QHBoxLayout(logs);
        auto* period = new QGroupBox("Select Date period for");
        auto* periodRow = new QHBoxLayout(period);
        const char* statistics[2] = {"CountryStatistic", "DupeQSO"};
        const char* captions[2] = {"Contry statistic", "Dupe QSO"};
        for (int i = 0; i < 2; ++i) {
            auto* l = new QPushButton(captions[i]);
            l->setObjectName(QString("%1LogsButton").arg(statistics[i]));
            logsRow->addWidget(l);
            // Each lambda keeps its own copy of the name, since it runs long after the loop has
            // ended.
            const QString id = QLatin1String(statistics[i]);
            QObject::connect(l, &QPushButton::clicked, l, [id] {
                // The statistic is recalculated only if the hook reports true; an unset hook or a
                // false result leaves it as it is.
                if (SetupPagesHooks().SelectStatisticLogs && SetupPagesHooks().SelectStatisticLogs(id))
                    recalc(id);
            });
            auto* p = new QPushButton(captions[i]);
            p->setObjectName(QString("%1DatePeriodButton").arg(statistics[i]));
            periodRow->addWidget(p);
            QObject::connect(p, &QPushButton::clicked, p, [id] {
                if (SetupPagesHooks().SelectStatisticDatePeriod && SetupPagesHooks().SelectStatisticDatePeriod(id)) {
                    recalc(id);
                    callHook(SetupPagesHooks().RenewClusterCaption);
                }
            });
        }
        left->addWidget(logs);
        left->addWidget(period);
        FSaveInView = new QCheckBox("Save selected calls in View");
        FSaveInView->setObjectName("SaveSelectedCallsInViewCheckBox");
        left->addWidget(FSaveInView);
        auto* cardLabel = new QLabel("Select soundcard for alarm");
        left->addWidget(cardLabel);
        FSoundCard = new QComboBox;
        FSoundCard->setObjectName("SoundCardComboBox");
        QStringList soundCards;
        // The row in this box is what gets stored as DeviceID, so the names must stay in the order
        // they are delivered and the box must not be sorted.
        GetWaveOutDeviceNames(soundCards);
        FSoundCard->addItems(soundCards);
        left->addWidget(FSoundCard);

        FPriority = new TPriorityListWidget;
        FPriority->setObjectName("PriorityCountryStatusListBox");
        FPriority->addItems(StatusPriorityShown(
            context.MainIni().ReadString(kColours, "Priority", DefaultStatusPriority)));
        // Only DropAt calls this, so filling the list above does not write the priority back.
        FPriority->OnReordered = [this](const QStringList& list) { PriorityChanged(list); };
        top->addWidget(FPriority);

        FCalls = new QListWidget;
        FCalls->setObjectName("SelectedCallsListBox");
        FCalls->setFlow(QListView::TopToBottom);
        FCalls->setWrapping(true);
        FCalls->setContextMenuPolicy(Qt::CustomContextMenu);
        top->addWidget(FCalls);

        FPanel = new QWidget;
        FPanel->setObjectName("ColorOfStatusPanel");
        FFrames = new QVBoxLayout(FPanel);
        FFrames->setContentsMargins(0, 8, 0, 5);
        column->addWidget(FPanel);
        for (int i = 0; i < AlarmStatusCount; ++i) {
            const auto id = static_cast<TAlarmStatusIdent>(i);
            auto* frame = new TSetupForCountryStatusFrame(id, context, FPanel);
            frame->OnRebuild = [this](bool restack) { RepaintStatusCountryForms(restack); };
            // The array index equals the status number, which lets ShowStatusFrames pick a frame
            // by its id.
            FFrame[i] = frame;
        }
        // The frames are children of FPanel so far but in no layout; this call puts them in place.
        ShowStatusFrames();
    }

    void Load(TSetupContext& context) override
    {
        TZrIniFile& main = context.MainIni();
        FDXCCMode->setChecked(StatisticDXCCMode());
        FP150C->setChecked(StatisticP150C());
        FSaveInView->setChecked(main.ReadBool(kColours, "SaveSelectedCallsInView", false));
        const int device = main.ReadInteger("Norwick", "DeviceID", 0);
        // A stored number with no matching card selects nothing. Store then skips the value, so
        // the setting survives while a device is absent.
        FSoundCard->setCurrentIndex(device >= 0 && device < FSoundCard->count() ? device : -1);
        // Depends on the check box having been set just above, because it decides which of the two
        // files holds the calls.
        TZrIniFile& callsFile = FSaveInView->isChecked() ? context.ViewIni() : main;
        QStringList calls = callsFile.ReadString(kColours, "SelectedCallsList", {}).split(';', Qt::SkipEmptyParts);
        // Sorted on loading only; calls added later stay where they were inserted until the next
        // Load.
        calls.sort();
        FCalls->clear();
        FCalls->addItems(calls);
        for (TSetupForCountryStatusFrame* frame : FFrame)
            frame->ShowSetup();
    }

    // Must run once only, as a second run would double the connections, the click filter and the
    // menu.
    void AttachImmediate(TSetupContext& context) override
    {
        for (TSetupForCountryStatusFrame* frame : FFrame)
            frame->AttachHandlers();
        QObject::connect(FDXCCMode, &QCheckBox::clicked, FDXCCMode, [this, &context] {
            context.MainIni().WriteBool(kColours, "DXCCMode", FDXCCMode->isChecked());
            StatisticFlagsChanged();
        });
        QObject::connect(FP150C, &QCheckBox::clicked, FP150C, [this, &context] {
            context.MainIni().WriteBool(kColours, "P150C", FP150C->isChecked());
            StatisticFlagsChanged();
        });
        // A click that leaves nothing selected (an empty list) adds a call.
        FCallsClick = new TClickFilter(FCalls->viewport(), [this] {
            // Clicking blank space while a call is still current does nothing, so the dialog does
            // not open by accident.
            if (FCalls->count() == 0 || !FCalls->currentItem())
                AddCallMenuClick();
        });
        QObject::connect(FCalls, &QListWidget::itemDoubleClicked, FCalls, [this] { SelectedCallsListBoxDblClick(); });
        auto* menu = new QMenu(FCalls);
        menu->setObjectName("SelectedCallsPopupMenu");
        menu->addAction("Add call", [this] { AddCallMenuClick(); })->setObjectName("AddCallMenu");
        menu->addAction("Delete call", [this] { DeleteCallMenuClick(); })->setObjectName("DeleteCallMenu");
        menu->addAction("Clear calls", [this] { ClearCallsMenuClick(); })->setObjectName("ClearCallsMenu");
        // For a scrolling view the requested position is relative to the viewport, so the viewport
        // has to do the mapping; the list itself would be off by its frame.
        QObject::connect(FCalls, &QWidget::customContextMenuRequested, FCalls,
                         [this, menu](const QPoint& at) { menu->popup(FCalls->viewport()->mapToGlobal(at)); });
    }

    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        // The steps let the caller decide when each value is written; any other step is ignored
        // here.
        if (step == TSetupStoreStep::SelectedCallsPlace)
            context.MainIni().WriteBool(kColours, "SaveSelectedCallsInView", FSaveInView->isChecked());
        else if (step == TSetupStoreStep::AlarmSoundCard && FSoundCard->currentIndex() >= 0)
            context.MainIni().WriteInteger("Norwick", "DeviceID", FSoundCard->currentIndex());
    }

    // The status records and the order from the file, then the spot windows.
    void RepaintStatusCountryForms(bool restack)
    {
        // The records come first, because ShowSetup reads them and the spot windows are refreshed
        // right after. Restacking comes last, as it needs the new HighlightOrder.
        ReadAlarmStatusSettings(FContext->MainIni());
        callHook(SetupPagesHooks().RefreshSpotWindows);
        for (TSetupForCountryStatusFrame* frame : FFrame)
            frame->ShowSetup();
        if (restack)
            ShowStatusFrames();
    }

    // The frames one below the other in the display order.
    void ShowStatusFrames()
    {
        const auto tables = AlarmStatusTables();
        // removeWidget takes a frame out of the layout but neither deletes nor hides it. All are
        // removed and then added in order, so a frame is laid out again only if HighlightOrder
        // names its status.
        for (TSetupForCountryStatusFrame* frame : FFrame)
            FFrames->removeWidget(frame);
        for (TAlarmStatusIdent id : tables->HighlightOrder)
            FFrames->addWidget(FFrame[id]);
    }

    void PriorityChanged(const QStringList& list)
    {
        // Joined with the same "#" that StatusPriorityShown splits at. It must be written before
        // the repaint, which takes the order from the file.
        FContext->MainIni().WriteString(kColours, "Priority", list.join(QLatin1Char('#')));
        RepaintStatusCountryForms(true);
    }

    // Passes on both flags whichever box was clicked. They are set before the two statistics are
    // recalculated, and the spots are recoloured and their windows reopened only after that, so
    // they can show the new figures.
    void StatisticFlagsChanged()
    {
        SetStatisticStatusFlags(FDXCCMode->isChecked(), FP150C->isChecked());
        recalc("CountryStatistic");
        recalc("DupeQSO");
        callHook(SetupPagesHooks().RecolourAllSpots);
        callHook(SetupPagesHooks().ReopenSpotWindows);
    }

    // --- selected calls
    static bool askCall(const QString& start, QString& answer)
    {
        return InputStringValue("Like XX1AA;R1*;W1??", "Call", start, answer) == QDialog::Accepted;
    }
    void AddCallMenuClick()
    {
        QString answer;
        // Cancelling and confirming a blank text both leave the list alone.
        if (!askCall({}, answer) || answer.trimmed().isEmpty())
            return;
        AddCall(answer);
    }
    void SelectedCallsListBoxDblClick()
    {
        QListWidgetItem* item = FCalls->currentItem();
        if (!item) {
            AddCallMenuClick();
            return;
        }
        QString answer;
        if (!askCall(item->text(), answer))
            return;
        // An empty answer is passed on deliberately: EditCall takes it as a wish to delete the
        // call, whereas cancelling above changes nothing.
        EditCall(FCalls->row(item), answer);
    }
    void DeleteCallMenuClick()
    {
        if (FCalls->currentRow() >= 0) {
            // takeItem hands the item over to the caller, so it has to be deleted here or it would
            // leak.
            delete FCalls->takeItem(FCalls->currentRow());
            SaveCalls();
        }
    }
    void ClearCallsMenuClick()
    {
        FCalls->clear();
        SaveCalls();
    }

public:
    void AddCall(const QString& call)
    {
        // Stored trimmed and in capitals: " r1aa" becomes "R1AA". With row 2 selected it is
        // inserted at 2 and the old entry moves to 3. Duplicates are not filtered out.
        FCalls->insertItem(SelectedCallInsertRow(FCalls->currentRow()), call.trimmed().toUpper());
        SaveCalls();
    }
    // `row` must be a valid row of the list, since the item is used without a null test.
    void EditCall(int row, const QString& answer)
    {
        if (answer.trimmed().isEmpty())
            delete FCalls->takeItem(row);
        else
            FCalls->item(row)->setText(answer.trimmed().toUpper());
        SaveCalls();
    }
    // Saves the complete list after each change, in the order shown, so deleting or clearing needs
    // no handling of its own.
    void SaveCalls()
    {
        QStringList list;
        for (int i = 0; i < FCalls->count(); ++i)
            list << FCalls->item(i)->text();
        SaveSelectedCallsList(list);
    }

    TSetupContext* FContext = nullptr;
    // Owned by the viewport of FCalls, not by the page.
    QObject* FCallsClick = nullptr;
    QCheckBox *FDXCCMode = nullptr, *FP150C = nullptr, *FSaveInView = nullptr;
    QComboBox* FSoundCard = nullptr;
    TPriorityListWidget* FPriority = nullptr;
    QListWidget* FCalls = nullptr;
    QWidget* FPanel = nullptr;
    QVBoxLayout* FFrames = nullptr;
    // Indexed by TAlarmStatusIdent; the frames belong to FPanel.
    TSetupForCountryStatusFrame* FFrame[AlarmStatusCount] = {};
};

}  // namespace

void RegisterStatusSetupPage()
{
    // Registers a factory rather than a page, so each call of it makes a fresh page that the
    // caller owns.
    RegisterSetupPage("ColorSetupTabSheet", [] { return std::make_unique<TColorStatusPage>(); });
}
