/*
 * Turns what is typed or ticked in the panel into additional filters of the log and re-opens the
 * log with them. Every edit goes through Changed, which starts a zero-delay timer; the timer calls
 * Search, which posts a pending record, rebuilds the filters and re-opens the data set. FSetting
 * silences that path while code sets the widgets, FPendingFromCall remembers whether the call text
 * was among the changes, and FSearched tells RebuildFilters that a search is in force. SearchFor
 * and ClosePanel skip the timer and act at once.
 */
#include "GridSearchPanel.h"
#include "LogGridSql.h"
#include "log/LogDataModule.h"
#include "log/LogFilter.h"
#include "qso/call/CallSignKey.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// Day 0 of the day numbers compared with DateQSO: 1900-01-01 is day 2 and 2000-01-01 is day 36526.
const QDate DayZero(1899, 12, 30);

TFilterParamData FloatParam(const char* name, double value) { return {QLatin1String(name), TFieldType::ftFloat, value}; }

}  // namespace

TFilterData SearchTimeWindowFilter(const QDateTime& fromUtc, const QDateTime& toUtc)
{
    const QDateTime from = fromUtc.toUTC(), to = toUtc.toUTC();
    TFilterData f;
    // Date and time are added before comparing, so a window may run over midnight, and both ends
    // are included. For 2000-01-01 06:00 UTC the sum is 36526 + 21600000 / 86400000 = 36526.25.
    f.FilterStr = QStringLiteral(" ((DateQSO + TimeQSO) >= (:FindBeginDateQSO + :FindBeginTimeQSO)) AND ((DateQSO + TimeQSO) <= "
                                 "(:FindEndDateQSO + :FindEndTimeQSO)) ");
    f.Params = {FloatParam("FindBeginDateQSO", double(DayZero.daysTo(from.date()))),
                FloatParam("FindBeginTimeQSO", from.time().msecsSinceStartOfDay() / 86400000.0),
                FloatParam("FindEndDateQSO", double(DayZero.daysTo(to.date()))),
                FloatParam("FindEndTimeQSO", to.time().msecsSinceStartOfDay() / 86400000.0)};
    return f;
}

TGridSearchPanel::TGridSearchPanel(TLogDataModule& module, QWidget* parent) : QWidget(parent), FModule(module)
{
    setObjectName(QStringLiteral("SearchPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    auto* callRow = new QHBoxLayout;
    callRow->addWidget(new QLabel(QStringLiteral("Call:"), this));
    SearchCallEdit = new QLineEdit(this);
    SearchCallEdit->setObjectName(QStringLiteral("SearchCallEdit"));
    SearchCallEdit->setMaximumWidth(160);
    callRow->addWidget(SearchCallEdit);
    CloseButton = new QPushButton(QStringLiteral("X"), this);
    CloseButton->setObjectName(QStringLiteral("CloseSearchButton"));
    CloseButton->setFixedWidth(24);
    PrevButton = new QPushButton(QStringLiteral("▲"), this);
    PrevButton->setObjectName(QStringLiteral("PrevButton"));
    PrevButton->setFixedWidth(24);
    NextButton = new QPushButton(QStringLiteral("▼"), this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setFixedWidth(24);
    UseMaskCheckBox = new QCheckBox(QStringLiteral("Use *Call* mask"), this);
    UseMaskCheckBox->setObjectName(QStringLiteral("UseMaskCheckBox"));
    UseMaskCheckBox->setChecked(true);
    CallAtBeginCheckBox = new QCheckBox(QStringLiteral("Call at begin"), this);
    CallAtBeginCheckBox->setObjectName(QStringLiteral("CallAtBeginCheckBox"));
    TimeCheckBox = new QCheckBox(QStringLiteral("Time"), this);
    TimeCheckBox->setObjectName(QStringLiteral("TimeCheckBox"));
    for (QWidget* w : std::initializer_list<QWidget*>{CloseButton, PrevButton, NextButton, UseMaskCheckBox, CallAtBeginCheckBox, TimeCheckBox})
        callRow->addWidget(w);
    callRow->addStretch();
    layout->addLayout(callRow);
    DateRow = new QWidget(this);
    DateRow->setObjectName(QStringLiteral("DateRow"));
    auto* dateRow = new QHBoxLayout(DateRow);
    dateRow->setContentsMargins(0, 0, 0, 0);
    auto dateEdit = [this](const char* name) {
        auto* e = new QDateEdit(DateRow);
        e->setObjectName(QLatin1String(name));
        e->setCalendarPopup(true);
        return e;
    };
    auto timeEdit = [this](const char* name) {
        auto* e = new QTimeEdit(DateRow);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(QStringLiteral("HH:mm"));
        return e;
    };
    FromDateEdit = dateEdit("FromDateEdit");
    FromTimeEdit = timeEdit("FromTimeEdit");
    ToDateEdit = dateEdit("ToDateEdit");
    ToTimeEdit = timeEdit("ToTimeEdit");
    dateRow->addWidget(new QLabel(QStringLiteral("From"), DateRow));
    dateRow->addWidget(FromDateEdit);
    dateRow->addWidget(FromTimeEdit);
    dateRow->addWidget(new QLabel(QStringLiteral("To"), DateRow));
    dateRow->addWidget(ToDateEdit);
    dateRow->addWidget(ToTimeEdit);
    dateRow->addStretch();
    layout->addWidget(DateRow);
    DateRow->hide();
    // Has to come before the signals are connected, because FCoalesce, which Changed starts, does
    // not exist yet.
    SetDatesToNow();

    FCoalesce = new QTimer(this);
    FCoalesce->setSingleShot(true);
    // With interval 0 the timer fires when control returns to the event loop, so several changes
    // made in one go end in one search.
    FCoalesce->setInterval(0);
    connect(FCoalesce, &QTimer::timeout, this, [this] {
        // The flag is reset before the search runs, so a change made during the search is recorded
        // for the next one.
        const bool fromCall = std::exchange(FPendingFromCall, false);
        Search(fromCall);
    });
    // The key translation of call signs; this panel's own keys come first.
    InstallCallSignKeyFilter(SearchCallEdit, QStringLiteral("TGridForm"), cskCall);
    // Qt asks the event filter installed last first, so this line must stay below the one for call
    // signs.
    SearchCallEdit->installEventFilter(this);
    connect(SearchCallEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Setting the upper-case text emits textChanged again, and that inner call queues the
        // search, so the outer one returns. setText moves the caret to the end; putting it back
        // lets the operator type in the middle of a call.
        if (text != text.toUpper()) {
            const int pos = SearchCallEdit->cursorPosition();
            SearchCallEdit->setText(text.toUpper());
            SearchCallEdit->setCursorPosition(pos);
            return;
        }
        Changed(true);
    });
    connect(UseMaskCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // The two boxes exclude each other, but both may be off, which means an exact call.
        // Unticking the other box arrives there with on == false, so the two handlers do not
        // bounce back and forth.
        if (on && !FSetting)
            CallAtBeginCheckBox->setChecked(false);
        Changed(false);
    });
    connect(CallAtBeginCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !FSetting)
            UseMaskCheckBox->setChecked(false);
        Changed(false);
    });
    connect(TimeCheckBox, &QCheckBox::toggled, this, [this] {
        ApplyTimeRow();
        Changed(false);
    });
    for (QDateEdit* e : {FromDateEdit, ToDateEdit})
        connect(e, &QDateEdit::dateChanged, this, [this] { Changed(false); });
    for (QTimeEdit* e : {FromTimeEdit, ToTimeEdit})
        connect(e, &QTimeEdit::timeChanged, this, [this] { Changed(false); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { ClosePanel(); });
    connect(NextButton, &QPushButton::clicked, this, [this] {
        emit FindNextPrior(true);
        // The click took the focus; giving it back lets the operator go on typing.
        SearchCallEdit->setFocus();
    });
    connect(PrevButton, &QPushButton::clicked, this, [this] {
        emit FindNextPrior(false);
        SearchCallEdit->setFocus();
    });
}

QDateTime TGridSearchPanel::FromUtc() const { return QDateTime(FromDateEdit->date(), FromTimeEdit->time(), Qt::UTC); }
QDateTime TGridSearchPanel::ToUtc() const { return QDateTime(ToDateEdit->date(), ToTimeEdit->time(), Qt::UTC); }

void TGridSearchPanel::SetDatesToNow()
{
    // QSO times are UTC, so is the window.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The edits emit change signals when set; the flag makes Changed ignore them, so no search
    // starts.
    FSetting = true;
    for (QDateEdit* e : {FromDateEdit, ToDateEdit})
        e->setDate(now.date());
    // Seconds are dropped to match the HH:mm display: 12:34:56 becomes 12:34:00.
    for (QTimeEdit* e : {FromTimeEdit, ToTimeEdit})
        e->setTime(QTime(now.time().hour(), now.time().minute()));
    FSetting = false;
}

void TGridSearchPanel::SetDateTimeFormat(const QString& editDateFormat)
{
    if (editDateFormat.isEmpty())
        return;
    FromDateEdit->setDisplayFormat(editDateFormat);
    ToDateEdit->setDisplayFormat(editDateFormat);
}

void TGridSearchPanel::ApplyTimeRow() { DateRow->setVisible(TimeCheckBox->isChecked()); }

void TGridSearchPanel::ShowPanel()
{
    // isHidden looks at the panel's own state, so a panel inside a window that is not on screen
    // does not count as hidden.
    if (isHidden()) {
        ApplyTimeRow();
        show();
    }
    SearchCallEdit->selectAll();
    SearchCallEdit->setFocus();
}

void TGridSearchPanel::Changed(bool fromCallEdit)
{
    if (FSetting)
        return;
    // The flag adds up until the search runs: if the call is emptied and a box ticked in the same
    // pass, the search still counts as coming from the call, and Search does not skip it.
    FPendingFromCall = FPendingFromCall || fromCallEdit;
    FCoalesce->start();
}

void TGridSearchPanel::FlushSearch()
{
    if (!FCoalesce->isActive())
        return;
    FCoalesce->stop();
    const bool fromCall = std::exchange(FPendingFromCall, false);
    Search(fromCall);
}

void TGridSearchPanel::BuildFilters()
{
    TFilter& filter = FModule.Filter;
    // Cleared first, or the conditions of successive searches would pile up.
    filter.ClearAdditionalFilterStrings();
    if (TimeCheckBox->isChecked()) {
        auto time = std::make_unique<TFilterData>(SearchTimeWindowFilter(FromUtc(), ToUtc()));
        filter.AddAdditionalFilters(time);
    }
    const QString call = SearchCallEdit->text().trimmed();
    if (!call.isEmpty()) {
        // 4 finds the call anywhere, 3 at the beginning and 0 exactly; the mask box wins should
        // both be ticked.
        const uint8_t mode = UseMaskCheckBox->isChecked() ? 4 : CallAtBeginCheckBox->isChecked() ? 3 : 0;
        auto condition = std::make_unique<TFilterData>(BuildCallCondition(call, mode));
        filter.AddAdditionalFilters(condition);
    }
}

void TGridSearchPanel::Search(bool fromCallEdit)
{
    // Without a call, a change of the boxes or times alone does not re-open the log. Emptying the
    // call does, because the rows it had filtered out must come back.
    if (!fromCallEdit && SearchCallEdit->text().trimmed().isEmpty())
        return;
    if (isHidden() || !FModule.LogDataSet)
        return;
    try {
        TZrDataSet& ds = *FModule.LogDataSet;
        // An unfinished edit is posted before the re-open. If Post throws, control goes to the
        // catch below with filters and FSearched unchanged.
        if (ds.Active() && (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert))
            ds.Post();
        BuildFilters();
        // Set before the open, so it stays true even when the open fails.
        FSearched = true;
        FModule.LogDataSetOpenAndSort(false);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Emitted after a failed open as well, so receivers must not take it as proof of success.
    emit LogReopened();
    SearchCallEdit->setFocus();
}

void TGridSearchPanel::RebuildFilters()
{
    if (!isHidden() && FSearched)
        BuildFilters();
}

void TGridSearchPanel::SearchFor(const QString& call, const QDateTime& fromUtc, const QDateTime& toUtc)
{
    // A queued search is dropped, since the one at the end of this method replaces it.
    FCoalesce->stop();
    // From here to the reset, the widget changes neither queue a search nor untick one another.
    FSetting = true;
    UseMaskCheckBox->setChecked(false);
    CallAtBeginCheckBox->setChecked(false);
    // One invalid time is enough to switch the window off; there is no half-open period.
    const bool period = fromUtc.isValid() && toUtc.isValid();
    TimeCheckBox->setChecked(period);
    if (period) {
        const QDateTime from = fromUtc.toUTC(), to = toUtc.toUTC();
        FromDateEdit->setDate(from.date());
        FromTimeEdit->setTime(from.time());
        ToDateEdit->setDate(to.date());
        ToTimeEdit->setTime(to.time());
    }
    SearchCallEdit->setText(call.toUpper());
    FSetting = false;
    FPendingFromCall = false;
    // Must come before Search, which returns at once while the panel is hidden.
    ShowPanel();
    // Passing true makes the search run even when the given call is empty.
    Search(true);
}

void TGridSearchPanel::Escape()
{
    if (!SearchCallEdit->text().isEmpty()) {
        // clear() emits textChanged, which queues the search without a call; nothing more is
        // needed here.
        SearchCallEdit->clear();
        SearchCallEdit->setFocus();
        return;
    }
    ClosePanel();
}

void TGridSearchPanel::ClosePanel()
{
    FCoalesce->stop();
    // Reset along with the timer, or the next opening of the panel would start with a stale flag.
    FPendingFromCall = false;
    // The filters go before the log is re-opened, so that the open brings back the rows they had
    // kept out.
    FModule.Filter.ClearAdditionalFilterStrings();
    hide();
    FSearched = false;
    try {
        FModule.LogDataSetOpenAndSort(false);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    emit LogReopened();
}

bool TGridSearchPanel::SearchCallEditKeyDown(QKeyEvent* event)
{
    // Other modifier bits, such as the keypad's, are masked out, so Shift+Insert on the numeric
    // keypad matches too.
    const Qt::KeyboardModifiers m = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Escape: Escape(); return true;
    case Qt::Key_Insert:
        if (m == Qt::ShiftModifier)
            SearchCallEdit->paste();
        else if (m == Qt::ControlModifier)
            SearchCallEdit->copy();
        else
            return false;
        return true;
    case Qt::Key_Delete:
        // Delete without Shift is left to the edit's normal handling.
        if (m != Qt::ShiftModifier)
            return false;
        SearchCallEdit->cut();
        return true;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: {
        const TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        // The key clears the search call only if the setting is off or there is no main ini; a
        // missing setting counts as on, and then the key is passed on.
        if (main && !main->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("TildaClearQSOEntry"), true))
            return false;
        SearchCallEdit->clear();
        SearchCallEdit->setFocus();
        return true;
    }
    default: return false;
    }
}

bool TGridSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SearchCallEdit && event->type() == QEvent::KeyPress && SearchCallEditKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}
