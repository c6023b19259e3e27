#pragma once
// What the QSL-service uploads, real-time senders and confirmation
// downloads share: the settings they read, the service addresses, the wire
// forms (percent-encoding, form bodies, the Club Log multipart) and the
// rule that tells an accepted answer from a refusal.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class TZrIniFile;

// The data folder, ending in "/".
QString QSLDataFolder();

// The file the QSL windows keep their position and size in: the view file
// (StationHooks().ViewIni), each window in the section of its name; null:
// not kept.
TZrIniFile* QSLWindowStateIni();

// --- Settings ---------------------------------------------------------------
// Service keys live in the QSL-service settings file (StationHooks().
// QSLServiceIni: the view file when QSLService/SaveInView is set, else the
// main file). Passwords, upload codes and keys are read only through
// ReadProtectedIniString and never logged or shown.
TZrIniFile* QSLServiceIni();  // null: no settings file (nothing is read)
QString ReadQSLString(const QString& section, const QString& ident, const QString& defaultValue = QString());
bool ReadQSLBool(const QString& section, const QString& ident, bool defaultValue);
void WriteQSLBool(const QString& section, const QString& ident, bool value);
QString ReadQSLSecret(const QString& section, const QString& ident);

// Service addresses, scheme and host, in the main settings file, section
// "QSLService" (https by default):
//   LoTWURL    https://lotw.arrl.org     (uploads, reports, user list)
//   eQSLURL    https://www.eqsl.cc       (uploads, inbox, member list)
//   ClubLogURL https://clublog.org       (uploads, matches)
//   QRZCOMURL  https://logbook.qrz.com   (logbook)
//   HRDlogURL  https://robot.hrdlog.net  (uploads)
//   HamlogURL  https://hamlog.online     (user list)
// A trailing "/" is dropped.
enum class TQSLService { LoTW, eQSL, ClubLog, QRZCOM, HRDlog, Hamlog };
QString QSLServiceBaseURL(TQSLService service);
// The Club Log application key: main settings file, QSLService/
// ClubLogAPIKey, a protected value (ReadProtectedIniString); empty when
// not set. It is never written into source, files or messages.
QString ClubLogApplicationKey();
// "Set the Club Log application key (QSLService/ClubLogAPIKey)!"
QString ClubLogKeyMissingText();

// --- Wire forms -------------------------------------------------------------
// The text as a URL element: its ANSI bytes, every control byte, blank,
// byte 127 and above and each of  " % < > [ ] \ ^ ` { } | # & + / : ; = ? @
// as "%XX" (upper-case hex), every other byte unchanged.
QString EncodeURLElement(const QString& text);

// The real-time form bodies (application/x-www-form-urlencoded). The
// record is encoded as a URL element, so a "&" or "+" in a comment neither
// ends nor alters it; the services decode it back to the exact record.
// "ADIFData=Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n" + encoded ([nickname
// prefix] + record) + "&eQSL_User=" + login + "&eQSL_Pswd=" + encoded
// password + "&".
QString EQSLRealTimeBody(const QString& login, const QString& password, const QString& qthNickname,
                         const QString& record);
// "KEY=" + key + "&ACTION=INSERT&ADIF=" + encoded record.
QString QRZCOMBody(const QString& key, const QString& record);
// "Callsign=" + login + "&Code=" + encoded code + "&ADIFData=" + encoded record.
QString HRDlogBody(const QString& login, const QString& code, const QString& record);

// The fixed boundary of the Club Log posts.
extern const char ClubLogBoundary[];
// The Club Log multipart body: email, password (encoded), callsign, api,
// then either the file part (fileName not empty: its path and bytes) or the
// "adif" part (the record), then submit. Bytes in the ANSI code page.
QByteArray ClubLogMultipart(const QString& email, const QString& password, const QString& call, const QString& apiKey,
                            const QString& fileName, const QByteArray& fileBytes, const QString& record);

// --- Answers ----------------------------------------------------------------
struct TServiceAnswer {
    int Status = 0;   // HTTP status, 0 without a response
    QByteArray Body;  // empty after a transport error
    bool Failed = true;
};

// Whether the service took what was sent: an HTTP status of 2xx and the
// service's own marker (a refusal page must never mark a QSO as sent):
//   LoTW    "<!-- .UPL. accepted -->"
//   eQSL    "Result: n out of m records added" with n > 0
//   QRZCOM  "RESULT=OK"
//   HRDlog  "<insert>1</insert>"
//   ClubLog HTTP 200
bool ServiceAnswerAccepted(TQSLService service, const TServiceAnswer& answer);
// LoTW's ".UPLMESSAGE." comment, trimmed; empty when there is none.
QString LoTWUploadMessage(const QByteArray& body);
// The text of the answer's BODY element, trimmed; the whole answer when it
// has none.
QString AnswerBodyText(const QString& answer);

// One POST (the body's bytes as they are) with the status kept. With
// `showError` a transport error shows the HTTP box (MainSetup/
// ShowErrorInternet decides for real-time posts at the caller).
TServiceAnswer ServicePost(const QString& url, const QString& mimeType, const QByteArray& body, bool showError);
// One file as multipart form data in `fieldName`.
TServiceAnswer ServicePostFile(const QString& url, const QString& fieldName, const QString& fileName,
                               const QByteArray& bytes, bool showError);
// One GET; transport errors show the HTTP box when `showError`.
TServiceAnswer ServiceGet(const QString& url, bool showError);

// --- What exchange/ needs of the windows above it -----------------------------
struct TQSLServiceHooks {
    // The computer has a network address other than loopback. Empty: the
    // system is asked (HasNetworkAddress).
    std::function<bool()> HasNetworkAddress;
    // TWebForm modal with the answer page (callbooks/ installs it).
    // Empty: no page is shown.
    std::function<void(const QString& caption, const QString& html, const QString& statusText)> ShowAnswerPage;
    // Clicks a main-window menu item by object name (DownLoadLoTWMenu,
    // DownloadeQSLMenu, DownLoadClublogMenu, DownloadFromServersMenu).
    // Empty: nothing.
    std::function<void(const QString& menuName)> ClickMainMenu;
    // Clears the main window's combined-download flag. Empty: nothing.
    std::function<void()> ClearCombinedDownloadFlag;
    // Reopens the log keeping the current QSO after an upload. Empty: nothing.
    std::function<void()> ReopenLog;
};
TQSLServiceHooks& QSLServiceHooks();
