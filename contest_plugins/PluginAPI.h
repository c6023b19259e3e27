#pragma once
// The binary interface between the contest window (the host) and a
// contest-rules plug-in. Shared by both sides; plain C types only, so a
// plug-in needs nothing of the host to be built against it.
//
// Texts that cross the boundary are length-prefixed UTF-16 strings
// (KavroBStr): a pointer to the characters, preceded by a 32-bit byte
// length and followed by a NUL; a null pointer is the empty text. Both sides
// allocate and free them only through KavroAllocString / KavroFreeString,
// which use the C allocator that host and plug-ins share in one process.
//
// Ownership: an input text is owned by the caller and only read. An out
// text is the address of the caller's variable, holding null or a valid
// string; the callee frees the value it finds there before storing a new
// one, and the caller owns and frees what it gets back. Lists are one text
// with the items separated by a line feed; a trailing line feed adds no item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

typedef char16_t* KavroBStr;

inline KavroBStr KavroAllocString(const char16_t* text, uint32_t length)
{
    if (length == 0)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * uint32_t(sizeof(char16_t));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    std::memcpy(chars, text, size_t(length) * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

inline void KavroFreeString(KavroBStr text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

inline uint32_t KavroStringLength(const char16_t* text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / uint32_t(sizeof(char16_t));
}

// Frees what the out variable holds and stores a new copy of `text`.
inline void KavroSetOutString(KavroBStr* out, const char16_t* text, uint32_t length)
{
    if (!out)
        return;
    KavroFreeString(*out);
    *out = KavroAllocString(text, length);
}

// The country data of a call, filled by the host. Field order and meaning
// are fixed; the offsets are those of the natural alignment on this
// platform, pinned below. The caller provides the record with null (or
// valid) texts and frees the six texts afterwards (KavroFreeCountryData).
// An empty MainPref means the country was not found.
struct TCountryData_ {
    KavroBStr MainPref;
    KavroBStr Prefix;
    char16_t Area;  // not written by the host
    KavroBStr HomeCall;
    KavroBStr Country;
    KavroBStr Continent;
    int32_t WAZ;
    int32_t ITU;
    double Lon;  // degrees, east positive
    double Lat;  // degrees, north positive
    double UTC;  // hours local time lies behind UTC
    int32_t FlagNumer;
    int32_t ADIFCode;
    uint8_t IsDistrictPref;
    KavroBStr State;
    int32_t BeginDate;  // whole days since 1899-12-30; 0 and 0: no limit
    int32_t EndDate;
};

static_assert(sizeof(void*) == 8, "the plug-in interface is laid out for 64-bit Linux");
static_assert(offsetof(TCountryData_, MainPref) == 0);
static_assert(offsetof(TCountryData_, Prefix) == 8);
static_assert(offsetof(TCountryData_, Area) == 16);
static_assert(offsetof(TCountryData_, HomeCall) == 24);
static_assert(offsetof(TCountryData_, Country) == 32);
static_assert(offsetof(TCountryData_, Continent) == 40);
static_assert(offsetof(TCountryData_, WAZ) == 48);
static_assert(offsetof(TCountryData_, ITU) == 52);
static_assert(offsetof(TCountryData_, Lon) == 56);
static_assert(offsetof(TCountryData_, Lat) == 64);
static_assert(offsetof(TCountryData_, UTC) == 72);
static_assert(offsetof(TCountryData_, FlagNumer) == 80);
static_assert(offsetof(TCountryData_, ADIFCode) == 84);
static_assert(offsetof(TCountryData_, IsDistrictPref) == 88);
static_assert(offsetof(TCountryData_, State) == 96);
static_assert(offsetof(TCountryData_, BeginDate) == 104);
static_assert(offsetof(TCountryData_, EndDate) == 108);
static_assert(sizeof(TCountryData_) == 112);

inline void KavroFreeCountryData(TCountryData_* data)
{
    for (KavroBStr* s : {&data->MainPref, &data->Prefix, &data->HomeCall, &data->Country, &data->Continent, &data->State}) {
        KavroFreeString(*s);
        *s = nullptr;
    }
}

// The host's function table, 15 entries in this order. Functions that
// return a text (or the record) take the address of the result variable
// first and return it. Booleans are 32-bit, only the lowest byte counts.
typedef void (*TKavroNotifyProc)(int32_t eventCode);
struct TKavroFunctions {
    void (*HostRegisterNotifyProc)(TKavroNotifyProc proc);
    KavroBStr* (*HostGetProgramPath)(KavroBStr* result);
    TCountryData_* (*HostGetCountryData)(TCountryData_* result, const char16_t* call, int32_t date);
    KavroBStr* (*HostGetQSOEntryCall)(KavroBStr* result);
    void (*HostSetQSOEntryCall)(const char16_t* call);
    KavroBStr* (*HostGetFieldText)(KavroBStr* result, const char16_t* fieldName);
    void (*HostSetFieldText)(const char16_t* fieldName, const char16_t* text, int32_t onlyIfEmpty, int32_t silent);
    void (*HostSaveQSO)();
    KavroBStr* (*HostGetActiveCall)(KavroBStr* result);
    int32_t (*HostGetCallStatus)(const char16_t* call, const char16_t* band, const char16_t* mode);
    void (*HostInsertSpot)(const char16_t* call, const char16_t* info, uint64_t frequencyHz, const char16_t* mode,
                           int32_t goToFrequency);
    int32_t (*HostIsValidLocator)(const char16_t* locator);
    int32_t (*HostLocatorToLatLon)(const char16_t* locator, double* lat, double* lon, int32_t centre);
    KavroBStr* (*HostLatLonToLocator)(KavroBStr* result, double lat, double lon, int32_t chars);
    double (*HostDistance)(double lat1, double lon1, double lat2, double lon2);
};
static_assert(sizeof(TKavroFunctions) == 15 * sizeof(void*));

// Counting kinds returned by GetMultsName.
constexpr int32_t KAVRO_MULT_ONCE = 0;
constexpr int32_t KAVRO_MULT_PER_BAND = 1;
constexpr int32_t KAVRO_MULT_PER_MODE = 2;

// CheckNr mask bits.
constexpr int32_t KAVRO_RCV1_INVALID = 1;
constexpr int32_t KAVRO_RCV2_INVALID = 2;

// The thirteen exports, bound by name with C linkage.
extern "C" {
typedef void (*TInitKavroFunctions)(const TKavroFunctions* table);
typedef void (*TSetContestData)(const char16_t* baseDir, const char16_t* contestCfg, const char16_t* sendNumber);
typedef void (*TContestName)(KavroBStr* name);
typedef void (*TGetModesName)(KavroBStr* modes);
typedef void (*TGetBandsName)(KavroBStr* bands);
typedef int32_t (*TGetMultsCount)();
typedef int32_t (*TGetMultsName)(int32_t index, KavroBStr* name);
typedef void (*TGetMultsList)(KavroBStr* list, int32_t index);
typedef void (*TGetLabelsCaption)(KavroBStr* sentCaption, KavroBStr* rcv1Caption, KavroBStr* rcv2Caption);
typedef void (*TGetSendNr)(KavroBStr* exchange, const char16_t* call, const char16_t* band, const char16_t* mode);
typedef int32_t (*TGetFrom_Call)(const char16_t* call, const char16_t* band, const char16_t* mode, KavroBStr* nr,
                                 KavroBStr* mults);
typedef int32_t (*TGetFrom_Call_Nr)(const char16_t* call, const char16_t* nr, const char16_t* band,
                                    const char16_t* mode, KavroBStr* mults);
typedef int32_t (*TCheckNr)(const char16_t* call, const char16_t* rcv1, const char16_t* rcv2);
}

// File name of a plug-in in the program folder's Contests/ folder.
constexpr const char* KAVRO_PLUGIN_SUFFIX = ".so";
