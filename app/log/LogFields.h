#pragma once
// The log field table (the 100 columns every log table has, their ADIF
// names and flags), the select text built from it, the user's ADIF map
// (INI/ADIF.ini) and the upgrade of log tables written by older versions.
#include "Utils/db/Utils_Access.h"
#include <QByteArray>
#include <QString>
#include <QVariant>

class QDateTime;

// One column of the log table.
struct TFieldTag {
    QString FieldName;
    TFieldType DataType = TFieldType::ftUnknown;  // ftAutoInc, ftWideString, ftInteger, ftBoolean, ftFloat, ftDate, ftTime, ftMemo
    int Size = 0;                                 // characters of a text column, else 0
    QVariant Param;                               // the insert command's value for this column
    QByteArray FromADIFName;
    QByteArray ToADIFName;
    QByteArray ADIFValue;  // scratch value while an ADIF record is parsed
    bool ExportToADIFFile = false;
    bool SendToServers = false;
    bool ADIFVisible = false;
};

constexpr int LogFieldCountConst = 100;

// The table; empty until InitLogFieldTable ran.
TFieldTag* LogFieldTable();
// "SELECT KeyField,Call,...,User20 FROM %LOGNAME%".
const QString& LogSelectText();

// Fills the 100 entries with their defaults, applies INI/ADIF.ini of the
// data folder (StationHooks().DataFolder, else GetDataFolderPath()) and
// builds LogSelectText.
void InitLogFieldTable();
// Applies INI/ADIF.ini to entries 1 to 99 that take part in the map; a
// missing key keeps the entry's value.
void LoadADIFFieldMap();

int LogFieldCount();
QString GetLogFieldName(int index);
int IndexOfLogField(const QString& name);  // exact, case counts; -1 when none
TFieldType GetLogFieldType(const QString& name);
int GetLogFieldSize(const QString& name);
// Entries 1 to 99: text "" , yes/no false, every other kind null.
void ClearLogFieldParameters();
// A field tag of the QSO entry window's stored layout as a table number; 0
// for a tag that is not one.
int OldFieldTagToLogFieldIndex(int tag);

// The Jet column type of an entry (" VARCHAR (50)", " INTEGER", ...);
// empty for a kind that has none (the key).
QString LogFieldJetType(const TFieldTag& field);

// Brings every log table of the database file to the current layout; the
// database is opened only when this returns true. Before the first change
// the file is copied to its ".old" copy (CopyDatabaseFile); when that copy
// fails nothing is changed and the result is false. All changes of the
// file are one transaction: a failing statement is reported ("Error change
// type/size for field ..." / "Error create field ...", shown by MSG) and
// nothing of the file changes. A file that cannot be opened or read gives
// false without a message.
bool UpgradeLogTable(const QString& filePath);
// The name of the ".old" copy made at `now` (local time).
QString UpgradeBackupFileName(const QString& filePath, const QDateTime& now);
