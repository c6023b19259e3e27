#pragma once
// Uploads of chosen QSOs as an ADIF file to LoTW (signed by tqsl), eQSL and
// Club Log, or only the file for Hamlog and the QRZ logbook; afterwards the
// QSOs written into the file (and only those) are marked as sent, in one
// transaction with the log's handlers detached, when the service accepted
// them.
#include "QSLServices.h"
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TLogDataModule;

enum class TUploadSelection { AllQSO, SelectedQSO, TimeInterval, NotSendQSO };

struct TUploadRequest {
    uint64_t Service = 0;  // one destination bit (ADIFDestLoTW ...)
    TUploadSelection Selection = TUploadSelection::NotSendQSO;
    double DateStart = 0, DateEnd = 0;  // whole days, TimeInterval only
    bool ManualOnly = false;            // "Manually upload to server (only create ADIF file)"
    bool ConvertToUTF8 = false;
    bool ShowError = true;
};

struct TUploadOutcome {
    bool Selected = false;  // the selection had rows (else the service was skipped)
    QString FileName;       // the written file; empty when none
    bool Sent = false;      // posted and accepted (Hamlog: the file written)
    int Marked = 0;         // QSOs marked as sent
    QByteArray Answer;
    QString Error;          // shown (with ShowError) when not empty
};

// <data>/<Name>Uploads/ (created when missing).
QString ServiceUploadFolder(uint64_t service);

// Steps of one service: selection, dated file (keys kept while writing),
// upload unless manual, marking.
TUploadOutcome UploadServiceQSOs(TLogDataModule& module, const TUploadRequest& request);

// The batch posts; each gives the answer and whether the service accepted.
// Messages only with showError.
bool UploadToLoTW(const QString& fileName, bool showError, QByteArray& answer, QString& error);
bool UploadToeQSL(const QString& fileName, bool showError, QByteArray& answer, QString& error);
bool UploadToClubLog(const QString& fileName, bool showError, QByteArray& answer, QString& error);

// Marks the QSOs of `keys` in `sentField` in one transaction, the log
// data set's handlers detached. Gives the number marked.
int MarkQSOsSent(TLogDataModule& module, const std::vector<int64_t>& keys, const QString& sentField);

class TUploadToServiceForm : public QDialog {
public:
    TUploadToServiceForm(QWidget* owner, bool showErrors, uint64_t uploadServer);
    ~TUploadToServiceForm() override;
    uint64_t UploadServer() const { return FUploadServer; }
    bool ShowError() const { return FShowError; }

    QGroupBox* UploadsRadioGroup = nullptr;
    QRadioButton* UploadsItems[4] = {};  // All, Selected, Time interval, Not send
    QGroupBox* TimeIntervalGroupBox = nullptr;
    QDateEdit *DateStartSearchLoTW = nullptr, *DateEndSearchLoTW = nullptr;
    QListWidget* AdifFileListBox = nullptr;
    QPlainTextEdit* ContentMemo = nullptr;
    QCheckBox *ManuallyUploadCheckBox = nullptr, *DownloadAfterUploadCheckBox = nullptr, *UTF8CheckBox = nullptr;
    QPushButton *UploadButton = nullptr, *CloseButton = nullptr;

    // The outcome of each service of the last upload.
    std::vector<TUploadOutcome> Outcomes;

    void FormShow();
    void UploadButtonClick();
    void AdifFileListBoxClick();
    void FormClose();
    void FormDestroy();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QString SectionName() const;
    uint64_t FUploadServer;
    bool FShowError;
    bool FOpenerAsked;
    bool FClosed = false;
};
