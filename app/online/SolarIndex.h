#pragma once
// Topics: the program-wide solar indices record (solar flux, A, K, sunspot
//         number), the worker that fetches them from the two web sources,
//         the parsers of both answers, and the bounded https request the
//         solar indices and the new-version check share.
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// One record for the whole program; main thread only. A negative value is
// not known.
class TSolarIndex {
public:
    int32_t FSFI = -1;
    int32_t FA = -1;
    double FK = -1.0;
    TDateTime FUpdated = -1.0;  // local time
    QString FUpdatedBy;
    int32_t FSSN = -1;

    // Stores all three with the local time and the source; a set with a
    // negative value changes nothing.
    void SetSolarIndex(int32_t sfi, int32_t a, double k, const QString& updatedBy);
    // Refreshes the propagation window when it is open.
    void ShowSolarIndex();
    // A negative value changes nothing.
    void SetSSN(int32_t value);
};
TSolarIndex& SolarIndex();

struct TSolarIndexHooks {
    // The sunspot number for the HamCAP link. Empty: not passed on (no
    // HamCAP link in this program).
    std::function<void(int32_t ssn)> HamCAPSetSSN;
};
TSolarIndexHooks& SolarIndexHooks();

// --- The two answers ----------------------------------------------------------
// The WWV bulletin text: "Solar flux", the flux, ... "A-index", A, ... "was",
// K. A number too large for its slot is no match (no box). A K without
// decimals ("was 3.") is taken as well.
bool ParseWWVBulletin(const QString& text, int32_t& sfi, int32_t& a, double& k);
// The trimmed content of the first "sunspots" element as an integer; -1
// when there is none or it is not an integer.
int32_t ParseSunspots(const QString& xml);

// --- Sources and download -------------------------------------------------------
// The two addresses from the main settings, section "SolarIndex": "NOAAURL"
// (default https://services.swpc.noaa.gov) + "/text/wwv.txt" and
// "SolarDataURL" (default https://www.hamqsl.com) + "/solarxml.php".
struct TSolarIndexSources {
    QString WWVURL, SolarXMLURL;
};
TSolarIndexSources ReadSolarIndexSources();

constexpr int64_t kSolarIndexMaxBytes = 64 * 1024;
constexpr uint32_t kSolarIndexDeadlineMs = 30000;

// An address that begins with "https://" (any case) and names a host.
bool IsHttpsURL(const QString& url);
// One GET with a whole-request deadline and a body cap; an address that is
// not https, a failure, a break, the deadline or a body over the cap give
// an empty result. No box. Stops when the calling worker is asked to stop.
QByteArray BoundedHTTPSGet(const QString& url, int64_t maxBytes, uint32_t deadlineMs);

// Fetches both sources once and hands what it found to the main thread.
class TGetSolarIndexThread : public TZrThread {
public:
    explicit TGetSolarIndexThread(TSolarIndexSources sources) : FSources(std::move(sources)) {}

protected:
    void Execute() override;

private:
    TSolarIndexSources FSources;
};

// Asks the thread to stop, waits for it and frees it (program end).
template <class T>
void StopAndFreeThread(T*& thread)
{
    if (!thread)
        return;
    thread->Terminate();
    thread->wait();
    delete thread;
    thread = nullptr;
}

// Starts a download unless one still runs (a finished one is freed first).
void StartSolarIndexUpdate();
// The running download, or null.
TGetSolarIndexThread* SolarIndexThread();
// Program end: asks the download to stop, waits for it and frees it.
void FreeSolarIndexThread();
