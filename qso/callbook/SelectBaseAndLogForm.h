#pragma once
// "Select Base and Log": a database file and one of its tables. The list
// leaves out the database's own tables and "Modes" and "Bands"; a file
// that cannot be opened (not a database of this program, an Access file
// among them) ends in "Error open DataBase!". Callers may change the start
// folder, filter, caption and group title before showing it.
#include <QDialog>
#include <memory>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TZrConnection;

class TSelectBaseAndLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectBaseAndLogForm(QWidget* parent = nullptr);
    ~TSelectBaseAndLogForm() override;

    QString StartFolder;
    // "name|pattern[|name|pattern...]" as the program writes filters.
    QString Filter = QStringLiteral("log files|*.kvr2");
    QString DialogTitle = QStringLiteral("Log to synhronize");
    void SetGroupTitle(const QString& title);

    // Results, empty until OK.
    QString SelectBaseName, SelectLogName;

    // What "Browse" does with the chosen file: opens it and lists its
    // tables; false (reported) when it cannot be read.
    bool OpenBase(const QString& fileName);
    // OK and a double-click: nothing while no table is selected.
    void OKButtonClick();

    QLineEdit* FileNameEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QGroupBox* LogsGroupBox = nullptr;
    QListWidget* LogsListBox = nullptr;
    QPushButton *OKButton = nullptr, *CloseButton = nullptr;
    std::unique_ptr<TZrConnection> LogConnection;
};

// A filter as the program writes it ("log files|*.kvr2", "RIC callbook|*.dbf; *.db")
// in Qt's form ("log files (*.kvr2)").
QString QtFileFilter(const QString& filter);

// The dialog as the log grid's "Copy QSO" asks for it: file and table,
// false when cancelled (GridFormHooks().SelectBaseAndLog).
bool SelectBaseAndLog(QString& file, QString& table);
