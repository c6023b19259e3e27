#include "SelectLogForm.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kErrorCaption = QStringLiteral("Error!");

bool isReservedLogName(const QString& name)
{
    return name.compare(u"Bands", Qt::CaseInsensitive) == 0 || name.compare(u"Modes", Qt::CaseInsensitive) == 0;
}

void rebuildStatistics()
{
    const TLogHooks& h = LogHooks();
    if (h.BeforeRecalculateStatistic)
        h.BeforeRecalculateStatistic();
    if (h.RecalculateStatistic)
        for (const QString& name : LogStatisticNames())
            h.RecalculateStatistic(name);
    if (h.AfterRecalculateStatistic)
        h.AfterRecalculateStatistic();
}
}

bool IsLogNameKey(QChar key)
{
    const char16_t c = key.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == 8 ||
           c == 10 || c == 13 || c == 27;
}

bool IsValidLogName(const QString& name)
{
    if (name.isEmpty() || isReservedLogName(name))
        return false;
    for (QChar c : name)
        if (!IsLogNameKey(c) || c.unicode() < 32)
            return false;
    return true;
}

bool IsLogStatisticCall(const QString& call)
{
    static const QStringList calls = {QStringLiteral("DXCC_Statistic"), QStringLiteral("DXCCStatisticList"),
                                      QStringLiteral("DupeQSOList")};
    return calls.contains(call) || LogStatisticNames().contains(call);
}

int CopyLogQSOs(TZrConnection& connection, const QString& from, const QString& to,
                const std::function<bool(int added)>& progress)
{
    const bool own = !connection.InTransaction();
    int added = 0;
    const bool finished = RunInTransaction(connection, [&] {
        TZrQuery source(connection);
        source.SetSQL(QStringLiteral("SELECT * FROM ") + BracketJetName(from));
        source.Exec();
        QStringList names, params;
        for (int i = 0; i < source.FieldCount(); ++i) {
            const QString name = source.FieldName(i);
            if (name.compare(u"KeyField", Qt::CaseInsensitive) != 0 && name.compare(u"Photo", Qt::CaseInsensitive) != 0) {
                names << name;
                params << u':' + name;
            }
        }
        TZrQuery insert(connection);
        insert.SetSQL(QStringLiteral("INSERT INTO ") + BracketJetName(to) + u'(' + names.join(u',') +
                      QStringLiteral(") VALUES(") + params.join(u',') + u')');
        while (source.Next()) {
            if (IsLogStatisticCall(source.Value(QStringLiteral("Call")).toString()))
                continue;
            for (const QString& name : names)
                insert.Bind(name, source.Value(name));
            insert.Exec();
            ++added;
            if (progress && progress(added))
                return false;  // cancelled
        }
        return true;
    });
    return finished || !own ? added : 0;
}

// --- The dialog --------------------------------------------------------------------

TSelectLogForm::TSelectLogForm(TLogDataModule& logDataModule, bool mustChoose, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FLogDataModule(logDataModule)
{
    setObjectName(QStringLiteral("SelectLogForm"));
    setWindowTitle(QStringLiteral("Select log"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Select log in database"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    TablesListBox = new QListWidget(this);
    TablesListBox->setObjectName(QStringLiteral("TablesListBox"));
    TablesListBox->setSortingEnabled(true);
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(QStringLiteral("Enter log name"), BottomPanel);
    Label2->setObjectName(QStringLiteral("Label2"));
    NewLogNameEdit = new QLineEdit(BottomPanel);
    NewLogNameEdit->setObjectName(QStringLiteral("NewLogNameEdit"));
    NewLogNameEdit->setToolTip(QStringLiteral("Enter log name for create or select log"));
    NewLogNameEdit->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const QString& caption, void (TSelectLogForm::*handler)()) {
        b = new QPushButton(caption, BottomPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    };
    button(OpenButton, "OpenButton", QStringLiteral("Open"), &TSelectLogForm::OpenButtonClick);
    button(CancelButton, "CancelButton", QStringLiteral("Cancel"), &TSelectLogForm::CancelButtonClick);
    button(RenameButton, "RenameButton", QStringLiteral("Rename"), &TSelectLogForm::RenameButtonClick);
    button(DeleteButton, "DeleteButton", QStringLiteral("Delete"), &TSelectLogForm::DeleteButtonClick);
    button(CopyQSOButton, "CopyQSOButton", QStringLiteral("Copy all QSO from this Log"), &TSelectLogForm::CopyQSOButtonClick);
    OpenButton->setDefault(true);
    bottom->addWidget(Label2);
    bottom->addWidget(NewLogNameEdit);
    bottom->addLayout(buttons);
    layout->addWidget(Label1);
    layout->addWidget(TablesListBox, 1);
    layout->addWidget(BottomPanel);
    connect(TablesListBox, &QListWidget::currentRowChanged, this, [this] { TablesListBoxItemIndexChanged(); });
    connect(TablesListBox, &QListWidget::itemDoubleClicked, this, [this] { OpenButtonClick(); });
    for (QPushButton* b : {CancelButton, RenameButton, DeleteButton, CopyQSOButton})
        b->setVisible(!mustChoose);
}

void TSelectLogForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TSelectLogForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NewLogNameEdit && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && !NewLogNameEditKeyPress(text.front()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TSelectLogForm::SelectedEntry() const
{
    const QListWidgetItem* item = TablesListBox->currentItem();
    return item ? item->text() : QString();
}

QString TSelectLogForm::SelectedOtherLog(const QString& refusal) const
{
    const QString name = SelectedEntry();
    if (!name.isEmpty() && IsActiveLog(name)) {
        MSG(refusal, kErrorCaption, MB_ICONERROR, true);
        return QString();
    }
    return name;
}

bool TSelectLogForm::IsActiveLog(const QString& name) const
{
    return !FLogDataModule.LogName().isEmpty() && name.compare(FLogDataModule.LogName(), Qt::CaseInsensitive) == 0;
}

void TSelectLogForm::FormShow()
{
    RefreshJetCache(FLogDataModule.LogConnection());
    TablesListBox->clear();
    TablesListBox->addItems(FLogDataModule.GetLogTableNames());
    for (int i = 0; i < TablesListBox->count(); ++i)
        if (IsActiveLog(TablesListBox->item(i)->text()))
            TablesListBox->setCurrentRow(i);
}

void TSelectLogForm::TablesListBoxItemIndexChanged()
{
    const QString name = SelectedEntry();
    if (!name.isEmpty())
        NewLogNameEdit->setText(name);
}

bool TSelectLogForm::NewLogNameEditKeyPress(QChar key)
{
    if (IsLogNameKey(key))
        return true;
    MSG(QStringLiteral("Wrong letter"), kErrorCaption, MB_ICONERROR, true);
    return false;
}

void TSelectLogForm::OpenButtonClick()
{
    QString name = NewLogNameEdit->text();
    if (name.isEmpty())
        name = SelectedEntry();
    if (name.isEmpty()) {
        MSG(QStringLiteral("Enter not empty Log Name!"), QStringLiteral("Error"), MB_ICONERROR, true);
        return;
    }
    if (!IsValidLogName(name)) {
        MSG(QStringLiteral("Enter not valid Log Name!"), QStringLiteral("Error"), MB_ICONERROR, true);
        return;
    }
    const QList<QListWidgetItem*> found = TablesListBox->findItems(name, Qt::MatchFixedString);  // without case
    if (!found.isEmpty()) {
        name = found.first()->text();
    } else {
        try {
            FLogDataModule.CreateTable(name);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), kErrorCaption, MB_ICONERROR, true);
            return;
        }
    }
    SelectedLogName = name;
    done(QDialog::Accepted);
}

void TSelectLogForm::CancelButtonClick()
{
    done(QDialog::Rejected);
}

void TSelectLogForm::RenameButtonClick()
{
    const QString name = SelectedOtherLog(QStringLiteral("Can not rename active log!"));
    if (name.isEmpty())
        return;
    const QString newName = NewLogNameEdit->text();
    if (newName.isEmpty()) {
        MSG(QStringLiteral("Log name field is empty!\r\nEnter new log name in \"Log name\" edit"), kErrorCaption,
            MB_ICONERROR, true);
        return;
    }
    if (!IsValidLogName(newName)) {
        MSG(QStringLiteral("Enter not valid Log Name!"), QStringLiteral("Error"), MB_ICONERROR, true);
        return;
    }
    try {
        RenameJetTable(FLogDataModule.LogConnection(), name, newName);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), kErrorCaption, MB_ICONERROR, true);
    }
    FormShow();
}

void TSelectLogForm::DeleteButtonClick()
{
    const QString name = SelectedOtherLog(QStringLiteral("Can not delete active log!"));
    if (name.isEmpty())
        return;
    if (MSG(QStringLiteral("Are yuo sure?"), QStringLiteral("Delete log"), MB_OKCANCEL | MB_ICONQUESTION, true) != IDOK)
        return;
    try {
        FLogDataModule.LogConnection().Execute(QStringLiteral("DROP TABLE ") + BracketJetName(name));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), kErrorCaption, MB_ICONERROR, true);
    }
    FormShow();
}

void TSelectLogForm::CopyQSOButtonClick()
{
    const QString from = SelectedOtherLog(QStringLiteral("Can not copy log to yourself!\r\n") + QString(56, u'-') +
                                          QStringLiteral("\r\nНе могу скопировать лог в самого себя!"));
    if (from.isEmpty())
        return;
    int added = 0;
    ShowWaitForm(QStringLiteral("Add QSO: 0"), true);
    QElapsedTimer shown;
    shown.start();
    try {
        added = CopyLogQSOs(FLogDataModule.LogConnection(), from, FLogDataModule.LogName(), [&](int count) {
            if (shown.elapsed() < 200)
                return WaitFormBreak.load();
            shown.restart();
            return ShowWaitForm(QStringLiteral("Add QSO: ") + QString::number(count), true);
        });
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), kErrorCaption, MB_ICONERROR, true);
    }
    MSG(QStringLiteral("Total QSO Add: ") + QString::number(added), QStringLiteral("Add QSO"), MB_ICONINFORMATION, true);
    FLogDataModule.RefreshGridForm(true);
    rebuildStatistics();
    CloseWaitForm();
}
