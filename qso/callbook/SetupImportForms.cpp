/*
 * Builds the dialogs that map the columns of a database table onto import fields. The base class
 * owns the connection, the query and the list boxes; a derived constructor adds its rows with
 * AddList() and closes with FinishLayout(). The first show opens the table and puts its column
 * names into every list registered in Lists. The caller then turns a list into a column name with
 * ChosenColumn() and reads the current row through GetImportFieldText(), where an empty name
 * stands for an unmapped field. SelectBaseName and SelectTableName must be set before the dialog
 * is shown.
 */
#include "SetupImportForms.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

// Leaves FForm empty: the derived constructors fill it through AddList(), and the buttons wait for
// FinishLayout().
TSetupImportFieldsForm::TSetupImportFieldsForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    auto* layout = new QVBoxLayout(this);
    SelectFieldsLabel = new QLabel(QStringLiteral("Select fields name from "), this);
    SelectFieldsLabel->setObjectName(QStringLiteral("SelectFieldsLabel"));
    QFont bold = SelectFieldsLabel->font();
    bold.setBold(true);
    SelectFieldsLabel->setFont(bold);
    SelectFieldsLabel->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(SelectFieldsLabel);
    FForm = new QFormLayout;
    layout->addLayout(FForm);
}

TSetupImportFieldsForm::~TSetupImportFieldsForm()
{
    FDataSet.reset();  // before its connection
}

// Must come last in a derived constructor, after its rows. The cast relies on the base constructor
// having installed a QVBoxLayout as the dialog's layout.
void TSetupImportFieldsForm::FinishLayout()
{
    const TOkCancelRow buttons = OkCancelRow(this, {.OkName = QStringLiteral("ImportButton"), .OkCaption = QStringLiteral("Import")});
    ImportButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons.Row);
    setMinimumWidth(360);
}

// Registers the list in Lists, which is how OpenImportDataSet() finds it; a combo box created
// without this call would stay without column names.
QComboBox* TSetupImportFieldsForm::AddList(const QString& name, const QString& caption)
{
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    list->setEditable(false);
    list->addItem(QString());  // no choice
    FForm->addRow(caption, list);
    Lists.push_back(list);
    return list;
}

void TSetupImportFieldsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OpenImportDataSet() sets FOpened before it tries anything, so a table that failed to open is
    // not tried again on the next show.
    if (!FOpened)
        OpenImportDataSet();
    // Centres the dialog on the parent's window. With that window's centre at (500, 400) and a
    // dialog of 360 x 300, rect().center() is (179, 149) and the dialog moves to (321, 251).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

// Meant to run once per dialog: the table name is appended to the label and the column names to
// the lists, so a second call would add both again.
bool TSetupImportFieldsForm::OpenImportDataSet()
{
    FOpened = true;
    setWindowTitle(QStringLiteral("Import from ") + SelectBaseName);
    SelectFieldsLabel->setText(SelectFieldsLabel->text() + u' ' + SelectTableName);
    try {
        // The query was made on the old connection, so it goes before FConnection is replaced.
        FDataSet.reset();
        FConnection = CreateADOConnection(SelectBaseName);
        if (!FConnection)
            return false;
        FDataSet = std::make_unique<TZrQuery>(*FConnection);
        FDataSet->Query().setForwardOnly(true);  // the rows are read once
        FDataSet->SetSQL(QStringLiteral("SELECT * FROM ") + BracketJetName(SelectTableName));
        FDataSet->Exec();
    } catch (const std::exception& e) {
        // Without this a failed SELECT would leave a query without rows behind; ImportDataSet()
        // returns null instead.
        FDataSet.reset();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Columns follow the blank entry in result order, so column c sits at list index c + 1: for
    // Call and Name the indexes are 1 and 2.
    for (int c = 0; c < FDataSet->FieldCount(); ++c)
        for (QComboBox* list : Lists)
            list->addItem(FDataSet->FieldName(c));
    return true;
}

QString TSetupImportFieldsForm::ChosenColumn(const QComboBox* list) { return list ? list->currentText() : QString(); }

TSetupImportMDBForm::TSetupImportMDBForm(QWidget* parent) : TSetupImportFieldsForm(parent)
{
    setObjectName(QStringLiteral("SetupImportMDBForm"));
    DXCallComboBox = AddList(QStringLiteral("DXCallComboBox"), QStringLiteral("DX call"));
    ManagerComboBox = AddList(QStringLiteral("ManagerComboBox"), QStringLiteral("Manager"));
    StartDateComboBox = AddList(QStringLiteral("StartDateComboBox"), QStringLiteral("Start date"));
    StartDateFormatEdit = new QLineEdit(QStringLiteral("DD-MM-YYYY"), this);
    StartDateFormatEdit->setObjectName(QStringLiteral("StartDateFormatEdit"));
    FForm->addRow(QStringLiteral("Format"), StartDateFormatEdit);
    EndDateComboBox = AddList(QStringLiteral("EndDateComboBox"), QStringLiteral("End date"));
    EndDateFormatEdit = new QLineEdit(QStringLiteral("DD-MM-YYYY"), this);
    EndDateFormatEdit->setObjectName(QStringLiteral("EndDateFormatEdit"));
    FForm->addRow(QStringLiteral("Format"), EndDateFormatEdit);
    InfoComboBox = AddList(QStringLiteral("InfoComboBox"), QStringLiteral("Info"));
    FinishLayout();
}

// Rows appear in the order of the AddList() calls. The title set here lasts until the first show,
// when the file name replaces it.
TSetupImportInternalCallbookDBForm::TSetupImportInternalCallbookDBForm(QWidget* parent) : TSetupImportFieldsForm(parent)
{
    setObjectName(QStringLiteral("SetupImportInternalCallbookDBForm"));
    setWindowTitle(QStringLiteral("Import from mdb file"));
    CallComboBox = AddList(QStringLiteral("CallComboBox"), QStringLiteral("Call"));
    NameComboBox = AddList(QStringLiteral("NameComboBox"), QStringLiteral("Name"));
    QTHComboBox = AddList(QStringLiteral("QTHComboBox"), QStringLiteral("QTH"));
    ViaComboBox = AddList(QStringLiteral("ViaComboBox"), QStringLiteral("Via"));
    StateComboBox = AddList(QStringLiteral("StateComboBox"), QStringLiteral("State"));
    CountyComboBox = AddList(QStringLiteral("CountyComboBox"), QStringLiteral("County"));
    WWLocComboBox = AddList(QStringLiteral("WWLocComboBox"), QStringLiteral("WWLoc"));
    CountyFromStateCheckBox = new QCheckBox(QStringLiteral("Try get County from State"), this);
    CountyFromStateCheckBox->setObjectName(QStringLiteral("CountyFromStateCheckBox"));
    FForm->addRow(CountyFromStateCheckBox);
    FinishLayout();
}

QString GetImportFieldText(const TZrQuery& dataSet, const QString& column)
{
    // The blank list entry arrives here as an empty name and must not be looked up as a column.
    return column.isEmpty() ? QString() : dataSet.Value(column).toString();
}
