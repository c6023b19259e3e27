#pragma once
// The log field table (the 100 columns every log table has, their ADIF
// names and flags), the select text built from it, the user's ADIF map
// (INI/ADIF.ini) and the upgrade of log tables written by older versions.
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/LogFieldIds.h"
#include "Utils/db/Utils_Access.h"
#include <QByteArray>
#include <QString>
#include <QVariant>

class QDateTime;
class TLogDataModule;

// One column of the log table.
struct TFieldTag {
    QString FieldName;
    TFieldType DataType = TFieldType::ftUnknown;  // ftAutoInc, ftWideString, ftInteger, ftBoolean, ftFloat, ftDate, ftTime, ftMemo
    int Size = 0;                                 // characters of a text column, else 0
    QVariant Param;                               // the insert command's value for this column
    // This column's field of the log data module's LogDataSet; set by
    // CreateLogFields on that data set, valid until its next call.
    TZrFieldRef DataBaseField;
    QByteArray FromADIFName;
    QByteArray ToADIFName;
    QByteArray ADIFValue;  // scratch value while an ADIF record is parsed
    bool ExportToADIFFile = false;
    bool SendToServers = false;
    bool ADIFVisible = false;
};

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

class TZrIniFile;
// One entry's ADIF map values as an ADIF map file holds them in the section
// of the entry's field name; a missing key gives the entry's value. The
// names are upper case. LoadADIFFieldMap and the settings dialog's ADIF
// page share these.
struct TADIFMapValues {
    QByteArray FromADIFName;
    QByteArray ToADIFName;
    bool ExportToADIFFile = false;
    bool SendToServers = false;
};
TADIFMapValues ReadADIFMapEntry(const TZrIniFile& ini, const TFieldTag& entry);
void WriteADIFMapEntry(TZrIniFile& ini, const QString& fieldName, const TADIFMapValues& values);

int LogFieldCount();
QString GetLogFieldName(int index);
int IndexOfLogField(const QString& name);  // exact, case counts; -1 when none
TFieldType GetLogFieldType(const QString& name);
int GetLogFieldSize(const QString& name);

// The rules of a value another program hands in (a received QSO, a call
// put into the QSO entry window). A call holding a control character or a
// blank is no call: either would split a line, or the fields of a line, of
// the log files it is exported to. Empty when the call may be taken, else
// why not ("the call holds a blank").
QString ReceivedCallFault(const QString& call);
// A received text of log field `field` as it may be stored: each run of
// control characters one blank; the multi-line Address keeps its line ends.
QString ReceivedFieldText(int field, const QString& text);
// Makes the fields of a data set on a log table anew (it is closed): the
// log field table's columns come from its select text; this attaches the
// module's handlers (TLogDataModule::DataSetHandlers) by entry and adds
// the calculated text fields "QSL_R", "QSL_S", "MemberOf" and "Clubs" (20
// characters) with the module's calculate handler. For the module's own
// LogDataSet every entry's DataBaseField becomes its field there; other
// data sets (the previous-QSO list, the delete dialog) are not recorded.
// The handlers are reached through the module, which outlives the data set.
void CreateLogFields(TZrDataSet& dataSet, TLogDataModule& module);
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
// The file begins as every database file of the program does (an empty
// file does not).
bool HasSQLiteHeader(const QString& filePath);
// The name of the ".old" copy made at `now` (local time).
QString UpgradeBackupFileName(const QString& filePath, const QDateTime& now);
