#pragma once
// The column-mapping dialogs of the Access-table imports: the caller sets
// SelectBaseName and SelectTableName and shows the dialog; on show it opens
// a connection of its own on the file with ImportDataSet ("SELECT * FROM"
// the table) and offers the result's column names in each list. After
// "Import" the chosen names are the lists' texts (no choice: no column) and
// ImportDataSet holds the rows, read with Next(); the connection lives
// until the dialog is freed.
//   TSetupImportMDBForm: "DX call", "Manager", "Start date", "End date",
//     "Info" and the two date patterns (QSL managers).
//   TSetupImportInternalCallbookDBForm: "Call", "Name", "QTH", "Via",
//     "State", "County", "WWLoc" and "Try get County from State".
#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TZrConnection;
class TZrQuery;

class TSetupImportFieldsForm : public QDialog {
    Q_OBJECT
public:
    ~TSetupImportFieldsForm() override;
    QString SelectBaseName, SelectTableName;
    // Opens ImportDataSet and fills the lists (the show handler's work,
    // once); false (reported) when the table cannot be read.
    bool OpenImportDataSet();
    TZrQuery* ImportDataSet() const { return FDataSet.get(); }
    // The chosen column of a list; empty for none.
    static QString ChosenColumn(const QComboBox* list);

    QLabel* SelectFieldsLabel = nullptr;
    QPushButton *ImportButton = nullptr, *CancelButton = nullptr;
    std::vector<QComboBox*> Lists;

protected:
    explicit TSetupImportFieldsForm(QWidget* parent);
    QComboBox* AddList(const QString& name, const QString& caption);
    void FinishLayout();
    void showEvent(QShowEvent* event) override;
    QFormLayout* FForm = nullptr;

private:
    std::unique_ptr<TZrConnection> FConnection;
    std::unique_ptr<TZrQuery> FDataSet;
    bool FOpened = false;
};

class TSetupImportMDBForm : public TSetupImportFieldsForm {
    Q_OBJECT
public:
    explicit TSetupImportMDBForm(QWidget* parent = nullptr);
    QComboBox *DXCallComboBox, *ManagerComboBox, *StartDateComboBox, *EndDateComboBox, *InfoComboBox;
    QLineEdit *StartDateFormatEdit, *EndDateFormatEdit;
};

class TSetupImportInternalCallbookDBForm : public TSetupImportFieldsForm {
    Q_OBJECT
public:
    explicit TSetupImportInternalCallbookDBForm(QWidget* parent = nullptr);
    QComboBox *CallComboBox, *NameComboBox, *QTHComboBox, *ViaComboBox, *StateComboBox, *CountyComboBox, *WWLocComboBox;
    QCheckBox* CountyFromStateCheckBox;
};

// A column's text of the data set's current row; empty for no column.
QString GetImportFieldText(const TZrQuery& dataSet, const QString& column);
