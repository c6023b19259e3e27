#pragma once
// The export window ("Options:"): which QSOs an export takes, built as a
// query on the log and left open in ExportDataSet for the caller to write.
#include "exchange/ExportLoop.h"
#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QLabel;
class TZrConnection;
struct TFilterData;

// The choices of the window.
struct TExportChoice {
    bool OnlySelected = true;
    bool UseTimeStamp = false;
    QDate FromDate, ToDate;
    bool AllOperators = true;
    QStringList Operators;
    bool UseLogFilter = false;
};

struct TExportCondition {
    QString Condition;    // without WHERE; empty: every QSO
    QString CommandText;  // select text, " WHERE " + condition, sort clause
    std::vector<TZrParam> Params;
};

// Pure. Operators are bound (ExportOperator1, ...), the period is two whole
// days, both included (ExportBeginDateQSO, ExportEndDateQSO), the main
// filter's condition is put in parentheses before the rest and its
// parameters are copied.
TExportCondition BuildExportCondition(const TExportChoice& choice, const QString& selectText, const QString& sortClause,
                                      const TFilterData* mainFilter);

// What the window needs of the log (filled by the caller from the log data
// module: its connection, select text, sort clause and main filter).
struct TExportLogSource {
    TZrConnection* Connection = nullptr;
    QString SelectText;
    QString SortClause;
    const TFilterData* MainFilter = nullptr;  // null or empty: the log has none
    QString DateFormat = QStringLiteral("dd.MM.yyyy");
};

class TExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportForm(const TExportLogSource& source, QWidget* parent = nullptr);
    ~TExportForm() override;

    void SetDateTimeFormat(const QString& format);
    TExportChoice Choice() const;

    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void TimeStampCheckBoxClick();
    void AllOperatorsCheckBoxClick();

    QCheckBox* SelectedQSOCheckBox = nullptr;
    QCheckBox* TimeStampCheckBox = nullptr;
    QDateEdit* FromTimeStamp = nullptr;
    QDateEdit* ToTimeStamp = nullptr;
    QCheckBox* AllOperatorsCheckBox = nullptr;
    QLabel* OperatorsLabel = nullptr;
    QLineEdit* OperatorsEdit = nullptr;
    QListWidget* OperarorsListBox = nullptr;
    QCheckBox* UTF8CheckBox = nullptr;
    QCheckBox* LogFilterCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The selection, open after OK.
    std::unique_ptr<TQueryExportCursor> ExportDataSet;
    // The choice as OK opened it: a log filter of the operator's own SQL
    // stands there as the keys of its QSOs at that moment (FilterAsKeys), so
    // what reads the choice again runs no unbounded SQL.
    const TExportCondition& Condition() const { return FCondition; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TExportLogSource FSource;
    TExportCondition FCondition;
};

// The window captioned "Select QSO for export to ADIF"; on OK the selection
// is written with ExportLogToADIF ("Convert to UTF8" as ticked). False on
// Cancel.
bool SelectAndExportToADIF(const QString& fileName, bool showMessages, uint64_t destination,
                           const TExportLogSource& source);
// The window captioned "Select QSO for export" without "Convert to UTF8";
// on OK the export loop runs the caller's procedures and finish. False on
// Cancel (finish is not run then).
bool SelectAndExportQSOs(const QString& fileName, const TExportPoc& recordProc, const TExportPoc& headerProc,
                         bool showReport, const TExportLogSource& source, const TExportFinish& finish = {});
