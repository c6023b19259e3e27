/*
 * Lets the operator write one letter with attached files and send it through an SMTP server.
 * ShowSMTPForm opens the window or reuses the open one, the buttons edit the attachment list, and
 * SendClick copies the fields and the settings into FSender and sends. The list box and
 * FSender.Attachments are two views of the same files, matched by row, so both have to change
 * together.
 */
#include "SMTPForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// The pointer to the open window. QPointer turns null by itself when the window is destroyed, so
// ShowSMTPForm can test it without a close handler.
QPointer<TSMTPForm>& SMTPFormRef()
{
    static QPointer<TSMTPForm> form;
    return form;
}
const QString kSection = QStringLiteral("EmailSetup");
}  // namespace

// The settings are kept as a bare pointer and read at each send, so a non-null mainIni has to
// outlive the window.
TSMTPForm::TSMTPForm(const TZrIniFile* mainIni, QWidget* parent) : QWidget(parent, Qt::Window), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("SMTPForm"));
    setWindowTitle(QStringLiteral("Send E-mail"));
    // Closing destroys the window and with it FSender and its attachment list; the next
    // ShowSMTPForm starts with an empty letter.
    setAttribute(Qt::WA_DeleteOnClose);
    ToEdit = new QLineEdit(this);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    SubjectEdit = new QLineEdit(this);
    SubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    MessageMemo = new QPlainTextEdit(this);
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    FilesListBox = new QListWidget(this);
    FilesListBox->setObjectName(QStringLiteral("FilesListBox"));
    FilesListBox->setMaximumHeight(90);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("To:"), ToEdit);
    form->addRow(QStringLiteral("Subject:"), SubjectEdit);
    form->addRow(QStringLiteral("Text:"), MessageMemo);
    // Makes a named button and returns it for the layout. With this as the connection's context,
    // the click handler is disconnected when the window goes.
    auto button = [this](const char* name, const char* caption, const std::function<void()>& click) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("AddFileButton", "Add file", [this] { AddFileClick(); }));
    buttons->addWidget(button("DeleteButton", "Delete selected", [this] { DeleteSelectedClick(); }));
    buttons->addStretch();
    buttons->addWidget(button("SendButton", "Send", [this] { SendClick(); }));
    StatusBar = new QStatusBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(FilesListBox);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    resize(520, 440);
}

TSMTPForm::~TSMTPForm() = default;

void TSMTPForm::AddFileClick()
{
    const QString name = AskFileName ? AskFileName() : QFileDialog::getOpenFileName(this, QStringLiteral("Add file"));
    if (name.isEmpty())
        return;
    // Row and list entry are added as a pair; DeleteSelectedClick relies on the same index in
    // both.
    FilesListBox->addItem(name);
    FSender.Attachments << name;
    StatusBar->showMessage(QStringLiteral("New file add to Message"));
}

void TSMTPForm::DeleteSelectedClick()
{
    const int row = FilesListBox->currentRow();
    // A list can have a current row that is not selected, and row is -1 when there is no current
    // one; neither case deletes a file.
    if (row < 0 || !FilesListBox->currentItem()->isSelected())
        return;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete FilesListBox->takeItem(row);
    if (row < FSender.Attachments.size())
        FSender.Attachments.removeAt(row);
    StatusBar->showMessage(QStringLiteral("File delete from Message"));
}

bool TSMTPForm::SendClick()
{
    const TZrIniFile* ini = FMainIni;
    auto text = [ini](const char* key, const QString& def = {}) {
        return ini ? ini->ReadString(kSection, QString::fromLatin1(key), def) : def;
    };
    auto flag = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kSection, QString::fromLatin1(key), def) : def; };
    if (flag("TextAsHTML", false))
        FSender.AddHTMLPart(MessageMemo->toPlainText());
    else
        FSender.AddTextPart(MessageMemo->toPlainText());
    FSender.Login = text("Login");
    // The stored password is read for this send only and is cleared from FSender right after Send
    // returns.
    FSender.Password = ini ? ReadProtectedIniString(*ini, kSection, QStringLiteral("Password")) : QString();
    FSender.SenderAddress = text("MyEmail");
    FSender.Host = text("Host", DefaultSMTPHost);
    FSender.Port = ini ? ini->ReadInteger(kSection, QStringLiteral("Port"), 465) : 465;
    FSender.AutoTLS = flag("AutoSSL_TLS", true);
    FSender.FullTLS = flag("FullSSL_TLS", true);
    // The whole text of "To:" becomes one entry of the recipient list; it is not split at commas.
    FSender.Recipients = QStringList{ToEdit->text()};
    FSender.OnStatus = [this](const QString& name, const QString& value) { StatusBar->showMessage(name + QLatin1Char(' ') + value); };
    const bool sent = FSender.Send(SubjectEdit->text(), true);
    FSender.Password.clear();
    // The sender cleared its attachments: the list shows that.
    FilesListBox->clear();
    // Only a refused login gets a message box; other failures show up in the status bar alone.
    if (!sent && FSender.LastError() == QLatin1String("Can not login on SMTP-server!"))
        MSG(FSender.LastError(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    StatusBar->showMessage(sent ? QStringLiteral("Letter sussefully send!") : QStringLiteral("Error send letter"));
    return sent;
}

// An open window keeps its subject, text, files and settings pointer; only "To:" is replaced.
// mainIni and owner count only when the window is made.
TSMTPForm* ShowSMTPForm(const TZrIniFile* mainIni, const QString& address, QWidget* owner)
{
    QPointer<TSMTPForm>& form = SMTPFormRef();
    if (!form)
        form = new TSMTPForm(mainIni, owner);
    form->ToEdit->setText(address);
    form->show();
    form->raise();
    form->activateWindow();
    return form.data();
}
