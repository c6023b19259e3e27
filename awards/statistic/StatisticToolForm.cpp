/*
 * Gives the statistic windows their shared life cycle and the rules that pick bands and modes. A
 * derived constructor builds its controls and ends with Restore; the first showEvent applies the
 * stored placement and queues FirstShown, and the destructor runs the form hook once more. The
 * free functions turn the open log's modes and the switches stored in a section into column lists,
 * and CountedLogModes turns those columns back into log modes to count. StatisticModeColumn is the
 * shared mapping from mode to column, which keeps lists, defaults and counting in step.
 */
#include "StatisticToolForm.h"
#include "StatisticCheckAction.h"
#include "StatisticHooks.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "qso/dialogs/SelectForm.h"
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

TStatisticToolForm::TStatisticToolForm(QWidget* owner, const QString& name, const QString& caption, const QStringList& kept,
                                       Qt::WindowFlags flags)
    : TCaptionPanelForm(owner, flags), FKept(kept)
{
    // The object name doubles as a section name in the view file: WindowWidthKept looks up the
    // width under it.
    setObjectName(name);
    setWindowTitle(caption);
    // close() destroys the window through a deferred delete, so other code must not hold a plain
    // pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
}

// The derived part is already gone here, but the child widgets and FKept still exist, which the
// hook needs to read the kept properties.
TStatisticToolForm::~TStatisticToolForm() { SaveRestoreForm(this, StatisticViewIni(), srfDestroy, {}, FKept); }

void TStatisticToolForm::Restore()
{
    // FKept names child objects, so the derived constructor must have created and named them
    // before this call; the base constructor would come too early.
    SaveRestoreForm(this, StatisticViewIni(), srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, FKept);
}

QAction* TStatisticToolForm::AddMenuItem(const char* name, const char* caption)
{
    QAction* a = MainPopupMenu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

TStatisticCheckAction* TStatisticToolForm::AddCheckItem(const char* name, const char* caption, bool checked)
{
    auto* a = new TStatisticCheckAction(QString::fromLatin1(name), QString::fromUtf8(caption), this, checked);
    // Adding a ready-made action does not pass its ownership to the menu, unlike the text overload
    // used in AddMenuItem.
    MainPopupMenu->addAction(a);
    return a;
}

void TStatisticToolForm::AttachPopup(QAbstractScrollArea* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested point is in viewport coordinates; mapping it through the
    // view itself would shift the menu by the headers and frame.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& p) { MainPopupMenu->popup(view->viewport()->mapToGlobal(p)); });
}

void TStatisticToolForm::SaveState()
{
    if (TZrIniFile* view = StatisticViewIni()) {
        SaveFormPos(this, view);
        if (!FKept.isEmpty())
            view->SaveCompProp(this, FKept);
    }
}

void TStatisticToolForm::showEvent(QShowEvent* e)
{
    TCaptionPanelForm::showEvent(e);
    if (FShown)
        return;
    // A window hidden and shown again gets another show event; the flag keeps it from being
    // restored and refreshed twice.
    FShown = true;
    RestoreFormStateAndStyle(this, StatisticViewIni());
    // The zero timer lets the show event finish first, so a refresh may open message boxes or
    // close the window. With this as context the call is dropped if the window is deleted earlier.
    QTimer::singleShot(0, this, [this] { FirstShown(); });
}

void TStatisticToolForm::keyPressEvent(QKeyEvent* e) { StatisticKeyToMainForm(e); }

void TStatisticToolForm::FitToTable(QTableView* table)
{
    if (WindowWidthKept(this))
        return;
    QHeaderView* columns = table->horizontalHeader();
    QHeaderView* rows = table->verticalHeader();
    int width = 2 * table->frameWidth() + (rows->isHidden() ? 0 : rows->sizeHint().width());
    // A stretched column's present width merely reflects the window, so its contents and header
    // are measured instead. The cast is needed because QTableView makes sizeHintForColumn
    // protected.
    for (int c = 0; c < columns->count(); ++c)
        if (!columns->isSectionHidden(c))
            width += columns->sectionResizeMode(c) == QHeaderView::Stretch
                         ? std::max(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c), columns->sectionSizeHint(c)) + 2
                         : table->columnWidth(c);
    int height = 2 * table->frameWidth() + (columns->isHidden() ? 0 : columns->sizeHint().height());
    for (int r = 0; r < rows->count(); ++r)
        height += table->rowHeight(r);
    // The layout's minimum is applied last and so wins over the screen limit.
    resize(WindowSizeFor(this, table, QSize(width, height)).expandedTo(minimumSizeHint()));
}

QSize WindowSizeFor(const QWidget* window, const QWidget* inner, QSize needed)
{
    // What the window has around the inner part: caption bar, margins, panels.
    const QSize around = window->size() - inner->size();
    // Example: window 520x420 with an inner part of 500x380 leaves 20x40 around. A need of
    // 600x2000 becomes 620x2040; on a 1920x1080 area the limit is 1728x972, so the width gains the
    // scroll bar and the height is cut to 972.
    QSize wanted = needed + around;
    if (const QScreen* s = window->screen()) {
        const QSize most = s->availableGeometry().size() * 9 / 10;
        // Rows beyond the screen scroll: room for the scroll bar.
        if (wanted.height() > most.height())
            wanted.rwidth() += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        wanted = wanted.boundedTo(most);
    }
    return wanted;
}

bool WindowWidthKept(const QWidget* window)
{
    const TZrIniFile* view = StatisticViewIni();
    return view && view->ReadInteger(window->objectName(), QStringLiteral("Width"), -1, false) > 0;
}

void FillStatisticModeList(QStringList& modes, bool groups, const QStringList& held)
{
    groups ? FillModeGroupList(modes, true) : FillModeList(modes, true);
    QStringList table;
    if (groups)
        FillModeList(table, true);
    // With groups, modes holds group names, so a log mode has to be looked up in the separate full
    // table.
    const QStringList& listed = groups ? table : modes;
    for (const QString& m : held) {
        if (m.isEmpty() || listed.contains(m, Qt::CaseInsensitive))
            continue;
        const QString column = StatisticModeColumn(m, groups);
        if (!modes.contains(column, Qt::CaseInsensitive))
            modes << column;
    }
}

QString StatisticModeColumn(const QString& mode, bool groups)
{
    if (!groups)
        return mode;
    const QString group = GetLogModeGroup(mode);
    return group.isEmpty() ? mode : group;
}

void ReadStatisticBandModes(const QString& section, bool groups, QStringList& bands, QStringList& modes, QStringList* held)
{
    // The log is asked once, and the same list serves filling, filtering and the caller, so the
    // three cannot disagree.
    const QStringList logModes = ModesInOpenLog();
    FillADIFBandList(bands, true);
    FillStatisticModeList(modes, groups, logModes);
    if (const TZrIniFile* view = StatisticViewIni())
        KeepCheckedListItems(*view, section, bands);
    KeepStatisticModes(StatisticViewIni(), section, groups, modes, logModes);
    if (held)
        *held = logModes;
}

QStringList ModesInOpenLog()
{
    TLogDataModule* log = LogModule();
    if (!log || log->LogName().isEmpty() || !log->LogConnection().Connected())
        return {};
    QStringList found;
    try {
        TZrQuery q(log->LogConnection());
        q.SetSQL(QStringLiteral("SELECT DISTINCT Mode FROM [%1]").arg(log->LogName()));
        q.Exec();
        while (q.Next())
            found << q.Value(0).toString().trimmed().toUpper();
    } catch (const std::exception&) {
        // A failed query looks like an absent log; without stored switches KeepStatisticModes then
        // leaves the whole list.
        return {};
    }
    // DISTINCT works on the raw text; trimming and upper-casing can make two of its values equal.
    found.removeDuplicates();
    return found;
}

void KeepStatisticModes(const TZrIniFile* view, const QString& section, bool groups, QStringList& modes, const QStringList& held)
{
    // The operator's choice: a switch written for any mode of the list.
    if (view)
        for (const QString& m : modes)
            if (!view->ReadString(section, m, QString()).isEmpty()) {
                KeepCheckedListItems(*view, section, modes);
                return;
            }
    QStringList columns;
    for (const QString& m : held)
        columns << StatisticModeColumn(m, groups);
    // Example without groups: a list of CW, SSB, FT8 and a log holding FT8 and SSB keeps SSB, FT8,
    // in list order.
    QStringList kept;
    for (const QString& m : modes)
        if (columns.contains(m, Qt::CaseInsensitive))
            kept << m;
    if (!kept.isEmpty())
        modes = kept;
}

QStringList CountedLogModes(const QStringList& modes, bool groups, const QStringList& held)
{
    QStringList counted;
    QStringList table;
    if (groups)
        FillModeList(table, true);
    for (const QString& m : modes) {
        if (!groups) {
            counted << m;
            continue;
        }
        // A group expands to its log modes, which arrive as one text separated by line feeds.
        counted << ConvertModeByType(m, TModeType::mtLogModeFromDXCCMode, false).split(u'\n', Qt::SkipEmptyParts);
        // The log's modes the table lacks, in their group's column or their own.
        for (const QString& h : held)
            if (!h.isEmpty() && !table.contains(h, Qt::CaseInsensitive) && StatisticModeColumn(h, true).compare(m, Qt::CaseInsensitive) == 0)
                counted << h;
    }
    // Positions in this list become count columns, so a mode must stand in it once.
    counted.removeDuplicates();
    return counted;
}

bool ChooseStatisticBandModes(QWidget* parent, const QString& section, bool groups)
{
    TSelectForm dialog(parent);
    dialog.IniSection = section;
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    FillStatisticModeList(modes, groups, ModesInOpenLog());
    // The lists are offered unfiltered, so that bands and modes switched off earlier can be ticked
    // again.
    dialog.SelectListBox->addItems(bands + modes);
    return dialog.exec() == QDialog::Accepted;
}
