/*
 * Lets the operator choose which QSOs to export and turns that choice into a parameterised query,
 * left open for a writer. The controls are read into a TExportChoice, BuildExportCondition makes
 * SQL text and parameters of it, and OKButtonClick opens a cursor on the result before it closes
 * the window. The two functions at the end run the window modally and pass the cursor to an export
 * loop. The window owns that cursor, so it has to stay alive until the loop has returned.
 */
#include "ExportForm.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogFilter.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The condition grows in r.Condition through the reference c, each part in its own parentheses.
// "Only selected" with operators A and B gives "(SelectField = True) AND (Operator IN
// (:ExportOperator1, :ExportOperator2))" and two parameters. With nothing chosen the condition
// stays empty and the WHERE is left out.
TExportCondition BuildExportCondition(const TExportChoice& choice, const QString& selectText, const QString& sortClause,
                                      const TFilterData* mainFilter)
{
    TExportCondition r;
    QString& c = r.Condition;
    // Puts AND between parts only, so whichever choices are off, the text has no leading or
    // doubled AND.
    auto add = [&c](const QString& part) {
        if (!c.isEmpty())
            c += QStringLiteral(" AND ");
        c += part;
    };
    if (choice.OnlySelected)
        c = QStringLiteral("(SelectField = True)");
    if (choice.UseTimeStamp) {
        // Marks and parameters are added in the same order; the filter step further down keeps to
        // that order too.
        add(QStringLiteral("(DateQSO >= :ExportBeginDateQSO) AND (DateQSO <= :ExportEndDateQSO)"));
        // Whole days, as dates are stored: both end days are in.
        r.Params.push_back({QStringLiteral("ExportBeginDateQSO"), TFieldType::ftDate, choice.FromDate});
        r.Params.push_back({QStringLiteral("ExportEndDateQSO"), TFieldType::ftDate, choice.ToDate});
    }
    if (!choice.AllOperators) {
        // An empty list is not the same as "All operators": it still narrows the query, to QSOs
        // whose Operator is NULL or equals the one bound value. The separate branch also avoids
        // "IN ()", which standard SQL does not accept.
        if (choice.Operators.isEmpty()) {
            add(QStringLiteral("((Operator = :ExportOperator1) OR (Operator IS NULL))"));
            r.Params.push_back({QStringLiteral("ExportOperator1"), TFieldType::ftWideString, QStringLiteral("")});
        } else {
            QStringList marks;
            for (int i = 0; i < choice.Operators.size(); ++i) {
                // Names count from 1, so i = 0 gives ExportOperator1. Only the mark enters the
                // SQL; the call itself travels as a parameter, whatever characters it holds.
                const QString name = QStringLiteral("ExportOperator%1").arg(i + 1);
                marks << QStringLiteral(":") + name;
                r.Params.push_back({name, TFieldType::ftWideString, choice.Operators[i]});
            }
            add(QStringLiteral("(Operator IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral("))"));
        }
    }
    if (choice.UseLogFilter && mainFilter && !mainFilter->FilterStr.isEmpty()) {
        // The parentheses keep an OR inside the filter together: without them "A OR B AND C" would
        // let every QSO matching A past the other choices.
        const QString filter = QStringLiteral("(") + mainFilter->FilterStr + QStringLiteral(")");
        c = c.isEmpty() ? filter : filter + QStringLiteral(" AND ") + c;
        // The filter's condition now stands first in the text, so its parameters go first as well,
        // followed by those gathered above.
        std::vector<TZrParam> params;
        for (const TFilterParamData& p : mainFilter->Params)
            params.push_back({p.Name, p.DataType, p.Value});
        params.insert(params.end(), r.Params.begin(), r.Params.end());
        r.Params = std::move(params);
    }
    // The pieces are joined as they are, so sortClause has to bring its own leading blank.
    r.CommandText = selectText + (c.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c) + sortClause;
    return r;
}

// The source is copied, but Connection and MainFilter in it are plain pointers, so what they point
// to must outlive the window. The controls have the window as parent, and Qt deletes them with it.
TExportForm::TExportForm(const TExportLogSource& source, QWidget* parent) : QDialog(parent), FSource(source)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Options:"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);

    SelectedQSOCheckBox = new QCheckBox(QStringLiteral("Only selected QSO"), this);
    SelectedQSOCheckBox->setObjectName(QStringLiteral("SelectedQSOCheckBox"));
    SelectedQSOCheckBox->setChecked(true);
    layout->addWidget(SelectedQSOCheckBox);

    TimeStampCheckBox = new QCheckBox(QStringLiteral("Use time stamp"), this);
    TimeStampCheckBox->setObjectName(QStringLiteral("TimeStampCheckBox"));
    layout->addWidget(TimeStampCheckBox);
    auto* dates = new QHBoxLayout;
    FromTimeStamp = new QDateEdit(this);
    FromTimeStamp->setObjectName(QStringLiteral("FromTimeStamp"));
    ToTimeStamp = new QDateEdit(this);
    ToTimeStamp->setObjectName(QStringLiteral("ToTimeStamp"));
    dates->addWidget(new QLabel(QStringLiteral("From:"), this));
    dates->addWidget(FromTimeStamp);
    dates->addWidget(new QLabel(QStringLiteral("To:"), this));
    dates->addWidget(ToTimeStamp);
    layout->addLayout(dates);

    AllOperatorsCheckBox = new QCheckBox(QStringLiteral("All operators"), this);
    AllOperatorsCheckBox->setObjectName(QStringLiteral("AllOperatorsCheckBox"));
    AllOperatorsCheckBox->setChecked(true);
    layout->addWidget(AllOperatorsCheckBox);
    OperatorsLabel = new QLabel(QStringLiteral("Enter operator call and press Enter:"), this);
    layout->addWidget(OperatorsLabel);
    OperatorsEdit = new QLineEdit(this);
    OperatorsEdit->setObjectName(QStringLiteral("OperatorsEdit"));
    // Key presses reach eventFilter before the edit sees them; Enter and the translation of typed
    // characters depend on this.
    OperatorsEdit->installEventFilter(this);
    layout->addWidget(OperatorsEdit);
    OperarorsListBox = new QListWidget(this);
    OperarorsListBox->setObjectName(QStringLiteral("OperarorsListBox"));
    OperarorsListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OperarorsListBox->installEventFilter(this);
    layout->addWidget(OperarorsListBox);

    UTF8CheckBox = new QCheckBox(QStringLiteral("Convert to UTF8"), this);
    UTF8CheckBox->setObjectName(QStringLiteral("UTF8CheckBox"));
    layout->addWidget(UTF8CheckBox);
    LogFilterCheckBox = new QCheckBox(QStringLiteral("Use log filer"), this);
    LogFilterCheckBox->setObjectName(QStringLiteral("LogFilterCheckBox"));
    layout->addWidget(LogFilterCheckBox);

    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }, .Cancel = [this] { CancelButtonClick(); }});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addLayout(buttons.Row);

    // The clicked signal comes from the user's clicks, not from setChecked, so FormShow calls both
    // handlers itself to bring the enabled states in line.
    connect(TimeStampCheckBox, &QCheckBox::clicked, this, [this] { TimeStampCheckBoxClick(); });
    connect(AllOperatorsCheckBox, &QCheckBox::clicked, this, [this] { AllOperatorsCheckBoxClick(); });
    FormShow();
}

TExportForm::~TExportForm() = default;

void TExportForm::SetDateTimeFormat(const QString& format)
{
    FromTimeStamp->setDisplayFormat(format);
    ToTimeStamp->setDisplayFormat(format);
}

// Each show event puts both dates back to today; the operator list and the other ticks stay as
// they were.
void TExportForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TExportForm::FormShow()
{
    SetDateTimeFormat(FSource.DateFormat);
    FromTimeStamp->setDate(QDate::currentDate());
    ToTimeStamp->setDate(QDate::currentDate());
    TimeStampCheckBoxClick();
    AllOperatorsCheckBoxClick();
    const bool hasFilter = FSource.MainFilter && !FSource.MainFilter->FilterStr.isEmpty();
    LogFilterCheckBox->setVisible(hasFilter);
    // A hidden box must not keep a tick the user can no longer see or remove.
    if (!hasFilter)
        LogFilterCheckBox->setChecked(false);
}

void TExportForm::TimeStampCheckBoxClick()
{
    FromTimeStamp->setEnabled(TimeStampCheckBox->isChecked());
    ToTimeStamp->setEnabled(TimeStampCheckBox->isChecked());
}

void TExportForm::AllOperatorsCheckBoxClick()
{
    const bool on = !AllOperatorsCheckBox->isChecked();
    OperatorsEdit->setEnabled(on);
    OperarorsListBox->setEnabled(on);
}

// Dates and operators are copied even when their option is off; BuildExportCondition looks at the
// flags first and ignores them then. The filter is tested again here, so the flag fits the filter
// as it is at this moment.
TExportChoice TExportForm::Choice() const
{
    TExportChoice c;
    c.OnlySelected = SelectedQSOCheckBox->isChecked();
    c.UseTimeStamp = TimeStampCheckBox->isChecked();
    c.FromDate = FromTimeStamp->date();
    c.ToDate = ToTimeStamp->date();
    c.AllOperators = AllOperatorsCheckBox->isChecked();
    for (int i = 0; i < OperarorsListBox->count(); ++i)
        c.Operators << OperarorsListBox->item(i)->text();
    c.UseLogFilter = LogFilterCheckBox->isChecked() && FSource.MainFilter && !FSource.MainFilter->FilterStr.isEmpty();
    return c;
}

// The cursor is opened before accept, so a query that fails shows its message and leaves the
// window open with the choices intact.
void TExportForm::OKButtonClick()
{
    const TExportChoice choice = Choice();
    try {
        if (!FSource.Connection)
            throw EZrException(QStringLiteral("No log is open"));
        // The log filter's own SQL runs once here, under its bound and
        // Break: what reads the choice afterwards reads its QSOs' keys.
        const TFilterData* mainFilter = FSource.MainFilter;
        // Declared outside the if because mainFilter may point to it until BuildExportCondition
        // has copied its text and parameters.
        TFilterData keys;
        // Only a filter with RunBound set is replaced by keys; another one goes into the query
        // with its own condition.
        if (choice.UseLogFilter && mainFilter && mainFilter->RunBound) {
            keys = FilterAsKeys(*FSource.Connection, TableOfSelect(FSource.SelectText), *mainFilter);
            mainFilter = &keys;
        }
        FCondition = BuildExportCondition(choice, FSource.SelectText, FSource.SortClause, mainFilter);
        ExportDataSet = std::make_unique<TQueryExportCursor>(*FSource.Connection, FCondition.CommandText, FCondition.Params);
    } catch (const EZrDataSetRunStopped& e) {
        // No cursor may be left after a failure: the callers take a non-null ExportDataSet as a
        // selection ready to write.
        ExportDataSet.reset();
        MSG(QStringLiteral("The log filter did not give its QSOs:\r\n") + e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
        return;
    } catch (const std::exception& e) {
        ExportDataSet.reset();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    accept();
}

void TExportForm::CancelButtonClick() { reject(); }

// Returning true swallows the key; what is not handled here goes on to QDialog and then to the
// control.
bool TExportForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == OperatorsEdit) {
        // Return and the keypad's Enter both add the call. Swallowing them keeps them from the
        // dialog, where they could press the default button and close the window.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString call = OperatorsEdit->text().trimmed();
            // Blank input adds nothing. A call entered twice is listed twice, which costs one more
            // parameter but exports no QSO twice.
            if (!call.isEmpty())
                OperarorsListBox->addItem(call);
            OperatorsEdit->clear();
            return true;
        }
        const QString typed = key->text();
        // Backspace, Ctrl combinations and arrows give no printable character, so they pass on and
        // the edit handles them as usual.
        if (typed.size() == 1 && typed.at(0).isPrint()) {
            QChar c = typed.at(0).toUpper();
            // The hook is given the character as typed, not the upper-case one, and its result
            // replaces the default.
            if (ExchangeHooks().CallSignKeyTranslation)
                c = ExchangeHooks().CallSignKeyTranslation(key->key(), int(key->modifiers()), typed.at(0));
            // A null character from the hook types nothing, yet the key still counts as handled.
            if (!c.isNull())
                OperatorsEdit->insert(QString(c));
            return true;
        }
    } else if (watched == OperarorsListBox && key->key() == Qt::Key_Delete) {
        // Deleting an item also takes it out of the widget. The loop runs over the separate list
        // that selectedItems returned, so this does not disturb it.
        for (QListWidgetItem* item : OperarorsListBox->selectedItems())
            delete item;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The form lives on the stack until the writer returns, which keeps the cursor and the UTF8 tick
// readable after the window has closed. The result after OK is that of ExportLogToADIF, so false
// can also come from there.
bool SelectAndExportToADIF(const QString& fileName, bool showMessages, uint64_t destination,
                           const TExportLogSource& source)
{
    TExportForm form(source);
    form.setWindowTitle(QStringLiteral("Select QSO for export to ADIF"));
    if (form.exec() != QDialog::Accepted || !form.ExportDataSet)
        return false;
    return ExportLogToADIF(fileName, *form.ExportDataSet, showMessages, destination, form.UTF8CheckBox->isChecked());
}

bool SelectAndExportQSOs(const QString& fileName, const TExportPoc& recordProc, const TExportPoc& headerProc,
                         bool showReport, const TExportLogSource& source, const TExportFinish& finish)
{
    TExportForm form(source);
    form.setWindowTitle(QStringLiteral("Select QSO for export"));
    // The encoding choice is not passed on to this export loop, so the box is hidden rather than
    // shown without effect.
    form.UTF8CheckBox->setVisible(false);
    form.UTF8CheckBox->setChecked(false);
    if (form.exec() != QDialog::Accepted || !form.ExportDataSet)
        return false;
    return ExportDataSetRecords(fileName, *form.ExportDataSet, recordProc, showReport, headerProc, finish);
}
