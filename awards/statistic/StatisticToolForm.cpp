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
    setObjectName(name);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
}

TStatisticToolForm::~TStatisticToolForm() { SaveRestoreForm(this, StatisticViewIni(), srfDestroy, {}, FKept); }

void TStatisticToolForm::Restore()
{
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
    MainPopupMenu->addAction(a);
    return a;
}

void TStatisticToolForm::AttachPopup(QAbstractScrollArea* view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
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
    FShown = true;
    RestoreFormStateAndStyle(this, StatisticViewIni());
    QTimer::singleShot(0, this, [this] { FirstShown(); });
}

void TStatisticToolForm::keyPressEvent(QKeyEvent* e) { StatisticKeyToMainForm(e); }

void TStatisticToolForm::FitToTable(QTableView* table)
{
    if (const TZrIniFile* view = StatisticViewIni())
        if (view->ReadInteger(objectName(), QStringLiteral("Width"), -1, false) > 0)
            return;
    QHeaderView* columns = table->horizontalHeader();
    QHeaderView* rows = table->verticalHeader();
    int width = 2 * table->frameWidth() + (rows->isHidden() ? 0 : rows->sizeHint().width());
    for (int c = 0; c < columns->count(); ++c)
        if (!columns->isSectionHidden(c))
            width += columns->sectionResizeMode(c) == QHeaderView::Stretch
                         ? std::max(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c), columns->sectionSizeHint(c)) + 2
                         : table->columnWidth(c);
    int height = 2 * table->frameWidth() + (columns->isHidden() ? 0 : columns->sizeHint().height());
    for (int r = 0; r < rows->count(); ++r)
        height += table->rowHeight(r);
    // What the window has around the table: caption bar, margins, panels.
    const QSize around = size() - table->size();
    QSize wanted(width + around.width(), height + around.height());
    if (const QScreen* s = screen()) {
        const QSize most = s->availableGeometry().size() * 9 / 10;
        // Rows beyond the screen scroll: room for the scroll bar.
        if (wanted.height() > most.height())
            wanted.rwidth() += table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        wanted = wanted.boundedTo(most);
    }
    resize(wanted.expandedTo(minimumSizeHint()));
}

void ReadStatisticBandModes(const QString& section, bool groups, QStringList& bands, QStringList& modes)
{
    FillADIFBandList(bands, true);
    groups ? FillModeGroupList(modes, true) : FillModeList(modes, true);
    if (const TZrIniFile* view = StatisticViewIni())
        KeepCheckedListItems(*view, section, bands);
    KeepStatisticModes(StatisticViewIni(), section, groups, modes);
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
        return {};
    }
    return found;
}

void KeepStatisticModes(const TZrIniFile* view, const QString& section, bool groups, QStringList& modes)
{
    // The operator's choice: a switch written for any mode of the list.
    if (view)
        for (const QString& m : modes)
            if (!view->ReadString(section, m, QString()).isEmpty()) {
                KeepCheckedListItems(*view, section, modes);
                return;
            }
    QStringList held;
    for (const QString& m : ModesInOpenLog())
        held << (groups ? GetModeGroup(m) : m);
    QStringList kept;
    for (const QString& m : modes)
        if (held.contains(m, Qt::CaseInsensitive))
            kept << m;
    if (!kept.isEmpty())
        modes = kept;
}

QStringList CountedLogModes(const QStringList& modes, bool groups)
{
    QStringList counted;
    for (const QString& m : modes)
        counted << (groups ? ConvertModeByType(m, TModeType::mtLogModeFromDXCCMode, false).split(u'\n', Qt::SkipEmptyParts)
                           : QStringList{m});
    counted.removeDuplicates();
    return counted;
}

bool ChooseStatisticBandModes(QWidget* parent, const QString& section, bool groups)
{
    TSelectForm dialog(parent);
    dialog.IniSection = section;
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    groups ? FillModeGroupList(modes, true) : FillModeList(modes, true);
    dialog.SelectListBox->addItems(bands + modes);
    return dialog.exec() == QDialog::Accepted;
}
