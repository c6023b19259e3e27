#include "NonStandardCallForm.h"
#include "CountryCorrection.h"
#include "controls/WaitForm.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Letters typed in the prefix columns become upper case.
class TUpperCaseDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setText(e->text().toUpper());
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

void DeclareFields(Volga::TVolgaTable& t)
{
    using enum Volga::TFieldType;
    t.FieldDefs = {{"OldPrefix", ftString, 20}, {"NewPrefix", ftString, 20}, {"FromPeriod", ftDate, 0}, {"ToPeriod", ftDate, 0}};
}

double DayOfField(const QVariant& v)
{
    const QDate d = v.toDate();
    return d.isValid() ? QDateToDateTime(d) : 0;
}

}  // namespace

TNonStandardCallForm::TNonStandardCallForm(TLogDataModule& logDataModule, QWidget* parent)
    : QDialog(parent), FLogDataModule(logDataModule), FTable(std::make_unique<Volga::TVolgaTable>())
{
    setObjectName(QStringLiteral("NonStandardCallForm"));
    setWindowTitle(QStringLiteral("Non standard callsign"));
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("NonStandardCallGrid"));
    Grid->setItemDelegateForColumn(0, new TUpperCaseDelegate(Grid));
    Grid->setItemDelegateForColumn(1, new TUpperCaseDelegate(Grid));
    Grid->installEventFilter(this);
    GoButton = new QPushButton(QStringLiteral("Go"), this);
    GoButton->setObjectName(QStringLiteral("GoButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(GoButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);
    connect(GoButton, &QPushButton::clicked, this, [this] { GoButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TNonStandardCallForm::~TNonStandardCallForm()
{
    Grid->setModel(nullptr);
    delete FModel;
}

QString TNonStandardCallForm::TableFilePath(const QString& dataFolder)
{
    QString folder = dataFolder;
    if (folder.isEmpty())
        folder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    return JoinPath(folder, QStringLiteral("DATA/NotStandartCallsign.zr"));
}

void TNonStandardCallForm::ResetModel()
{
    Volga::TVolgaTableModel* old = FModel;
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    Grid->setModel(FModel);
    delete old;
}

void TNonStandardCallForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FLoaded)
        FormShow();
}

void TNonStandardCallForm::FormShow()
{
    FLoaded = true;
    const QString file = TableFilePath();
    try {
        if (FTable->Active())
            FTable->Close();
        DeclareFields(*FTable);
        if (QFile::exists(file))
            FTable->LoadFromFile(file);
        else
            FTable->Open();
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        if (!FTable->Active()) {
            DeclareFields(*FTable);
            FTable->Open();
        }
    }
    ResetModel();
}

void TNonStandardCallForm::FormClose()
{
    if (!FTable->Active())
        return;
    try {
        if (FTable->State() == Volga::TDataSetState::dsEdit || FTable->State() == Volga::TDataSetState::dsInsert)
            FTable->Post();
        const QString file = TableFilePath();
        QDir().mkpath(QFileInfo(file).path());
        FTable->SaveToFile(file);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TNonStandardCallForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TNonStandardCallForm::AppendRow()
{
    FTable->Append();
    FTable->Post();
    ResetModel();
    Grid->setCurrentIndex(FModel->index(FModel->rowCount() - 1, 0));
}

void TNonStandardCallForm::DeleteCurrentRow()
{
    const int row = Grid->currentIndex().row();
    if (row < 0 || row >= FTable->RecordCount())
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    FTable->SetRecNo(row + 1);
    FTable->Delete();
    ResetModel();
}

bool TNonStandardCallForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            DeleteCurrentRow();
            return true;
        }
        if (key->key() == Qt::Key_Insert) {
            AppendRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNonStandardCallForm::GoButtonClick()
{
    std::vector<TNonStandardCall> rows;
    if (FTable->State() == Volga::TDataSetState::dsEdit || FTable->State() == Volga::TDataSetState::dsInsert)
        FTable->Post();
    FTable->First();
    while (!FTable->Eof()) {
        rows.push_back({FTable->FieldByName(QStringLiteral("OldPrefix"))->AsString(),
                        FTable->FieldByName(QStringLiteral("NewPrefix"))->AsString(),
                        DayOfField(FTable->GetFieldValue(QStringLiteral("FromPeriod"))),
                        DayOfField(FTable->GetFieldValue(QStringLiteral("ToPeriod")))});
        FTable->Next();
    }
    ShowWaitForm(QStringLiteral("Correct call data"), false);
    RunNonStandardCallCorrection(FLogDataModule, rows, [](const QString& oldPrefix) {
        return ShowWaitForm(QStringLiteral("For old prefix: ") + oldPrefix, true);
    });
    CloseWaitForm();
}
