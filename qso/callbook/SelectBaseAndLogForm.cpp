/*
 * Lets the user pick a database file and one of its tables, and turns file filters split by '|'
 * into Qt's form. Browse leads to OpenBase, which opens the file on the dialog's own connection
 * and lists its tables; OK or a double click copies the choice into SelectBaseName and
 * SelectLogName and accepts. SelectBaseAndLog wraps this in one call and hands both names back.
 */
#include "SelectBaseAndLogForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelectBaseAndLogForm::TSelectBaseAndLogForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectBaseAndLogForm"));
    setWindowTitle(QStringLiteral("Select Base and Log"));
    LogConnection = std::make_unique<TZrConnection>();
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->setReadOnly(true);
    BrowseButton = new QPushButton(QStringLiteral("Browse"), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(BrowseButton);
    layout->addLayout(fileRow);
    LogsGroupBox = new QGroupBox(QStringLiteral("Logs in file"), this);
    LogsGroupBox->setObjectName(QStringLiteral("LogsGroupBox"));
    auto* groupLayout = new QVBoxLayout(LogsGroupBox);
    LogsListBox = new QListWidget(LogsGroupBox);
    LogsListBox->setObjectName(QStringLiteral("LogsListBox"));
    groupLayout->addWidget(LogsListBox);
    layout->addWidget(LogsGroupBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(420, 340);

    // Title, folder and filter are read at the click, so a caller may set them after construction.
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, DialogTitle, StartFolder, QtFileFilter(Filter));
        if (!file.isEmpty())
            OpenBase(file);
    });
    connect(OKButton, &QPushButton::clicked, this, &TSelectBaseAndLogForm::OKButtonClick);
    connect(LogsListBox, &QListWidget::itemDoubleClicked, this, &TSelectBaseAndLogForm::OKButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectBaseAndLogForm::~TSelectBaseAndLogForm() = default;

void TSelectBaseAndLogForm::SetGroupTitle(const QString& title) { LogsGroupBox->setTitle(title); }

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ').simplified() + u')';
    return out.join(QStringLiteral(";;"));
}

// The name and the list change before the file is tried, so after a failed opening the list is
// empty and OK has nothing to accept.
bool TSelectBaseAndLogForm::OpenBase(const QString& fileName)
{
    FileNameEdit->setText(fileName);
    LogsListBox->clear();
    try {
        if (LogConnection->Connected())
            LogConnection->Close();
        // Thrown to reach the handler below, so a false result and an exception end in the same
        // message.
        if (!OpenADOConnection(*LogConnection, fileName))
            throw EZrException(QStringLiteral("not opened"));
        for (const QString& table : LogConnection->GetTableNames()) {
            // Names starting with sqlite_ are SQLite's own tables; Modes and Bands are left out
            // whatever their case, and every other table is offered.
            if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
                table.compare(QLatin1String("Modes"), Qt::CaseInsensitive) == 0 ||
                table.compare(QLatin1String("Bands"), Qt::CaseInsensitive) == 0)
                continue;
            LogsListBox->addItem(table);
        }
        return true;
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error open DataBase!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
}

void TSelectBaseAndLogForm::OKButtonClick()
{
    // A list's current item can be unselected, so both are tested; without a choice the dialog
    // stays open.
    if (!LogsListBox->currentItem() || !LogsListBox->currentItem()->isSelected())
        return;
    SelectBaseName = FileNameEdit->text();
    SelectLogName = LogsListBox->currentItem()->text();
    accept();
}

// `file` and `table` are written only after OK; on Close they keep their values and the result is
// false.
bool SelectBaseAndLog(QString& file, QString& table)
{
    TSelectBaseAndLogForm form;
    form.StartFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (form.exec() != QDialog::Accepted)
        return false;
    file = form.SelectBaseName;
    table = form.SelectLogName;
    return !file.isEmpty() && !table.isEmpty();
}
