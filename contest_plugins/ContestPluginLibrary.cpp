/*
 * Opens a contest-rules plug-in as a shared library, resolves its exports into function pointers,
 * and converts texts and country records between Qt types and the plug-in interface. Load drops
 * the previous library, opens the new one, hands it the host table and fills the pointers, which
 * stay usable until Unload. Of the text helpers, NewKavroStr allocates, TakeKavroStr frees what it
 * converts, and KavroStrToQString only reads.
 */
#include "ContestPluginLibrary.h"
#include "Utils/station/FndCall.h"
#include "Utils/core/Utils_Path.h"
#include <QLibrary>
#include <QRegularExpression>
#include <QStringList>

TContestPluginLibrary::TContestPluginLibrary() = default;
// Destroying a QLibrary does not unload it, so Unload must run here. The header only
// forward-declares QLibrary, and the unique_ptr needs the full type to delete it.
TContestPluginLibrary::~TContestPluginLibrary() { Unload(); }

bool TContestPluginLibrary::IsValidModuleName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    // The pattern already refuses slashes and a leading dot; the second test refuses adjacent
    // dots, so "a.b" passes and "a..b" does not.
    return re.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QString TContestPluginLibrary::PluginPath(const QString& programFolder, const QString& name)
{
    return JoinPath(JoinPath(programFolder, QStringLiteral("Contests")), name + QLatin1String(KAVRO_PLUGIN_SUFFIX));
}

bool TContestPluginLibrary::Load(const QString& programFolder, const QString& name, const TKavroFunctions* table)
{
    // The old plug-in goes first, so a failed load leaves none bound.
    Unload();
    const QString module = name.trimmed().isEmpty() ? QStringLiteral("Greyvane") : name.trimmed();
    // Set before the checks, so FileName gives the requested file even after a failure.
    FFileName = PluginPath(programFolder, module);
    if (!IsValidModuleName(module)) {
        FErrorText = QStringLiteral("Contest DLL ") + module + QStringLiteral(" not found!");
        return false;
    }
    FLibrary = std::make_unique<QLibrary>(FFileName);
    if (!FLibrary->load()) {
        FErrorText = QStringLiteral("Contest DLL ") + FFileName + QStringLiteral(" not found!");
        FLibrary.reset();
        return false;
    }
    // resolve returns null for a missing export, so callers must test a pointer before using it.
    auto bind = [this](const char* symbol) { return FLibrary->resolve(symbol); };
    InitKavroFunctions = reinterpret_cast<TInitKavroFunctions>(bind("InitKavroFunctions"));
    if (InitKavroFunctions && table)
        InitKavroFunctions(table);
    SetContestData = reinterpret_cast<TSetContestData>(bind("SetContestData"));
    ContestName = reinterpret_cast<TContestName>(bind("ContestName"));
    GetSendNr = reinterpret_cast<TGetSendNr>(bind("GetSendNr"));
    GetFrom_Call = reinterpret_cast<TGetFrom_Call>(bind("GetFrom_Call"));
    GetFrom_Call_Nr = reinterpret_cast<TGetFrom_Call_Nr>(bind("GetFrom_Call_Nr"));
    GetMultsCount = reinterpret_cast<TGetMultsCount>(bind("GetMultsCount"));
    GetMultsName = reinterpret_cast<TGetMultsName>(bind("GetMultsName"));
    GetMultsList = reinterpret_cast<TGetMultsList>(bind("GetMultsList"));
    GetBandsName = reinterpret_cast<TGetBandsName>(bind("GetBandsName"));
    GetModesName = reinterpret_cast<TGetModesName>(bind("GetModesName"));
    GetLabelsCaption = reinterpret_cast<TGetLabelsCaption>(bind("GetLabelsCaption"));
    CheckNr = reinterpret_cast<TCheckNr>(bind("CheckNr"));
    FErrorText.clear();
    return true;
}

void TContestPluginLibrary::Unload()
{
    // Cleared before the library goes, since these point into its code and would dangle
    // afterwards.
    InitKavroFunctions = nullptr;
    SetContestData = nullptr;
    ContestName = nullptr;
    GetSendNr = nullptr;
    GetFrom_Call = nullptr;
    GetFrom_Call_Nr = nullptr;
    GetMultsCount = nullptr;
    GetMultsName = nullptr;
    GetMultsList = nullptr;
    GetBandsName = nullptr;
    GetModesName = nullptr;
    GetLabelsCaption = nullptr;
    CheckNr = nullptr;
    if (FLibrary) {
        FLibrary->unload();
        FLibrary.reset();
    }
}

bool TContestPluginLibrary::IsLoaded() const { return FLibrary && FLibrary->isLoaded(); }

KavroBStr NewKavroStr(const QString& text)
{
    return KavroAllocString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

QString KavroStrToQString(const char16_t* text)
{
    if (!text)
        return {};
    // The length is read from the prefix in front of the characters, so a plain NUL-terminated
    // pointer must not be passed in.
    return QString::fromUtf16(text, static_cast<qsizetype>(KavroStringLength(text)));
}

QString TakeKavroStr(KavroBStr& text)
{
    // Copied before the free; the null stored afterwards lets the variable serve as an out text
    // again without a double free.
    QString s = KavroStrToQString(text);
    KavroFreeString(text);
    text = nullptr;
    return s;
}

QStringList SplitKavroList(const QString& text)
{
    QString t = text;
    // CR LF must be replaced first: turning each CR into LF on its own would split "20M\r\n40M"
    // into three items, the middle one empty.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    // Splitting an empty text would give one empty item instead of none.
    if (t.isEmpty())
        return {};
    return t.split(QLatin1Char('\n'));
}

void CopyCountryDataToPlugin(const TCountryData& data, TCountryData_* record)
{
    // This frees whatever the record holds, so its texts must be null or valid on entry.
    KavroFreeCountryData(record);
    record->MainPref = NewKavroStr(data.MainPref);
    record->Prefix = NewKavroStr(data.Prefix);
    record->HomeCall = NewKavroStr(data.HomeCall);
    record->Country = NewKavroStr(data.Country);
    record->Continent = NewKavroStr(data.Continent);
    record->WAZ = data.WAZ;
    record->ITU = data.ITU;
    record->Lon = data.Lon;
    record->Lat = data.Lat;
    record->UTC = data.UTC;
    record->FlagNumer = data.FlagNumer;
    record->ADIFCode = data.ADIFCode;
    record->IsDistrictPref = data.IsDistrictPref ? 1 : 0;
    record->State = NewKavroStr(data.State);
    record->BeginDate = data.BeginDate;
    record->EndDate = data.EndDate;
}
