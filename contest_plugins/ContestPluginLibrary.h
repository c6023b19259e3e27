#pragma once
// The host's binding record of the one loaded contest-rules plug-in: the
// library and one pointer per export (null when the export is missing).
#include "PluginAPI.h"
#include <QString>
#include <memory>

class QLibrary;

class TContestPluginLibrary {
public:
    TContestPluginLibrary();
    ~TContestPluginLibrary();

    // Loads <programFolder>/Contests/<name>.so, calls InitKavroFunctions
    // with `table` when exported, then binds the other twelve exports by
    // name. The name comes from a contest's settings and must be a bare
    // module name (letters, digits, "_", "-", "."; no path, no ".."); an
    // empty name means "Greyvane". False with ErrorText set on failure.
    bool Load(const QString& programFolder, const QString& name, const TKavroFunctions* table);
    void Unload();
    bool IsLoaded() const;
    QString ErrorText() const { return FErrorText; }
    QString FileName() const { return FFileName; }

    static bool IsValidModuleName(const QString& name);
    static QString PluginPath(const QString& programFolder, const QString& name);

    TInitKavroFunctions InitKavroFunctions = nullptr;
    TSetContestData SetContestData = nullptr;
    TContestName ContestName = nullptr;
    TGetSendNr GetSendNr = nullptr;
    TGetFrom_Call GetFrom_Call = nullptr;
    TGetFrom_Call_Nr GetFrom_Call_Nr = nullptr;
    TGetMultsCount GetMultsCount = nullptr;
    TGetMultsName GetMultsName = nullptr;
    TGetMultsList GetMultsList = nullptr;
    TGetBandsName GetBandsName = nullptr;
    TGetModesName GetModesName = nullptr;
    TGetLabelsCaption GetLabelsCaption = nullptr;
    TCheckNr CheckNr = nullptr;

private:
    std::unique_ptr<QLibrary> FLibrary;
    QString FErrorText;
    QString FFileName;
};

struct TCountryData;
// Host entry 3: copies a look-up result into the plug-in's record (all but
// Area), freeing the texts the record held.
void CopyCountryDataToPlugin(const TCountryData& data, TCountryData_* record);

// Conversions between host texts and boundary texts.
KavroBStr NewKavroStr(const QString& text);
QString KavroStrToQString(const char16_t* text);
// Takes over an out text: converts it and frees it.
QString TakeKavroStr(KavroBStr& text);
// Splits a list text at LF, CR or CR LF; a trailing break adds no item.
QStringList SplitKavroList(const QString& text);
