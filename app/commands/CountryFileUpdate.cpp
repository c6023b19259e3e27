/*
 * Looks up the newest country zip on a web page, downloads it and swaps its cty.dat into the data
 * folder. RunCTYUpdate does the work without any window: fetch the page, find the link, judge the
 * date in the file name, fetch the zip, store it under Temp/, then pass it to InstallCTYZip.
 * CTYUpdateMenuClick wraps that run in the wait window and turns the result into message boxes.
 * Each step hands on an error text, where empty means success, and the first error ends the run.
 * The installed cty.dat is touched only after the new one has been unpacked and has passed its
 * checks.
 */
#include "CountryFileUpdate.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "controls/WaitForm.h"
#include "controls/ZagrForm.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>
#include <zip.h>

namespace {

const QString kDefaultSite = QStringLiteral("https://www.country-files.com/");
// Starts with the quote that closes the href, so the text in front of a match is the bare address.
const QString kEndMarker = QStringLiteral("\">[download]</a>");
// Given to fetch as the limit of every download, the page as well as the zip.
constexpr int64_t kMaxZipBytes = 32 * 1024 * 1024;
// Limits the unpacked size an entry declares, which is checked before memory is reserved: a small
// zip can announce a huge entry.
constexpr zip_uint64_t kMaxEntryBytes = 64 * 1024 * 1024;
const QString kReloadText =
    QString::fromUtf8("For changes to take effect need reload log!\r\nДля вступления изменений в силу необходимо "
                      "перезагрузить лог!");

// One entry of an open zip, whole (the CRC is checked by the last read).
bool ReadZipEntry(zip_t* zip, zip_uint64_t index, QByteArray& bytes)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntryBytes)
        return false;
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file)
        return false;
    bytes.resize(qsizetype(st.size));
    zip_int64_t done = 0;
    // zip_fread may deliver less than asked, so the loop goes on until the declared size is
    // reached or a read gives nothing or an error.
    while (done < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(file, bytes.data() + done, st.size - done);
        if (n <= 0)
            break;
        done += n;
    }
    // A read past the end tells a CRC fault of the last bytes.
    char extra;
    const bool whole = done == zip_int64_t(st.size) && zip_fread(file, &extra, 1) == 0;
    zip_fclose(file);
    return whole;
}

// QSaveFile writes to a temporary file and puts it in place only on commit. A failed open or a
// short write stops the chain before that, and an existing file at `path` keeps its content.
bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

}  // namespace

QString CTYUpdateSiteURL(const QString& configured)
{
    QString site = configured.trimmed();
    if (site.isEmpty())
        site = kDefaultSite;
    // FindCTYDownloadLink appends "bigcty/download/" directly to this text, so without the closing
    // slash its start marker would match nothing.
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

QString FindCTYDownloadLink(const QByteArray& page, const QString& siteURL, QString& link, QString& fileName,
                            bool* silentMiss)
{
    // Both outputs are emptied first and filled only after the last check, so a caller sees no
    // half-checked link after an error.
    link.clear();
    fileName.clear();
    if (silentMiss)
        *silentMiss = false;
    const QString text = QString::fromUtf8(page);
    const QString startMarker = QStringLiteral("<a href=\"") + siteURL + QStringLiteral("bigcty/download/");
    const qsizetype start = text.indexOf(startMarker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return QStringLiteral("Not found: ") + startMarker;
    // The 9 is the length of `<a href="`. It makes the link start at the address itself, while the
    // search for the end marker begins right behind the whole start marker.
    const qsizetype linkStart = start + 9;  // after <a href="
    const qsizetype end = text.indexOf(kEndMarker, linkStart + startMarker.size() - 9, Qt::CaseInsensitive);
    if (end < 0) {
        // Only this miss can be silent. A missing start marker or a bad name is reported by the
        // automatic check too.
        if (silentMiss)
            *silentMiss = true;
        return QStringLiteral("Not found: ") + kEndMarker;
    }
    const QString address = text.mid(linkStart, end - linkStart);
    const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    // The name becomes a file of Temp/: no way out of that folder.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")) ||
        address.contains(QLatin1Char('"')) || address.contains(QLatin1Char('<')))
        return QStringLiteral("Can not get cty.zip file name!");
    link = address;
    fileName = name;
    return {};
}

QDate CTYFileNameDate(const QString& fileName)
{
    // Skips seven characters: "bigcty-20240115.zip" gives "20240115". A shorter name yields fewer
    // than eight characters and so an invalid date, as do digits that form no calendar day, such
    // as month 13.
    const QString digits = fileName.mid(7, 8);
    if (digits.size() != 8)
        return {};
    for (QChar c : digits)
        if (!c.isDigit())
            return {};
    return QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
}

bool IsPlausibleCtyDat(const QByteArray& bytes)
{
    // A record: "Name: CQ: ITU: Cont: Lat: Lon: TZ: Prefix:" then prefixes up to ";".
    const QList<QByteArray> lines = bytes.split('\n');
    // Looks for the first line shaped like a record header and lets that one decide; lines of
    // other shapes before it are passed over.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(' '))
            continue;
        const QList<QByteArray> fields = line.split(':');
        // Eight fields that each end in ":" split into nine parts, the last one empty.
        if (fields.size() != 9 || !fields[8].trimmed().isEmpty())
            continue;
        bool cq = false, itu = false;
        fields[1].trimmed().toInt(&cq);
        fields[2].trimmed().toInt(&itu);
        if (!cq || !itu)
            continue;
        // The prefix list has to end within the 199 lines after the header. If no ";" turns up
        // there, the text is refused without trying a later header.
        for (qsizetype j = i + 1; j < lines.size() && j < i + 200; ++j)
            if (lines[j].contains(';'))
                return true;
        return false;
    }
    return false;
}

// Reads both files into memory, checks cty.dat, and then swaps by renaming: new content to
// "cty.dat.new", the installed file to "cty.dat.old", the new one to "cty.dat". Until the new file
// is accepted, the ".old" copy is the way back.
QString InstallCTYZip(const QString& zipPath, const QString& countryFolder, bool loadAfterInstall)
{
    int zipError = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so a cut-off or inconsistent
    // archive is already refused here.
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString text = QStringLiteral("Not a zip archive: ") + QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    QByteArray cty, history;
    bool haveCty = false, haveHistory = false, broken = false;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && !broken; ++i) {
        const char* rawName = zip_get_name(zip, zip_uint64_t(i), 0);
        if (!rawName)
            continue;
        // Sub-folders of the archive do not count: the base name decides.
        const QString name = QString::fromUtf8(rawName).section(QLatin1Char('/'), -1);
        // The first entry with a matching name wins and later ones of the same name are ignored.
        // If that first entry can't be read whole, the loop stops and nothing is installed.
        if (!haveCty && name.compare(QLatin1String("cty.dat"), Qt::CaseInsensitive) == 0) {
            haveCty = ReadZipEntry(zip, zip_uint64_t(i), cty);
            broken = !haveCty;
        } else if (!haveHistory && name.compare(QLatin1String("HISTORY.TXT"), Qt::CaseInsensitive) == 0) {
            haveHistory = ReadZipEntry(zip, zip_uint64_t(i), history);
            broken = !haveHistory;
        }
    }
    // Closes the archive without writing to it. The entries are already copied into `cty` and
    // `history`, so nothing below needs it open.
    zip_discard(zip);
    if (broken)
        return QStringLiteral("The archive is damaged: ") + QFileInfo(zipPath).fileName();
    if (!haveCty)
        return QStringLiteral("No cty.dat in ") + QFileInfo(zipPath).fileName();
    if (!IsPlausibleCtyDat(cty))
        return QStringLiteral("The archive's cty.dat is not a country file");

    if (ForceFolder(countryFolder) == 2)
        return QStringLiteral("Can not create folder ") + countryFolder;
    const QString target = countryFolder + QStringLiteral("cty.dat");
    const QString fresh = target + QStringLiteral(".new");
    const QString old = target + QStringLiteral(".old");
    if (!WriteWhole(fresh, cty)) {
        QFile::remove(fresh);
        return QStringLiteral("Can not write ") + fresh;
    }
    // QFile::rename does not overwrite, so a ".old" left by an earlier run would block moving the
    // installed file aside.
    QFile::remove(old);
    const bool hadOld = QFile::exists(target);
    if (hadOld && !QFile::rename(target, old)) {
        QFile::remove(fresh);
        return QStringLiteral("Can not replace ") + target;
    }
    // Undoes the swap. The target is removed first because the rename back fails while it exists;
    // with no earlier cty.dat the folder simply ends up without one.
    auto restore = [&] {
        QFile::remove(target);
        if (hadOld)
            QFile::rename(old, target);
    };
    if (!QFile::rename(fresh, target)) {
        QFile::remove(fresh);
        restore();
        return QStringLiteral("Can not replace ") + target;
    }
    if (loadAfterInstall) {
        bool loaded = false;
        try {
            // The loader reads from the folder, so the new file must already carry its final name
            // here.
            loaded = LoadCountryFiles(countryFolder);
        } catch (const std::exception&) {
            loaded = false;
        }
        if (!loaded) {
            // The file goes back first and the tables are read again after it, because the failed
            // load may have left them changed. The outcome of this second load is not reported;
            // the caller gets the error below either way.
            restore();
            try {
                LoadCountryFiles(countryFolder);
            } catch (const std::exception&) {
            }
            return QStringLiteral("The new cty.dat can not be loaded");
        }
    }
    QFile::remove(old);
    if (haveHistory && !WriteWhole(countryFolder + QStringLiteral("HISTORY.TXT"), history))
        return QStringLiteral("Can not write ") + countryFolder + QStringLiteral("HISTORY.TXT");
    return {};
}

// `Manual` changes three things: a tiny page and a missing end marker become errors instead of a
// silent end, and the comparison with the installed file's age is skipped, so the menu can install
// the same zip again.
TCTYUpdateResult RunCTYUpdate(const TCTYUpdateParams& params)
{
    TCTYUpdateResult result;
    auto fail = [&](const QString& text) {
        result.Status = TCTYUpdateResult::Failed;
        result.Error = text;
        return result;
    };
    auto silent = [&] {
        result.Status = TCTYUpdateResult::SilentEnd;
        return result;
    };
    // Blocks until the transfer has ended, since Wait follows Start directly. `body` is set only
    // on success.
    auto fetch = [&](const QString& url, QByteArray& body, QString& error) {
        THTTPSendThread http;
        http.SetURL(url);
        http.CACertificatesPem = params.CACertificatesPem;
        http.ReadTimeout = 30000;
        http.MaxDownload = kMaxZipBytes;
        http.Start();
        http.Wait();
        if (http.Failed()) {
            error = http.ErrorText().isEmpty() ? QStringLiteral("Download failed: ") + MaskedURL(url)
                                               : http.ErrorText();
            return false;
        }
        body = http.GetString();
        return true;
    };

    QByteArray page;
    QString error;
    if (!fetch(params.SiteURL, page, error))
        return fail(error);
    // A page of 1000 bytes or less is taken as no real page; 1001 bytes go on to the link search.
    if (page.size() <= 1000)
        return params.Manual ? fail(QStringLiteral("Received data too small")) : silent();
    QString link, fileName;
    bool silentMiss = false;
    error = FindCTYDownloadLink(page, params.SiteURL, link, fileName, &silentMiss);
    if (!error.isEmpty())
        return silentMiss && !params.Manual ? silent() : fail(error);

    const QDate today = params.Today.isValid() ? params.Today : QDateTime::currentDateTimeUtc().date();
    const QDate fileDate = CTYFileNameDate(fileName);
    // One day ahead is allowed: on 10 March a name dated 11 March passes and 12 March is refused.
    if (!fileDate.isValid() || fileDate < QDate(1990, 1, 1) || fileDate > today.addDays(1))
        return fail(QStringLiteral("Implausible date of ") + fileName);
    const QString countryFolder = params.DataFolder + QStringLiteral("CountryData/");
    if (!params.Manual) {
        const QFileInfo installed(countryFolder + QStringLiteral("cty.dat"));
        // The file's modification day plus one is the limit. With cty.dat last modified on 10
        // March, a zip dated 11 March is nothing new and one dated 12 March is downloaded.
        if (installed.exists() && fileDate <= installed.lastModified().toUTC().date().addDays(1)) {
            result.Status = TCTYUpdateResult::NothingNew;
            return result;
        }
    }

    QByteArray zipBytes;
    if (!fetch(link, zipBytes, error))
        return fail(error);
    const QString tempFolder = params.DataFolder + QStringLiteral("Temp/");
    if (ForceFolder(tempFolder) == 2)
        return fail(QStringLiteral("Can not create folder ") + tempFolder);
    // `fileName` has passed FindCTYDownloadLink, which refuses backslashes and "..", so the path
    // stays inside Temp/. The zip is left there after the install.
    const QString zipPath = tempFolder + fileName;
    if (!WriteWhole(zipPath, zipBytes))
        return fail(QStringLiteral("Can not write ") + zipPath);
    error = InstallCTYZip(zipPath, countryFolder, params.LoadAfterInstall);
    if (!error.isEmpty())
        return fail(error);
    result.Status = TCTYUpdateResult::Updated;
    return result;
}

void CTYUpdateMenuClick(TMainForm& form, bool manual)
{
    if (manual) {
        ShowWaitForm(QStringLiteral("Download cty.dat"), false);
    } else {
        AddLoadingInfo(QStringLiteral("Check for new cty.dat"));
        ShowWaitForm(QStringLiteral("Check for new cty.dat"), false);
    }
    TCTYUpdateParams params;
    params.SiteURL = CTYUpdateSiteURL(
        form.MainIni ? form.MainIni->ReadString(QStringLiteral("MainSetup"), QStringLiteral("CTYUpdateURL"), QString())
                     : QString());
    params.DataFolder = form.DataFolder();
    params.Manual = manual;
    // At start-up the files load right after this step.
    params.LoadAfterInstall = manual;
    LockWaitForm();
    TCTYUpdateResult result;
    // An exception becomes an ordinary failure, so the wait window is still unlocked and closed
    // before a box appears.
    try {
        result = RunCTYUpdate(params);
    } catch (const std::exception& e) {
        result.Status = TCTYUpdateResult::Failed;
        result.Error = QString::fromUtf8(e.what());
    }
    UnlockWaitForm();
    CloseWaitForm();
    if (result.Status == TCTYUpdateResult::Failed) {
        MSG(QStringLiteral("Error update CTY.dat:\r\n") + result.Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // The automatic check shows a box only for failures; even a successful update ends here
    // without a message.
    if (result.Status != TCTYUpdateResult::Updated || !manual)
        return;
    form.SetCountryFileCaption();
    MSG(QStringLiteral("cty.dat file successful update"), QStringLiteral("Done!"), MB_OK | MB_ICONINFORMATION);
    if (MSG(kReloadText, QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) == IDYES && MainCommands())
        MainCommands()->RequestRestart();
}

void InstallCountryFileUpdate()
{
    // Both callbacks ask for MainCommands() when they run, not when they are registered, and do
    // nothing if it is null.
    RegisterMainMenuCommand(QStringLiteral("CTYUpdateMenu"), [](QAction*) {
        if (MainCommands())
            CTYUpdateMenuClick(MainCommands()->Form(), true);
    });
    MainFormHooks().UpdateCountryFile = [] {
        // Runs inside the main window's making (its commands exist by then).
        if (MainCommands())
            CTYUpdateMenuClick(MainCommands()->Form(), false);
    };
}
