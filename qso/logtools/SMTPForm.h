#pragma once
// The e-mail window TSMTPForm ("Send E-mail"): one letter with attached
// files through the operator's SMTP server (settings section "EmailSetup").
#include "Utils/net/GMailSMTP.h"
#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStatusBar;
class TZrIniFile;

class TSMTPForm : public QWidget {
    Q_OBJECT
public:
    // `mainIni`: kavro.ini (null: the defaults, no login).
    explicit TSMTPForm(const TZrIniFile* mainIni, QWidget* parent = nullptr);
    ~TSMTPForm() override;

    QLineEdit* ToEdit = nullptr;
    QLineEdit* SubjectEdit = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;
    QListWidget* FilesListBox = nullptr;
    QStatusBar* StatusBar = nullptr;
    // The open dialog of "Add file" (empty: Cancel). Empty: QFileDialog.
    std::function<QString()> AskFileName;

    TGMailSMTP& Sender() { return FSender; }
    void AddFileClick();
    void DeleteSelectedClick();
    // True when the letter was accepted.
    bool SendClick();

private:
    const TZrIniFile* FMainIni;
    TGMailSMTP FSender;
};

// The window, made when none is open, with `address` in "To:".
TSMTPForm* ShowSMTPForm(const TZrIniFile* mainIni, const QString& address, QWidget* owner = nullptr);
