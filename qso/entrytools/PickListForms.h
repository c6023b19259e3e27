#pragma once
// The pick lists of the QSO entry window and the manual editor: states and
// counties of the reference database ("States/Oblast/etc.",
// "County/RDA/etc.") and the ADIF contest identifiers ("ContestID").
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QTableWidget;

// --- States and counties -------------------------------------------------------------

constexpr int StateCountyKindState = 0;
constexpr int StateCountyKindCounty = 1;

// The rows of the list: code and description, in the order of the query.
struct TAreaRow {
    QString Code;
    QString Description;
};
// States of `country` (a main prefix) or counties of that country's
// `state`, from the reference database; empty without one.
QList<TAreaRow> ReadAreaRows(const QString& country, const QString& state, int kind);

class TStateCountyListForm : public QDialog {
public:
    TStateCountyListForm(const QList<TAreaRow>& rows, const QString& currentCode, int kind, QWidget* parent = nullptr);
    QString ChosenCode() const;  // the code of the current row; empty when none

    QTableWidget* DBGrid1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

// Kind 0 (states): nothing without a country; kind 1 (counties): nothing
// without a country or a state. Otherwise the modal list; on OK `code`
// becomes the chosen row's code and the result is true. A list without
// rows leaves the code as it was.
bool SelectStateOrCounty(const QString& country, const QString& state, QString& code, int kind);

// --- Contest identifiers ------------------------------------------------------------------

// The program folder's DATA/ContestADIF.dat.
QString ContestIDFileName();
// The identifiers of the file, one per line, each trimmed, in file order
// (blank lines left out). False when the file is missing.
bool ReadContestIDs(const QString& fileName, QStringList& ids);
// The identifier the list chose last (set on Enter or a double click).
QString& ChosenContestID();

class TContestIDForm : public QDialog {
public:
    // Loads the file; a missing file shows "File ContestID.dat not found!"
    // ("Error!") and the list stays empty.
    explicit TContestIDForm(QWidget* parent = nullptr, const QString& fileName = ContestIDFileName());
    // Enter or a double click: the current row becomes ChosenContestID(),
    // closing with OK; nothing without a row.
    void ChooseCurrent();

    QListWidget* ContestIDGrid = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
