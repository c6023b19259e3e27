/*
 * Uploads many QSOs of the log at once through ADIF files, and holds the window that starts this.
 * UploadServiceQSOs selects the rows, exports them to a dated file while a cursor notes their
 * keys, sends the file to the service and marks the noted keys once the upload counts as sent. The
 * window turns its boxes into a TUploadRequest and runs it for each service in its set, one after
 * the other. Its settings are read in FormShow and written in FormClose, and its destructor may
 * start the matching download.
 */
#include "QSLUpload.h"
#include "controls/SaveRestoreFormUnit.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExportLoop.h"
#include "TrustedQSL.h"
#include "log/LogDataModule.h"
#include "log/QSORecordOps.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Forwards a cursor and keeps the key of every row the writer is given.
class TKeyKeepingCursor : public TExportCursor {
public:
    explicit TKeyKeepingCursor(TExportCursor& rows) : FRows(rows), FKey(rows.ColumnIndex(QStringLiteral("KeyField"))) {}
    int64_t RecordCount() override { return FRows.RecordCount(); }
    bool First() override { return keep(FRows.First()); }
    bool Next() override { return keep(FRows.Next()); }
    QVariant Value(int column) const override { return FRows.Value(column); }
    int ColumnIndex(const QString& fieldName) const override { return FRows.ColumnIndex(fieldName); }
    std::vector<int64_t> Keys;

private:
    // Gets the result of First and Next, so a key is noted only when the cursor stands on a row. A
    // second pass over the rows would append the keys again. Without a KeyField column no key is
    // noted, and then there is nothing to mark.
    bool keep(bool onRow)
    {
        if (onRow && FKey >= 0)
            Keys.push_back(FRows.Value(FKey).toLongLong());
        return onRow;
    }
    TExportCursor& FRows;
    int FKey;
};

QString serviceErrorCaption(uint64_t service)
{
    return QStringLiteral("Upload ") + GetServiceName(service) + QStringLiteral(" Error!");
}

QByteArray readAllOf(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Creates the folder when needed, so callers can write into it at once. The result ends in "/" and
// a file name can be appended directly.
QString ServiceUploadFolder(uint64_t service)
{
    const QString folder = QSLDataFolder() + GetServiceName(service) + QStringLiteral("Uploads/");
    QDir().mkpath(folder);
    return folder;
}

// Sets the sent field for each key and returns how many rows reported success, which can be fewer
// than the keys given. A service without a sent field gives 0 and leaves the log untouched.
int MarkQSOsSent(TLogDataModule& module, const std::vector<int64_t>& keys, const QString& sentField)
{
    if (keys.empty() || sentField.isEmpty())
        return 0;
    int marked = 0;
    // This switch must be undone on both ways out: after the loop and, when a row throws, in the
    // catch block before the exception goes on to the caller.
    module.DisableLogFunction(true);
    try {
        for (const int64_t key : keys)
            if (SetFieldForKeyField(module.LogConnection(), module.LogName(), key, sentField, true))
                ++marked;
    } catch (...) {
        if (module.LogConnection().InTransaction())
            module.LogConnection().RollbackTrans();
        module.EnableLogFunction();
        throw;
    }
    module.EnableLogFunction();
    return marked;
}

// Signs the ADIF file with TrustedQSL, then posts the signed file, not the one passed in. If
// signing fails nothing is posted and answer stays untouched; after a post it holds the reply even
// when the result is false.
bool UploadToLoTW(const QString& fileName, bool showError, QByteArray& answer, QString& error)
{
    const QString caption = QStringLiteral("Error LoTWUpload!");
    const QString trace = ServiceUploadFolder(ADIFDestLoTW) + QStringLiteral("Log.txt");
    const TTrustedQSLResult signedResult = SignWithTrustedQSL(
        TrustedQSLProgram(), ReadQSLString(QStringLiteral("LoTW"), QStringLiteral("LocationName")), fileName, trace);
    if (!signedResult.Signed) {
        error = signedResult.Error;
        if (showError)
            MSG(error, caption, MB_ICONERROR);
        return false;
    }
    const QString signedFile = SignedFileName(fileName);
    const TServiceAnswer a = ServicePostFile(QSLServiceBaseURL(TQSLService::LoTW) + QStringLiteral("/lotw/upload"),
                                             QStringLiteral("upfile"), QFileInfo(signedFile).fileName(),
                                             readAllOf(signedFile), showError);
    answer = a.Body;
    if (ServiceAnswerAccepted(TQSLService::LoTW, a))
        return true;
    // The service's own reason is preferred; the general text covers an answer without an
    // .UPLMESSAGE. comment, which includes the empty body after a transport error.
    error = LoTWUploadMessage(a.Body);
    if (error.isEmpty())
        error = QStringLiteral("Error upload data to LoTW!");
    // ServicePostFile has already shown its own box for a transport error, so this one is only for
    // an answer that refuses the file.
    if (showError && !a.Failed)
        MSG(error, caption, MB_ICONERROR);
    return false;
}

// Posts the file with the account line put in front of it in memory. Both account values are
// checked first, the login before the password, so with both empty the message names the login.
bool UploadToeQSL(const QString& fileName, bool showError, QByteArray& answer, QString& error)
{
    const QString login = ReadQSLString(QStringLiteral("eQSL"), QStringLiteral("Login"));
    const QString password = ReadQSLSecret(QStringLiteral("eQSL"), QStringLiteral("Password"));
    if (login.isEmpty() || password.isEmpty()) {
        error = login.isEmpty() ? QStringLiteral("eQSLLogin is empty!") : QStringLiteral("eQSLPassword is empty!");
        if (showError)
            MSG(error, QStringLiteral("Error eQSLUpload!"), MB_ICONERROR);
        return false;
    }
    // The account line joins the file's bytes here only: no file holds it.
    const QByteArray bytes = EQSLAccountLine(login, password) + "\r\n" + readAllOf(fileName);
    const TServiceAnswer a =
        ServicePostFile(QSLServiceBaseURL(TQSLService::eQSL) + QStringLiteral("/qslcard/ImportADIF.cfm"),
                        QStringLiteral("Filename"), QFileInfo(fileName).fileName(), bytes, showError);
    answer = a.Body;
    if (ServiceAnswerAccepted(TQSLService::eQSL, a))
        return true;
    error = QStringLiteral("Error upload data to eQSL!");
    return false;
}

bool UploadToClubLog(const QString& fileName, bool showError, QByteArray& answer, QString& error)
{
    const QString call = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("Call"));
    const QString password = ReadQSLSecret(QStringLiteral("ClubLog"), QStringLiteral("Password"));
    const QString email = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("EMail"));
    // The first empty value in the order call, password, email decides the message: with only the
    // call set, the error names the password. A missing application key is reported only when
    // these three are present.
    error = call.isEmpty()       ? QStringLiteral("ClubLogCall is empty!")
            : password.isEmpty() ? QStringLiteral("ClubLogPassword is empty!")
            : email.isEmpty()    ? QStringLiteral("ClubLogEMail is empty!")
                                 : QString();
    const QString key = ClubLogApplicationKey();
    if (error.isEmpty() && key.isEmpty())
        error = ClubLogKeyMissingText();
    if (!error.isEmpty()) {
        if (showError)
            MSG(error, QStringLiteral("Error ClubLogUpload!"), MB_ICONERROR);
        return false;
    }
    const QByteArray body = ClubLogMultipart(email, password, call, key, fileName, readAllOf(fileName), QString());
    const TServiceAnswer a = ServicePost(QSLServiceBaseURL(TQSLService::ClubLog) + QStringLiteral("/putlogs.php"),
                                         QStringLiteral("multipart/form-data; boundary=") + QLatin1String(ClubLogBoundary),
                                         body, showError);
    answer = a.Body;
    if (ServiceAnswerAccepted(TQSLService::ClubLog, a))
        return true;
    error = QStringLiteral("Error upload data to Clublog!");
    return false;
}

// The outcome tells how far the upload came: Selected once rows were found, FileName once the file
// was written, Sent once it counts as delivered, Marked for the rows flagged. Exceptions from the
// query, the export and the marking are not caught here and reach the caller.
TUploadOutcome UploadServiceQSOs(TLogDataModule& module, const TUploadRequest& request)
{
    TUploadOutcome out;
    const uint64_t service = request.Service;
    const QString table = module.LogName();
    if (table.isEmpty())
        return out;
    const QString sentField = GetServiceSentFieldName(service);
    QString command = QStringLiteral("SELECT * FROM [") + table + QStringLiteral("]");
    std::vector<TZrParam> params;
    switch (request.Selection) {
    case TUploadSelection::AllQSO:
        break;
    case TUploadSelection::SelectedQSO:
        command += QStringLiteral(" WHERE SelectField = True");
        break;
    case TUploadSelection::TimeInterval:
        // Both end days are included. The bounds are whole day numbers, since floor drops a time
        // of day: 45292.75 becomes 45292. They go in as parameters, so no date text format is
        // involved.
        command += QStringLiteral(" WHERE (DateQSO >= :FromDateQSO) AND (DateQSO <= :ToDateQSO)");
        params.push_back({QStringLiteral("FromDateQSO"), TFieldType::ftDateTime, std::floor(request.DateStart)});
        params.push_back({QStringLiteral("ToDateQSO"), TFieldType::ftDateTime, std::floor(request.DateEnd)});
        break;
    case TUploadSelection::NotSendQSO:
        if (sentField.isEmpty())  // the QRZ logbook keeps no sent flag
            return out;
        command += QStringLiteral(" WHERE ") + sentField + QStringLiteral(" = False");
        break;
    }
    command += QStringLiteral(" ORDER BY DateQSO, TimeQSO, KeyField");
    TQueryExportCursor query(module.LogConnection(), command, params);
    if (query.RecordCount() == 0)
        return out;
    out.Selected = true;

    const QString fileName =
        MakeDatedFileName(ServiceUploadFolder(service), QStringLiteral(".adi"), true) + QStringLiteral(".adi");
    // Wraps the query so that the marking later uses the keys of the rows the export walked over,
    // not those of a second query, which could find other rows.
    TKeyKeepingCursor rows(query);
    if (!ExportLogToADIF(fileName, rows, false, service, request.ConvertToUTF8)) {
        out.Error = QStringLiteral("Can not create ADIF-file!");
        if (request.ShowError)
            MSG(out.Error, serviceErrorCaption(service), MB_ICONERROR);
        return out;
    }
    out.FileName = fileName;
    if (service == ADIFDestQRZCOM)
        return out;  // only the file, never marked
    // Hamlog is tested before ManualOnly because the window ticks and locks the manual box for it.
    // Nothing is posted: writing the file counts as sent, and the code goes on to the marking. For
    // the services below, ManualOnly ends here with the file made and the QSOs unmarked.
    if (service == ADIFDestHamlog) {
        out.Sent = true;
    } else if (request.ManualOnly) {
        return out;
    } else {
        const QString name = service == ADIFDestLoTW ? QStringLiteral("LoTW ")
                             : service == ADIFDesteQSL ? QStringLiteral("eQSL ")
                                                       : QStringLiteral("ClubLog ");
        ShowWaitForm(QStringLiteral("Waiting answer from ") + name, false);
        try {
            if (service == ADIFDestLoTW)
                out.Sent = UploadToLoTW(fileName, request.ShowError, out.Answer, out.Error);
            else if (service == ADIFDesteQSL)
                out.Sent = UploadToeQSL(fileName, request.ShowError, out.Answer, out.Error);
            else if (service == ADIFDestClublog)
                out.Sent = UploadToClubLog(fileName, request.ShowError, out.Answer, out.Error);
        } catch (const std::exception&) {
            CloseWaitForm();
            out.Error = QStringLiteral("Error upload to ") + GetServiceName(service) + QStringLiteral("!");
            if (request.ShowError)
                MSG(out.Error, QStringLiteral("Error!"), MB_ICONERROR);
            return out;
        }
        CloseWaitForm();
    }
    // FinishUpload
    if (!out.Sent) {
        if (request.ShowError && out.Answer.isEmpty() && out.Error.isEmpty())
            MSG(QStringLiteral("Error upload data to ") + GetServiceName(service) + QStringLiteral("!"),
                QStringLiteral("Error!"), MB_ICONERROR);
        return out;
    }
    // Reached only with Sent set, so a refused or failed upload leaves the sent fields as they
    // were, and QSOs not yet sent are found again under NotSendQSO.
    out.Marked = MarkQSOsSent(module, rows.Keys, sentField);
    if (request.ShowError && service != ADIFDestHamlog && QSLServiceHooks().ShowAnswerPage) {
        const QString answer = AnsiToString(out.Answer);
        QString page = answer;
        QString caption;
        if (service == ADIFDestLoTW) {
            caption = QSLServiceBaseURL(TQSLService::LoTW) + QStringLiteral("/lotw/upload");
            // From the LoTW page only the part from this heading through the word "processing." is
            // shown. A page without the heading is shown whole, with "ERROR!" in front of the
            // caption.
            const int at = answer.indexOf(QStringLiteral("<h3>Logbook File Upload</h3>"), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                const int end = answer.indexOf(QStringLiteral("processing."), at);
                // 11 is the length of "processing.", so the word itself is kept: with the heading
                // at 100 and the word at 300, 211 characters from 100 on are taken. Without the
                // word the rest of the page is taken.
                page = answer.mid(at, end < 0 ? -1 : end + 11 - at);
            } else {
                caption = QStringLiteral("ERROR! ") + caption;
            }
        } else if (service == ADIFDesteQSL) {
            caption = QSLServiceBaseURL(TQSLService::eQSL) + QStringLiteral("/qslcard/ImportADIF.cfm");
        } else {
            caption = QSLServiceBaseURL(TQSLService::ClubLog) + QStringLiteral("/putlogs.php");
        }
        QSLServiceHooks().ShowAnswerPage(caption, page,
                                         QStringLiteral("Received bytes: ") + QString::number(out.Answer.size()));
    }
    return out;
}

// --- The window -----------------------------------------------------------------

TUploadToServiceForm::TUploadToServiceForm(QWidget* owner, bool showErrors, uint64_t uploadServer)
    : QDialog(owner), FUploadServer(uploadServer), FShowError(showErrors && uploadServer <= ADIFDestMultiple),
      FOpenerAsked(showErrors)
{
    // FShowError is off for a combined set of services, so their uploads run without these message
    // boxes; FOpenerAsked keeps the opener's wish as it was given, and FormDestroy asks that one.
    setObjectName(QStringLiteral("UploadToServiceForm"));
    auto* layout = new QVBoxLayout(this);
    UploadsRadioGroup = new QGroupBox(QStringLiteral("Uploads QSO:"), this);
    UploadsRadioGroup->setObjectName(QStringLiteral("UploadsRadioGroup"));
    auto* g = new QVBoxLayout(UploadsRadioGroup);
    // UploadButtonClick casts the position of the checked button to TUploadSelection, so the order
    // of these texts must follow the values of that enum.
    const char* items[] = {"All QSO", "Selected QSO", "Time interval", "Not send QSO"};
    for (int i = 0; i < 4; ++i) {
        UploadsItems[i] = new QRadioButton(QLatin1String(items[i]), UploadsRadioGroup);
        g->addWidget(UploadsItems[i]);
    }
    UploadsItems[3]->setChecked(true);
    layout->addWidget(UploadsRadioGroup);
    TimeIntervalGroupBox = new QGroupBox(QStringLiteral("Time Interval:"), this);
    TimeIntervalGroupBox->setObjectName(QStringLiteral("TimeIntervalGroupBox"));
    auto* t = new QHBoxLayout(TimeIntervalGroupBox);
    t->addWidget(new QLabel(QStringLiteral("Date start:"), TimeIntervalGroupBox));
    DateStartSearchLoTW = new QDateEdit(TimeIntervalGroupBox);
    DateStartSearchLoTW->setObjectName(QStringLiteral("DateStartSearchLoTW"));
    t->addWidget(DateStartSearchLoTW);
    t->addWidget(new QLabel(QStringLiteral("Date end:"), TimeIntervalGroupBox));
    DateEndSearchLoTW = new QDateEdit(TimeIntervalGroupBox);
    DateEndSearchLoTW->setObjectName(QStringLiteral("DateEndSearchLoTW"));
    t->addWidget(DateEndSearchLoTW);
    layout->addWidget(TimeIntervalGroupBox);
    layout->addWidget(new QLabel(QStringLiteral("History of uploads:"), this));
    AdifFileListBox = new QListWidget(this);
    AdifFileListBox->setObjectName(QStringLiteral("AdifFileListBox"));
    layout->addWidget(AdifFileListBox);
    layout->addWidget(new QLabel(QStringLiteral("Content:"), this));
    ContentMemo = new QPlainTextEdit(this);
    ContentMemo->setObjectName(QStringLiteral("ContentMemo"));
    ContentMemo->setReadOnly(true);
    layout->addWidget(ContentMemo);
    ManuallyUploadCheckBox = new QCheckBox(QStringLiteral("Manually upload to server (only create ADIF file)"), this);
    ManuallyUploadCheckBox->setObjectName(QStringLiteral("ManuallyUploadCheckBox"));
    DownloadAfterUploadCheckBox = new QCheckBox(QStringLiteral("Download QSO after upload"), this);
    DownloadAfterUploadCheckBox->setObjectName(QStringLiteral("DownloadAfterUploadCheckBox"));
    UTF8CheckBox = new QCheckBox(QStringLiteral("Convert to UTF8"), this);
    UTF8CheckBox->setObjectName(QStringLiteral("UTF8CheckBox"));
    layout->addWidget(ManuallyUploadCheckBox);
    layout->addWidget(DownloadAfterUploadCheckBox);
    layout->addWidget(UTF8CheckBox);
    auto* buttons = new QHBoxLayout;
    UploadButton = new QPushButton(QStringLiteral("Upload"), this);
    UploadButton->setObjectName(QStringLiteral("UploadButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(UploadButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(UploadButton, &QPushButton::clicked, this, [this] { UploadButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(AdifFileListBox, &QListWidget::currentRowChanged, this, [this] { AdifFileListBoxClick(); });
    // An edit still open in the data set is posted first, so that the upload's own query reads the
    // values last entered.
    if (TLogDataModule* m = LogModule())
        if (m->LogDataSet && (m->LogDataSet->State() == TDataSetState::dsEdit || m->LogDataSet->State() == TDataSetState::dsInsert))
            m->LogDataSet->Post();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);  // topmost when shown
    SaveRestoreForm(this, QSLWindowStateIni(), srfCreate);
}

// The child widgets are deleted by the base class after this body, so FormDestroy can still read
// the check box.
TUploadToServiceForm::~TUploadToServiceForm()
{
    SaveRestoreForm(this, QSLWindowStateIni(), srfDestroy);
    FormDestroy();
}

QString TUploadToServiceForm::SectionName() const
{
    return GetServiceName(FUploadServer);
}

void TUploadToServiceForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Fills the window from the settings, then applies the limits of the service. The order counts:
// the forced states for Hamlog and QRZCOM have to come after the stored ones, or these would
// overwrite them.
void TUploadToServiceForm::FormShow()
{
    DateStartSearchLoTW->setDate(QDate::currentDate());
    DateEndSearchLoTW->setDate(QDate::currentDate());
    const QString section = SectionName();
    const bool multiple = FUploadServer > ADIFDestMultiple;
    // The key is spelled the same way in FormClose; changing it in one place would lose the stored
    // setting.
    DownloadAfterUploadCheckBox->setChecked(ReadQSLBool(section, QStringLiteral("DownloadAfretUpload"), false));
    UTF8CheckBox->setChecked(ReadQSLBool(section, QStringLiteral("UTF8"), false));
    setWindowTitle((FUploadServer == ADIFDestQRZCOM ? QStringLiteral("Generate ADIF for upload to ")
                                                    : QStringLiteral("Upload to ")) +
                   section);
    // For these two only a file is made, so there is no automatic upload to choose and no download
    // to follow; the boxes are locked to show it.
    if (FUploadServer == ADIFDestHamlog || FUploadServer == ADIFDestQRZCOM) {
        ManuallyUploadCheckBox->setChecked(true);
        ManuallyUploadCheckBox->setEnabled(false);
        DownloadAfterUploadCheckBox->setChecked(false);
        DownloadAfterUploadCheckBox->setEnabled(false);
    }
    // "Not send QSO" needs a sent field, which QRZCOM doesn't have. Its button was checked in the
    // constructor, so another must be checked when it is hidden.
    if (FUploadServer == ADIFDestQRZCOM) {
        UploadsItems[3]->hide();
        UploadsItems[1]->setChecked(true);
    }
    AdifFileListBox->clear();
    // A combined set has no single upload folder to list, so the data folder stands in, and the
    // list is disabled because that entry is no file to open.
    if (multiple) {
        AdifFileListBox->addItem(QSLDataFolder());
        AdifFileListBox->setEnabled(false);
        return;
    }
    QDir dir(ServiceUploadFolder(FUploadServer));
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.adi")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& f : files)
        AdifFileListBox->addItem(f.fileName());
}

// Follows the current row of the list, which may also become none, hence the null test. A file
// that can't be read leaves the memo empty.
void TUploadToServiceForm::AdifFileListBoxClick()
{
    QListWidgetItem* item = AdifFileListBox->currentItem();
    if (!item || FUploadServer > ADIFDestMultiple)
        return;
    const QString name = QFileInfo(item->text()).fileName();  // confined to the service folder
    ContentMemo->setPlainText(AnsiToString(readAllOf(ServiceUploadFolder(FUploadServer) + name)));
}

// Makes one request from the window, runs it for each chosen service and collects the results in
// Outcomes. Without a log module Outcomes stays empty and the window still closes.
void TUploadToServiceForm::UploadButtonClick()
{
    TLogDataModule* module = LogModule();
    Outcomes.clear();
    if (module) {
        TUploadRequest r;
        for (int i = 0; i < 4; ++i)
            if (UploadsItems[i]->isChecked())
                r.Selection = TUploadSelection(i);
        // Dates are passed as days counted from 30 December 1899 as day 0; 1 January 2024 is
        // 45292.
        r.DateStart = double(QDate(1899, 12, 30).daysTo(DateStartSearchLoTW->date()));
        r.DateEnd = double(QDate(1899, 12, 30).daysTo(DateEndSearchLoTW->date()));
        r.ManualOnly = ManuallyUploadCheckBox->isChecked();
        r.ConvertToUTF8 = UTF8CheckBox->isChecked();
        r.ShowError = FShowError;
        // FUploadServer is tested bit by bit, so a combined value runs its services in this order.
        // Only Service changes between the runs; the other choices apply to all of them.
        for (const uint64_t s : {ADIFDestLoTW, ADIFDesteQSL, ADIFDestClublog, ADIFDestHamlog, ADIFDestQRZCOM}) {
            if (!(FUploadServer & s))
                continue;
            r.Service = s;
            // Caught per service, so that a failure at one doesn't keep the next from running. A
            // service that throws adds no entry to Outcomes.
            try {
                Outcomes.push_back(UploadServiceQSOs(*module, r));
            } catch (const std::exception& e) {
                MSG(QStringLiteral("Error upload to ") + GetServiceName(s) + QStringLiteral("!\r\n") +
                        QString::fromUtf8(e.what()),
                    QStringLiteral("Error!"), MB_ICONERROR);
            }
        }
        if (QSLServiceHooks().ReopenLog && !(ProgramState() == psClosing))
            QSLServiceHooks().ReopenLog();
    }
    FormShow();
    accept();
}

void TUploadToServiceForm::FormClose()
{
    WriteQSLBool(SectionName(), QStringLiteral("DownloadAfretUpload"), DownloadAfterUploadCheckBox->isChecked());
    WriteQSLBool(SectionName(), QStringLiteral("UTF8"), UTF8CheckBox->isChecked());
}

// Starts the matching download by clicking a main menu item. This needs the opener's error flag,
// the ticked box and the installed hook. Hamlog and QRZCOM have no item, so the name stays empty
// and nothing is clicked.
void TUploadToServiceForm::FormDestroy()
{
    if (!FOpenerAsked || !DownloadAfterUploadCheckBox->isChecked() || !QSLServiceHooks().ClickMainMenu)
        return;
    const QString menu = FUploadServer > ADIFDestMultiple   ? QStringLiteral("DownloadFromServersMenu")
                         : FUploadServer == ADIFDestLoTW    ? QStringLiteral("DownLoadLoTWMenu")
                         : FUploadServer == ADIFDesteQSL    ? QStringLiteral("DownloadeQSLMenu")
                         : FUploadServer == ADIFDestClublog ? QStringLiteral("DownLoadClublogMenu")
                                                            : QString();
    if (!menu.isEmpty())
        QSLServiceHooks().ClickMainMenu(menu);
}

// QDialog routes accept() and reject() through done(), so this is the one place for closing work.
// FClosed keeps the settings from being written twice when done() is called again.
void TUploadToServiceForm::done(int r)
{
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    QDialog::done(r);
}
