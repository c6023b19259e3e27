/*
 * Turns the choices in a dialog into one service query, runs it, and judges the answer before any
 * date is advanced or any import started. TDownloadFromServiceForm fills a TDownloadRequest in
 * BuildRequest and passes it to RunServiceDownload, which runs TGetThread while a wait window is
 * up. The thread fetches and does the parsing that belongs to each service; the code after the
 * wait saves, reports and synchronises on the calling thread. The pure functions at the top build
 * addresses and read answers without touching the window. Two things outlive a download: the
 * installed import procedure and LastDownloadFrom, which the next window reads as its starting
 * date.
 */
#include "QSLDownload.h"
#include "controls/SaveRestoreFormUnit.h"
#include "QSLServices.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

// Appends one parameter per filled field, so an empty text or invalid date leaves its parameter
// out instead of sending an empty value. The password goes through EncodeURLElement because a
// character such as "&" in it would start a new parameter.
QString LoTWReportURL(const QString& base, const TLoTWReportQuery& q)
{
    QString url = base + QStringLiteral("/lotwuser/lotwreport.adi?login=") + q.Call + QStringLiteral("&password=") +
                  EncodeURLElement(q.Password) + QStringLiteral("&qso_query=1");
    if (!q.WorkedCall.isEmpty())
        url += QStringLiteral("&qso_callsign=") + q.WorkedCall;
    if (!q.OwnCall.isEmpty())
        url += QStringLiteral("&qso_owncall=") + q.OwnCall;
    // A time is sent only together with its date; a StartTime with no valid StartDate is dropped.
    // 2024-05-01 with 06:00 gives "&qso_startdate=2024-05-01&qso_starttime=06:00:00". The end of
    // the period follows the same rule.
    if (q.StartDate.isValid()) {
        url += QStringLiteral("&qso_startdate=") + q.StartDate.toString(QStringLiteral("yyyy-MM-dd"));
        if (q.StartTime.isValid())
            url += QStringLiteral("&qso_starttime=") + q.StartTime.toString(QStringLiteral("HH:mm:ss"));
    }
    if (q.EndDate.isValid()) {
        url += QStringLiteral("&qso_enddate=") + q.EndDate.toString(QStringLiteral("yyyy-MM-dd"));
        if (q.EndTime.isValid())
            url += QStringLiteral("&qso_endtime=") + q.EndTime.toString(QStringLiteral("HH:mm:ss"));
    }
    if (!q.Mode.isEmpty())
        url += QStringLiteral("&qso_mode=") + q.Mode;
    if (!q.Band.isEmpty())
        url += QStringLiteral("&qso_band=") + q.Band;
    if (!q.Dxcc.isEmpty())
        url += QStringLiteral("&qso_dxcc=") + q.Dxcc;
    if (q.QSODetail)
        url += QStringLiteral("&qso_qsldetail=yes");
    // An invalid QslSince does not simply omit the limit: it switches to another pair of
    // parameters with a fixed early date. Exactly one of the two forms is in the address.
    if (q.QslSince.isValid())
        url += QStringLiteral("&qso_qslsince=") + q.QslSince.toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" 00:00:00");
    else
        url += QStringLiteral("&qso_qsl=no&qso_qsorxsince=1945-01-01");
    return url;
}

QString ClubLogMatchesURL(const QString& base, const QString& apiKey, const QString& email, const QString& password,
                          const QString& call, const QDate& since)
{
    QString url = base + QStringLiteral("/getmatches.php?api=") + EncodeURLElement(apiKey) + QStringLiteral("&email=") +
                  EncodeURLElement(email) + QStringLiteral("&password=") + EncodeURLElement(password) +
                  QStringLiteral("&callsign=") + EncodeURLElement(call);
    // The arg() calls work on this literal alone, before it is appended. Run over the whole
    // address they could take a percent sequence from an encoded value for a place marker.
    // 2024-03-07 gives "&startyear=2024&startmonth=3&startday=7", with no leading zeros.
    if (since.isValid())
        url += QStringLiteral("&startyear=%1&startmonth=%2&startday=%3").arg(since.year()).arg(since.month()).arg(since.day());
    return url;
}

QString EQSLInboxURL(const QString& base, const QString& login, const QString& password, const QString& qthNickname,
                     bool onlyConfirmed, const QDate& since)
{
    QString url = base + QStringLiteral("/qslcard/DownloadInBox.cfm?UserName=") + login + QStringLiteral("&Password=") +
                  EncodeURLElement(password);
    if (!qthNickname.isEmpty())
        url += QStringLiteral("&QTHNickname=") + qthNickname;
    if (onlyConfirmed)
        url += QStringLiteral("&ConfirmedOnly=1");
    // The date is written without separators here, unlike the LoTW form: 2024-03-07 becomes
    // "20240307". An invalid date leaves the parameter out, so the inbox is asked for without a
    // lower limit.
    if (since.isValid())
        url += QStringLiteral("&RcvdSince=") + since.toString(QStringLiteral("yyyyMMdd"));
    return url;
}

namespace {
// A whole number without a fraction; false for one that no 64-bit integer
// holds, which makes its record malformed.
bool jsonText(const QJsonValue& v, QString& text)
{
    // JSON numbers arrive as doubles, so a band sent as 20 and one sent as "20" must end up as the
    // same text. Whole values go through a 64-bit integer to avoid exponent notation: 1500000
    // gives "1500000", where number() on the double would give "1.5e+06".
    if (v.isDouble()) {
        const double d = v.toDouble();
        int64_t whole = 0;
        // A value with a fraction is accepted as it is, so 14.5 gives "14.5"; only whole values
        // need the range check below.
        if (d != std::floor(d)) {
            text = QString::number(d);
            return true;
        }
        if (!TryFloatToInt64(d, whole))
            return false;
        text = QString::number(whole);
        return true;
    }
    text = v.toVariant().toString();
    return true;
}

// Writes one ADIF field as name, length and value, followed by a space that separates it from the
// next: BAND with "20M" gives "<BAND:3>20M ".
void appendTag(QByteArray& out, const char* name, const QString& value)
{
    const QByteArray v = StringToAnsi(value);
    out += '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + v + ' ';
}
}  // namespace

TClubLogMatches ClubLogMatchesToADIF(const QByteArray& answer)
{
    TClubLogMatches r;
    // The empty list is tested first because it is a valid answer with nothing in it. It sets
    // NoEntries and leaves IsList false, so a caller has to look at NoEntries before treating the
    // answer as an error.
    if (answer.trimmed() == "[]") {
        r.NoEntries = true;
        return r;
    }
    // A list of records starts with two brackets in a row, so an error page or plain message
    // without them is turned away before the JSON parser runs. The result then has both flags
    // false, which callers take as "not a list".
    if (!answer.contains("[["))
        return r;
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    if (!doc.isArray())
        return r;
    // Set before the records are looked at: a list whose records are all dropped still counts as a
    // list, with empty ADIF.
    r.IsList = true;
    for (const QJsonValue& item : doc.array()) {
        // toArray() gives an empty array for an item that is not an array, so the size check below
        // drops such items too. Elements after the fifth are ignored.
        const QJsonArray rec = item.toArray();
        if (rec.size() < 5)
            continue;
        QString call, dxcc, dateTime, band, mode;
        if (!jsonText(rec[0], call) || !jsonText(rec[1], dxcc) || !jsonText(rec[2], dateTime) ||
            !jsonText(rec[3], band) || !jsonText(rec[4], mode) || dateTime.size() != 19)
            continue;  // the whole record is dropped
        // A control character (a line break, a NUL) is in no call, band or
        // mode: such a record is malformed too, and the file keeps one
        // record a line.
        if (HasLineBreakingChar(call) || HasLineBreakingChar(dxcc) || HasLineBreakingChar(dateTime) ||
            HasLineBreakingChar(band) || HasLineBreakingChar(mode))
            continue;
        QByteArray line;
        appendTag(line, "CALL", call);
        appendTag(line, "DXCC", dxcc);
        // The pieces are cut by position, which is why the length of 19 was checked above.
        // "2024-05-17 08:09:10" gives "20240517" and "080910". The separators are skipped unseen,
        // and the digits themselves are not verified.
        line += "<QSO_DATE:8>" + StringToAnsi(dateTime.mid(0, 4) + dateTime.mid(5, 2) + dateTime.mid(8, 2)) +
                " <TIME_ON:6>" + StringToAnsi(dateTime.mid(11, 2) + dateTime.mid(14, 2) + dateTime.mid(17, 2)) + " ";
        // The band comes as a bare number and needs its unit: 70, 23 and 13 are centimetres, all
        // others get metres. So "70" becomes "70CM" and "20" becomes "20M". This must happen
        // before the tag is written, since the tag carries the length of the finished text.
        band += (band == QLatin1String("70") || band == QLatin1String("23") || band == QLatin1String("13"))
                    ? QStringLiteral("CM")
                    : QStringLiteral("M");
        appendTag(line, "BAND", band);
        appendTag(line, "MODE", mode);
        line += " <EOR>\r\n";
        r.ADIF += line;
    }
    return r;
}

QString EQSLDownloadLink(const QString& base, const QByteArray& answer)
{
    // The search starts from the link's caption and works back to its address. at is the position
    // of the caption's dot; a missing caption gives -1, which the check below rejects along with
    // positions too small to step back from.
    const int at = answer.indexOf(".ADI file</A>");
    if (at < 2)
        return QString();
    // Drops the two characters between the address and the caption, the closing quote and ">".
    // With <A HREF="../downloadedfiles/a.adi">.ADI file</A> the cut ends in "a.adi", so the rest
    // of the text from "downloadedfiles/" is the path and needs no further trimming.
    const QByteArray cut = answer.left(at - 2);
    const int start = cut.indexOf("<A HREF=\"../downloadedfiles/");
    if (start < 0)
        return QString();
    const int file = cut.indexOf("downloadedfiles/", start);
    return base + QLatin1Char('/') + AnsiToString(cut.mid(file));
}

bool EQSLNoEntries(const QByteArray& answer)
{
    return answer.contains("<H3>You have no log entries</H3>");
}

bool LoTWReportUsable(const QByteArray& answer)
{
    // A text of one line splits into one piece and is refused even if it holds the header mark;
    // one line break is enough for two pieces. The mark is compared in lower case, so "<EOH>" and
    // "<eoh>" both pass.
    const QList<QByteArray> lines = answer.split('\n');
    return lines.size() >= 2 && answer.toLower().contains("<eoh>");
}

QString MaskedServiceText(const QString& text)
{
    // Group 1 keeps the separator, the name and "="; the value after it runs to the next "&",
    // white space, quote or angle bracket. "?login=AB&password=xy" becomes
    // "?login=***&password=***". Stopping at quotes and brackets keeps the markup around an
    // address in a page intact.
    static const QRegularExpression values(QStringLiteral("([?&][A-Za-z_]+=)[^&\\s\"'<>]*"));
    QString out = text;
    out.replace(values, QStringLiteral("\\1***"));
    return out;
}

namespace {

// A static inside a function is created on first use, so the procedure can be installed from
// another file's start-up code whatever the order of initialisation. It is empty until
// SetSynchronizeFileProc is called.
TSynchronizeFileProc& synchronizeFileProc()
{
    static TSynchronizeFileProc proc;
    return proc;
}

// The result is more than a settings section: the window title, the error messages and the name of
// the downloaded file are built from it too. Changing a string here would also leave the stored
// LastDownloadFrom behind under the old section.
QString serviceSection(TImportType t)
{
    return t == TImportType::synchLoTW ? QStringLiteral("LoTW") : t == TImportType::synchClublog ? QStringLiteral("Clublog")
                                                                                                   : QStringLiteral("eQSL");
}

// Whole days since 1899-12-30, the base the window adds them back to. floor() drops the time of
// day: 45000.75 gives 45000, which is 2023-03-15.
int todayUTCDayNumber()
{
    return int(std::floor(NowUTCDateTime()));
}

// The download thread: the GETs, the received lines and the Club Log file.
class TGetThread : public TZrThread {
public:
    // Takes a copy of the request, so the thread does not depend on the caller's object. The
    // result fields belong to the running thread and may be read only after it has been waited
    // for.
    explicit TGetThread(const TDownloadRequest& request) : Request(request) {}
    TDownloadRequest Request;
    QByteArray Received;
    // Starts as true, so a branch has to prove success by clearing it. The "no entries" branches
    // leave it true as well, which is why the completion tests NoEntries first.
    bool ErrorGettingData = true;
    bool NoEntries = false;

protected:
    void Execute() override
    {
        const TServiceAnswer a = ServiceGet(Request.URL, true);
        switch (Request.ImportType) {
        case TImportType::synchClublog: {
            const TClubLogMatches m = ClubLogMatchesToADIF(a.Body);
            if (m.NoEntries) {
                NoEntries = true;
                Received = "Clublog: You have no log entries";
            } else if (m.IsList) {
                // Opened for appending, so the result is a clean file only because
                // RunServiceDownload removes the old one before starting the thread. Received
                // stays empty on this path; the data goes straight to disk.
                QFile f(Request.SaveToFile);
                if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                    f.write(m.ADIF);
                ErrorGettingData = false;
            } else {
                Received = a.Body;
            }
            break;
        }
        case TImportType::syncheQSL: {
            if (EQSLNoEntries(a.Body)) {
                NoEntries = true;
                Received = "eQSL: You have no log entries";
                break;
            }
            // eQSL needs two requests: the first answer is a page with a link to the generated
            // file, the second fetches that file. Without a link the page itself is kept in
            // Received, so the completion can save it as error data.
            const QString link = EQSLDownloadLink(QSLServiceBaseURL(TQSLService::eQSL), a.Body);
            if (link.isEmpty()) {
                Received = a.Body;
                break;
            }
            const TServiceAnswer file = ServiceGet(link, true);
            Received = file.Body;
            // One line break is the only test of the fetched file. An empty or single-line answer
            // stays marked as an error.
            if (Received.split('\n').size() > 1)
                ErrorGettingData = false;
            break;
        }
        // LoTW lands here. Its answer is passed on unjudged and ErrorGettingData stays true,
        // because the completion checks it with LoTWReportUsable instead of this flag.
        default:
            Received = a.Body;
            break;
        }
    }
};

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short write
// leaves an existing target as it was. True means that all bytes were written and committed.
bool saveBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

}  // namespace

void SetSynchronizeFileProc(TSynchronizeFileProc proc)
{
    synchronizeFileProc() = std::move(proc);
}

TDownloadOutcome RunServiceDownload(const TDownloadRequest& request)
{
    TDownloadOutcome out;
    // Must come before the thread starts. Later steps take the file's existence as a sign that
    // this run produced it, and the Club Log branch appends to it.
    QFile::remove(request.SaveToFile);
    ShowWaitForm(QStringLiteral("Begin downloading..."), false);
    TGetThread thread(request);
    thread.start();
    // Polls in steps of 50 ms instead of blocking in one long wait. The wait() after the loop
    // completes the join before the results are read and the local thread object is destroyed.
    while (!thread.isFinished())
        WaitMilliseconds(50);
    thread.wait();
    CloseWaitForm();

    const QString section = serviceSection(request.ImportType);
    TZrIniFile* ini = QSLServiceIni();
    auto writeDate = [&] {
        if (ini)
            ini->WriteInteger(section, QStringLiteral("LastDownloadFrom"), todayUTCDayNumber());
        out.DateWritten = true;
    };
    // Runs the import only if it was asked for, the file exists and a procedure is installed;
    // otherwise it does nothing and Synchronized stays false. The flag hook is called after the
    // import and may be unset.
    auto synchronize = [&](TImportType type) {
        if (request.SynchronizeAfterDownload && QFile::exists(request.SaveToFile) && synchronizeFileProc()) {
            synchronizeFileProc()(request.SaveToFile, type, request.ShowSynchSetup, request.RecalculateStatistic);
            out.Synchronized = true;
            if (QSLServiceHooks().ClearCombinedDownloadFlag)
                QSLServiceHooks().ClearCombinedDownloadFlag();
        }
    };
    const QByteArray& received = thread.Received;
    // split() gives one piece even for empty data, so empty is counted as 0 here. Both 0 and 1
    // lead to the short "can not receive" message, and from 2 lines on the data is worth saving.
    const int lines = received.isEmpty() ? 0 : int(received.split('\n').size());
    // LoTW has to be handled before the two flags are tested: the thread never clears
    // ErrorGettingData for it, so a good report would otherwise be reported as an error.
    if (request.ImportType == TImportType::synchLoTW) {
        if (!LoTWReportUsable(received)) {
            out.Message = QStringLiteral("Can not receive data from LoTW!");
            out.MessageCaption = QStringLiteral("Error!");
        } else {
            writeDate();
            out.Saved = saveBytes(request.SaveToFile, received);
            synchronize(TImportType::synchLoTW);
        }
    } else if (thread.NoEntries) {
        // An empty result is a successful query: the date moves forward and the message is shown
        // as information, but no file is written and nothing is synchronised.
        writeDate();
        out.Message = AnsiToString(received);
        out.MessageCaption = QStringLiteral("Info");
    } else if (thread.ErrorGettingData) {
        out.MessageCaption = QStringLiteral("Error!");
        if (lines < 2) {
            out.Message = QStringLiteral("Can not receive data from ") + section + QStringLiteral("!");
        } else {
            // An error page may echo the address: its values are masked.
            const QByteArray masked = StringToAnsi(MaskedServiceText(AnsiToString(received)));
            // For eQSL the error page goes to a fixed file under Downloads and the requested
            // target stays absent. For Club Log it goes to the requested target itself, so a file
            // can exist there while Saved is false.
            const QString target = request.ImportType == TImportType::syncheQSL
                                       ? QSLDataFolder() + QStringLiteral("Downloads/eQSLdl_Error.txt")
                                       : request.SaveToFile;
            QDir().mkpath(QFileInfo(target).path());
            saveBytes(target, masked);
            out.Message = QStringLiteral("Error data from ") + section + QStringLiteral("!\r\nReceived data save to: ") + target;
        }
    } else {
        // The eQSL file is still in memory and is written now. Club Log's was written by the
        // thread, so only its presence is checked.
        if (request.ImportType == TImportType::syncheQSL)
            out.Saved = saveBytes(request.SaveToFile, received);
        else
            out.Saved = QFile::exists(request.SaveToFile);
        writeDate();
        synchronize(request.ImportType);
    }
    if (!out.Message.isEmpty())
        MSG(out.Message, out.MessageCaption, out.MessageCaption == QLatin1String("Info") ? MB_ICONINFORMATION : MB_ICONERROR);
    return out;
}

// --- The window -----------------------------------------------------------------

TDownloadFromServiceForm::TDownloadFromServiceForm(QWidget* owner, TImportType importKind)
    : QDialog(owner), FImportType(importKind)
{
    setObjectName(QStringLiteral("DownloadFromServiceForm"));
    setWindowTitle(QStringLiteral("Download from service: ") + ServiceSection());
    auto* layout = new QVBoxLayout(this);
    auto* since = new QHBoxLayout;
    AllQSORadioButton = new QRadioButton(QStringLiteral("All QSO"), this);
    QSLAfterRadioButton = new QRadioButton(QStringLiteral("QSL QSO after"), this);
    // Radio buttons with the same parent exclude each other, so checking this one is enough to
    // make "QSL QSO after" the default.
    QSLAfterRadioButton->setChecked(true);
    QSLAfterDateEdit = new QDateEdit(this);
    QSLAfterDateEdit->setObjectName(QStringLiteral("QSLAfterDateEdit"));
    since->addWidget(AllQSORadioButton);
    since->addWidget(QSLAfterRadioButton);
    since->addWidget(QSLAfterDateEdit);
    layout->addLayout(since);
    AdditionalGroupBox = new QGroupBox(QStringLiteral("Additional download settings"), this);
    auto* g = new QGridLayout(AdditionalGroupBox);
    WorkedCallEdit = new QLineEdit(AdditionalGroupBox);
    WorkedCallEdit->setToolTip(QStringLiteral("May use * and ?"));
    OwnCallEdit = new QLineEdit(AdditionalGroupBox);
    ModeEdit = new QLineEdit(AdditionalGroupBox);
    BandEdit = new QLineEdit(AdditionalGroupBox);
    DxccEdit = new QLineEdit(AdditionalGroupBox);
    StartDateCheckBox = new QCheckBox(QStringLiteral("Starting Date:"), AdditionalGroupBox);
    StartDateEdit = new QDateEdit(AdditionalGroupBox);
    StartTimeEdit = new QTimeEdit(AdditionalGroupBox);
    EndDateCheckBox = new QCheckBox(QStringLiteral("Ending Date:"), AdditionalGroupBox);
    EndDateEdit = new QDateEdit(AdditionalGroupBox);
    EndTimeEdit = new QTimeEdit(AdditionalGroupBox);
    QSODetailCheckBox = new QCheckBox(QStringLiteral("QSO detail"), AdditionalGroupBox);
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("Call sign worked:")), row, 0);
    g->addWidget(WorkedCallEdit, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Your call sign:")), row, 0);
    g->addWidget(OwnCallEdit, row++, 1);
    g->addWidget(StartDateCheckBox, row, 0);
    g->addWidget(StartDateEdit, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Time:")), row, 2);
    g->addWidget(StartTimeEdit, row++, 3);
    g->addWidget(EndDateCheckBox, row, 0);
    g->addWidget(EndDateEdit, row, 1);
    g->addWidget(new QLabel(QStringLiteral("Time:")), row, 2);
    g->addWidget(EndTimeEdit, row++, 3);
    g->addWidget(new QLabel(QStringLiteral("Mode:")), row, 0);
    g->addWidget(ModeEdit, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Band:")), row, 0);
    g->addWidget(BandEdit, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("DXCC Entry:")), row, 0);
    g->addWidget(DxccEdit, row++, 1);
    g->addWidget(QSODetailCheckBox, row++, 0);
    layout->addWidget(AdditionalGroupBox);
    OnlyCFMQSOCheckBox = new QCheckBox(QStringLiteral("Only CFM QSO"), this);
    ShowSynchSetupCheckBox = new QCheckBox(QStringLiteral("Show synchronization setup"), this);
    layout->addWidget(OnlyCFMQSOCheckBox);
    layout->addWidget(ShowSynchSetupCheckBox);
    // "Download and Synchronize" in the first row, "Download" and "Close"
    // in the second; without "Only CFM QSO" these two move up.
    auto* buttons = new QGridLayout;
    DownloadAndSynchronizeButton = new QPushButton(QStringLiteral("Download and Synchronize"), this);
    DownloadButton = new QPushButton(QStringLiteral("Download"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    layout->addLayout(buttons);

    const QString section = ServiceSection();
    // With no stored date the window offers the last 365 days. The same default serves when there
    // is no settings file at all.
    const int lastDefault = todayUTCDayNumber() - 365;
    TZrIniFile* ini = QSLServiceIni();
    const int last = ini ? ini->ReadInteger(section, QStringLiteral("LastDownloadFrom"), lastDefault) : lastDefault;
    QSLAfterDateEdit->setDate(QDate(1899, 12, 30).addDays(last));
    AdditionalGroupBox->setVisible(FImportType == TImportType::synchLoTW);
    QSODetailCheckBox->setChecked(ReadQSLBool(QStringLiteral("LoTW"), QStringLiteral("QSODetail"), true));
    OnlyCFMQSOCheckBox->setVisible(FImportType == TImportType::syncheQSL);
    // The box is hidden for LoTW and Club Log but must still be checked, because the layout code
    // below reads it and would otherwise hide the synchronise button for them.
    OnlyCFMQSOCheckBox->setChecked(FImportType != TImportType::syncheQSL ||
                                   ReadQSLBool(QStringLiteral("eQSL"), QStringLiteral("OnlyCFMQSO"), true));
    ShowSynchSetupCheckBox->setChecked(ReadQSLBool(section, QStringLiteral("ShowSynchronizationSetup"), false));
    // Rearranges the buttons for the state of the box. They are taken out of the grid first so
    // that each has only its new cell; on the first call there is nothing to remove. The grid
    // pointer may be captured because the grid belongs to the window's layout and lives as long as
    // the window.
    auto onlyCfm = [this, buttons] {
        const bool on = OnlyCFMQSOCheckBox->isChecked();
        ShowSynchSetupCheckBox->setVisible(on);
        DownloadAndSynchronizeButton->setVisible(on);
        for (QWidget* w : {static_cast<QWidget*>(DownloadAndSynchronizeButton), static_cast<QWidget*>(DownloadButton),
                           static_cast<QWidget*>(CloseButton)})
            buttons->removeWidget(w);
        if (on)
            buttons->addWidget(DownloadAndSynchronizeButton, 0, 0, 1, 2);
        buttons->addWidget(DownloadButton, on ? 1 : 0, 0);
        buttons->addWidget(CloseButton, on ? 1 : 0, 1);
    };
    // Called once by hand, since the box got its state before the signal was connected.
    onlyCfm();
    connect(OnlyCFMQSOCheckBox, &QCheckBox::toggled, this, onlyCfm);
    connect(DownloadAndSynchronizeButton, &QPushButton::clicked, this, [this] { DownloadAndSynchronizeClick(); });
    connect(DownloadButton, &QPushButton::clicked, this, [this] { DownloadClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    // Object names let findChild() and similar lookups reach the controls. QSLAfterDateEdit is
    // missing from the table because it was named when it was created.
    const std::pair<QObject*, const char*> names[] = {
        {AllQSORadioButton, "AllQSORadioButton"},       {QSLAfterRadioButton, "QSLAfterRadioButton"},
        {AdditionalGroupBox, "AdditionalGroupBox"},     {WorkedCallEdit, "WorkedCallEdit"},
        {OwnCallEdit, "OwnCallEdit"},                   {ModeEdit, "ModeEdit"},
        {BandEdit, "BandEdit"},                         {DxccEdit, "DxccEdit"},
        {StartDateCheckBox, "StartDateCheckBox"},       {StartDateEdit, "StartDateEdit"},
        {StartTimeEdit, "StartTimeEdit"},               {EndDateCheckBox, "EndDateCheckBox"},
        {EndDateEdit, "EndDateEdit"},                   {EndTimeEdit, "EndTimeEdit"},
        {QSODetailCheckBox, "QSODetailCheckBox"},       {OnlyCFMQSOCheckBox, "OnlyCFMQSOCheckBox"},
        {ShowSynchSetupCheckBox, "ShowSynchSetupCheckBox"}, {DownloadAndSynchronizeButton, "DownloadAndSynchronizeButton"},
        {DownloadButton, "DownloadButton"},             {CloseButton, "CloseButton"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));
    // Topmost, and the date edits' drop-down calendars with it (popups of
    // the window).
    for (QDateEdit* d : {QSLAfterDateEdit, StartDateEdit, EndDateEdit})
        d->setCalendarPopup(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    SaveRestoreForm(this, QSLWindowStateIni(), srfCreate);
}

TDownloadFromServiceForm::~TDownloadFromServiceForm()
{
    // The counterpart of the srfCreate call. It runs in this destructor's body, while the child
    // controls still exist; the base class deletes them afterwards.
    SaveRestoreForm(this, QSLWindowStateIni(), srfDestroy);
}

QString TDownloadFromServiceForm::ServiceSection() const
{
    return serviceSection(FImportType);
}

bool TDownloadFromServiceForm::BuildRequest(const QString& target, bool synchronize, TDownloadRequest& r)
{
    const bool since = QSLAfterRadioButton->isChecked();
    // An invalid date stands for "All QSO" and is what the address builders look for. The since
    // flag is kept beside it so that the check at the end can tell this choice from a missing
    // date.
    const QDate sinceDate = since ? QSLAfterDateEdit->date() : QDate();
    // Returns false in every case, so a check can show its message and leave the method in one
    // statement. The request may be partly filled by then and must not be used.
    auto error = [](const QString& text) {
        MSG(text, QStringLiteral("Error!"), MB_ICONERROR);
        return false;
    };
    r = TDownloadRequest();
    r.ImportType = FImportType;
    r.SaveToFile = target;
    r.SynchronizeAfterDownload = synchronize;
    r.RecalculateStatistic = RecalculateStatistic;
    r.ShowSynchSetup = ShowSynchSetupCheckBox->isChecked();
    if (FImportType == TImportType::synchLoTW) {
        TLoTWReportQuery q;
        q.Call = ReadQSLString(QStringLiteral("LoTW"), QStringLiteral("Call"));
        q.Password = ReadQSLSecret(QStringLiteral("LoTW"), QStringLiteral("Password"));
        if (q.Call.isEmpty() || q.Password.isEmpty())
            return error(QStringLiteral("Set Login and Password for LoTW"));
        q.WorkedCall = WorkedCallEdit->text().trimmed();
        q.OwnCall = OwnCallEdit->text().trimmed();
        if (StartDateCheckBox->isChecked()) {
            q.StartDate = StartDateEdit->date();
            q.StartTime = StartTimeEdit->time();
        }
        if (EndDateCheckBox->isChecked()) {
            q.EndDate = EndDateEdit->date();
            q.EndTime = EndTimeEdit->time();
        }
        q.Mode = ModeEdit->text().trimmed();
        q.Band = BandEdit->text().trimmed();
        q.Dxcc = DxccEdit->text().trimmed();
        q.QSODetail = QSODetailCheckBox->isChecked();
        q.QslSince = sinceDate;
        WriteQSLBool(QStringLiteral("LoTW"), QStringLiteral("QSODetail"), q.QSODetail);
        r.URL = LoTWReportURL(QSLServiceBaseURL(TQSLService::LoTW), q);
    } else if (FImportType == TImportType::synchClublog) {
        const QString call = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("Call"));
        const QString password = ReadQSLSecret(QStringLiteral("ClubLog"), QStringLiteral("Password"));
        const QString email = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("EMail"));
        if (call.isEmpty() || password.isEmpty() || email.isEmpty())
            return error(QStringLiteral("Set Login, Password  and e-Mail for Clublog"));
        // The application key is separate from the user's login, and its absence has its own
        // message. No address is built without it.
        const QString key = ClubLogApplicationKey();
        if (key.isEmpty())
            return error(ClubLogKeyMissingText());
        r.URL = ClubLogMatchesURL(QSLServiceBaseURL(TQSLService::ClubLog), key, email, password, call, sinceDate);
    } else {
        const QString login = ReadQSLString(QStringLiteral("eQSL"), QStringLiteral("Login"));
        const QString password = ReadQSLSecret(QStringLiteral("eQSL"), QStringLiteral("Password"));
        if (login.isEmpty() || password.isEmpty())
            return error(QStringLiteral("Set Login and Password for eQSL"));
        const bool onlyCfm = OnlyCFMQSOCheckBox->isChecked();
        r.URL = EQSLInboxURL(QSLServiceBaseURL(TQSLService::eQSL), login, password,
                             ReadQSLString(QStringLiteral("eQSL"), QStringLiteral("QTHNickname")), onlyCfm, sinceDate);
        WriteQSLBool(QStringLiteral("eQSL"), QStringLiteral("OnlyCFMQSO"), onlyCfm);
        // The synchronise button and the setup box are hidden in this state, but a hidden box
        // keeps its tick. Clearing the flags here stops an earlier choice from taking effect.
        if (!onlyCfm) {  // saved, never synchronised
            r.ImportType = TImportType::syncheQSL;
            r.SynchronizeAfterDownload = r.RecalculateStatistic = r.ShowSynchSetup = false;
        }
    }
    if (since && !sinceDate.isValid())
        return error(QStringLiteral("Date since QSL QSL is Empty!"));
    return true;
}

void TDownloadFromServiceForm::RunDownload(const QString& target, bool synchronize)
{
    TDownloadRequest r;
    // The window closes even when the request was refused. LastOutcome then keeps its previous
    // value, so an accepted dialog does not prove that a download ran.
    if (BuildRequest(target, synchronize, r))
        LastOutcome = RunServiceDownload(r);
    accept();
}

void TDownloadFromServiceForm::DownloadAndSynchronizeClick()
{
    WriteQSLBool(ServiceSection(), QStringLiteral("ShowSynchronizationSetup"), ShowSynchSetupCheckBox->isChecked());
    const QString folder = QSLDataFolder() + QStringLiteral("Downloads/");
    // The folder must exist beforehand, since opening a file for writing does not create
    // directories. The file name is fixed per service, for example "LoTWdl.adi", so each run
    // replaces the one before.
    QDir().mkpath(folder);
    RunDownload(folder + ServiceSection() + QStringLiteral("dl.adi"), true);
}

void TDownloadFromServiceForm::DownloadClick()
{
    const QString file = SaveFileDialog ? SaveFileDialog()
                                        : QFileDialog::getSaveFileName(this, QStringLiteral("Save to ADI file"), QSLDataFolder(),
                                                                       QStringLiteral("ADI file (*.adi)"));
    // An empty name means the dialog was cancelled: nothing is downloaded and the window stays
    // open. Otherwise the file is only saved, without synchronising.
    if (file.isEmpty())
        return;
    RunDownload(file, false);
}
