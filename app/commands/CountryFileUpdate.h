#pragma once
// Topics: the country-file update: the site's home page searched for the
// newest bigcty zip, the zip downloaded into Temp/, checked (a whole zip
// holding a cty.dat that reads, a plausible date in its name) and only
// then put over CountryData/cty.dat and HISTORY.TXT; the old cty.dat is
// kept until the new one has loaded.
#include <QByteArray>
#include <QDate>
#include <QString>

class TMainForm;

// MainSetup/CTYUpdateURL: the site's home page, ending in "/".
QString CTYUpdateSiteURL(const QString& configured);

// The download link of the site's page: the address between the start
// marker (`<a href="` + site + "bigcty/download/") and `">[download]</a>`,
// and its file name (after the last "/"). Returns an error text (empty on
// success); `silentMiss` is set when the end marker is missing (the
// automatic check then ends without a box). A file name holding "\" or
// ".." or nothing is refused.
QString FindCTYDownloadLink(const QByteArray& page, const QString& siteURL, QString& link, QString& fileName,
                            bool* silentMiss = nullptr);

// The date a file name carries from its eighth character on ("YYYYMMDD"),
// invalid when there is none.
QDate CTYFileNameDate(const QString& fileName);

// A text that looks like a country file: at least one record header of
// eight ":"-ended fields and a ";"-ended prefix list.
bool IsPlausibleCtyDat(const QByteArray& bytes);

struct TCTYUpdateParams {
    QString SiteURL;            // ends in "/"
    QString DataFolder;         // ends in "/": Temp/ and CountryData/ below it
    bool Manual = true;         // from the menu; false: the automatic check
    QByteArray CACertificatesPem;  // extra trusted certificates (tests)
    QDate Today;                // invalid: today (UTC)
    bool LoadAfterInstall = true;  // read the new files into the country tables
};

struct TCTYUpdateResult {
    enum TStatus { Updated, NothingNew, SilentEnd, Failed } Status = Failed;
    QString Error;  // for Failed: the text after "Error update CTY.dat:\r\n"
};

// The whole update without boxes or the wait window.
TCTYUpdateResult RunCTYUpdate(const TCTYUpdateParams& params);

// The zip's cty.dat (and HISTORY.TXT when present) over the folder's files.
// Empty on success, else the error; the installed files stay as they were.
QString InstallCTYZip(const QString& zipPath, const QString& countryFolder, bool loadAfterInstall);

// CTYUpdateMenuClick: with `manual` the menu command, else the automatic
// check at start-up (the boxes and the wait window of each).
void CTYUpdateMenuClick(TMainForm& form, bool manual);

// Registers "Manually update CTY.DAT" and fills the start-up's
// UpdateCountryFile step.
void InstallCountryFileUpdate();
