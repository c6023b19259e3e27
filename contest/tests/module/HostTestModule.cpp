// A plug-in for the host tests: it lacks GetLabelsCaption, CheckNr,
// GetFrom_Call_Nr and GetSendNr, registers a notification procedure, and
// throws from GetFrom_Call for the call "THROW".
#include "contest_plugins/PluginAPI.h"
#include <stdexcept>
#include <string>

namespace {
TKavroFunctions gHost{};
int gNotifyCount = 0;
int gLastCode = 0;

void onNotify(int32_t code)
{
    ++gNotifyCount;
    gLastCode = code;
}

void setText(KavroBStr* out, const std::u16string& text)
{
    KavroSetOutString(out, text.data(), uint32_t(text.size()));
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void InitKavroFunctions(const TKavroFunctions* table)
{
    gHost = *table;
    gHost.HostRegisterNotifyProc(onNotify);
}
__attribute__((visibility("default"))) void SetContestData(const char16_t*, const char16_t*, const char16_t*) {}
__attribute__((visibility("default"))) void ContestName(KavroBStr* name) { setText(name, u"Host Test"); }
__attribute__((visibility("default"))) void GetModesName(KavroBStr* modes) { setText(modes, u"CW\nSSB\n"); }
__attribute__((visibility("default"))) void GetBandsName(KavroBStr* bands) { setText(bands, u"20M\r\n40M"); }
__attribute__((visibility("default"))) int32_t GetMultsCount() { return 1; }
__attribute__((visibility("default"))) int32_t GetMultsName(int32_t, KavroBStr* name)
{
    setText(name, u"DXCC");
    return 0x10001;  // only the low 16 bits count: per band
}
__attribute__((visibility("default"))) void GetMultsList(KavroBStr* list, int32_t) { setText(list, u" DL \nF\n"); }
__attribute__((visibility("default"))) int32_t GetFrom_Call(const char16_t* call, const char16_t*, const char16_t*,
                                                             KavroBStr* nr, KavroBStr* mults)
{
    const std::u16string c(call ? call : u"");
    setText(nr, u"599");
    if (c == u"THROW")
        throw std::runtime_error("bad call");
    TCountryData_ data{};
    gHost.HostGetCountryData(&data, call, 0);
    KavroSetOutString(mults, data.MainPref, KavroStringLength(data.MainPref));
    KavroFreeCountryData(&data);
    return 3;
}
// Read by the tests through a library handle of their own.
__attribute__((visibility("default"))) int32_t HostTestNotifyCount() { return gNotifyCount; }
__attribute__((visibility("default"))) int32_t HostTestLastCode() { return gLastCode; }
}
