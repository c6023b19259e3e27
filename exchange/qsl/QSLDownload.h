#pragma once
// Downloads of confirmations from LoTW (its report), eQSL (the inbox, two
// steps) and Club Log (the matches as a JSON list made ADIF here), saved as
// an ADIF file and, when asked, handed to the synchronising import.
#include "exchange/imports/ImportRun.h"
#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// The LoTW report query: login, the additional settings (empty or invalid
// values are left out) and the period (an invalid `QslSince`: "All QSO").
struct TLoTWReportQuery {
    QString Call, Password;
    QString WorkedCall, OwnCall, Mode, Band, Dxcc;
    QDate StartDate, EndDate;
    QTime StartTime, EndTime;
    bool QSODetail = true;
    QDate QslSince;
};
QString LoTWReportURL(const QString& base, const TLoTWReportQuery& query);
// Club Log's getmatches; the values are encoded (a "&" in a password would
// end it). An invalid `since` asks for everything.
QString ClubLogMatchesURL(const QString& base, const QString& apiKey, const QString& email, const QString& password,
                          const QString& call, const QDate& since);
QString EQSLInboxURL(const QString& base, const QString& login, const QString& password, const QString& qthNickname,
                     bool onlyConfirmed, const QDate& since);

// Club Log's answer: "[]" gives the line "Clublog: You have no log
// entries"; a list of records ([call, dxcc, "YYYY-MM-DD HH:MM:SS", band,
// mode, ...]) gives one ADIF line per usable record (a date-time that is
// not 19 characters drops its record); anything else is not a list.
struct TClubLogMatches {
    bool NoEntries = false;
    bool IsList = false;
    QByteArray ADIF;  // the lines, each ending in " <EOR>" CR LF
};
TClubLogMatches ClubLogMatchesToADIF(const QByteArray& answer);

// eQSL's first answer: the address of the ADI file to fetch (eQSL base +
// "/" + "downloadedfiles/..."), empty when the page has no such link.
QString EQSLDownloadLink(const QString& base, const QByteArray& answer);
// "<H3>You have no log entries</H3>" is in the page.
bool EQSLNoEntries(const QByteArray& answer);

// A LoTW report is usable only with two lines or more and "<eoh>" (an
// error page must never advance LastDownloadFrom).
bool LoTWReportUsable(const QByteArray& answer);

struct TDownloadRequest {
    TImportType ImportType = TImportType::synchLoTW;
    QString URL;
    QString SaveToFile;
    bool SynchronizeAfterDownload = false;
    bool RecalculateStatistic = false;
    bool ShowSynchSetup = false;
};
struct TDownloadOutcome {
    bool Saved = false;         // the target file holds the report
    bool DateWritten = false;   // LastDownloadFrom advanced
    bool Synchronized = false;  // ImportFromFile ran
    QString Message;            // shown (captioned MessageCaption)
    QString MessageCaption;
};
// The download thread's work and its completion (on the calling thread).
TDownloadOutcome RunServiceDownload(const TDownloadRequest& request);

// The synchronising import the completion calls (ImportFromFile of the
// import window with the log module and the main settings file). Empty:
// nothing is synchronised. app/ (or the import window) installs it.
using TSynchronizeFileProc = std::function<void(const QString& fileName, TImportType importType, bool showWindow,
                                                bool rebuildStatistic)>;
// Seam. Empty: nothing is synchronised.
void SetSynchronizeFileProc(TSynchronizeFileProc proc);

// A text with its query values and any login before the host masked, as it
// may be shown or saved.
QString MaskedServiceText(const QString& text);

class TDownloadFromServiceForm : public QDialog {
public:
    TDownloadFromServiceForm(QWidget* owner, TImportType importKind);
    ~TDownloadFromServiceForm() override;
    bool RecalculateStatistic = true;
    TImportType FImportType;

    QRadioButton *AllQSORadioButton = nullptr, *QSLAfterRadioButton = nullptr;
    QDateEdit* QSLAfterDateEdit = nullptr;
    QGroupBox* AdditionalGroupBox = nullptr;
    QLineEdit *WorkedCallEdit = nullptr, *OwnCallEdit = nullptr, *ModeEdit = nullptr, *BandEdit = nullptr,
              *DxccEdit = nullptr;
    QDateEdit *StartDateEdit = nullptr, *EndDateEdit = nullptr;
    QTimeEdit *StartTimeEdit = nullptr, *EndTimeEdit = nullptr;
    QCheckBox *StartDateCheckBox = nullptr, *EndDateCheckBox = nullptr;
    QCheckBox *QSODetailCheckBox = nullptr, *OnlyCFMQSOCheckBox = nullptr, *ShowSynchSetupCheckBox = nullptr;
    QPushButton *DownloadAndSynchronizeButton = nullptr, *DownloadButton = nullptr, *CloseButton = nullptr;

    // The save dialog of "Download"; gives the file or empty. Empty: the
    // system's dialog. Tests answer it.
    std::function<QString()> SaveFileDialog;
    TDownloadOutcome LastOutcome;

    void DownloadAndSynchronizeClick();
    void DownloadClick();
    // Builds the request for the target file; false (message shown) when a
    // login or the date is missing.
    bool BuildRequest(const QString& target, bool synchronize, TDownloadRequest& request);

private:
    QString ServiceSection() const;  // "LoTW", "Clublog", "eQSL"
    void RunDownload(const QString& target, bool synchronize);
};
