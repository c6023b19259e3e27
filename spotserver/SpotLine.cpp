/*
 * Turns one line of cluster text into a filled TSpot. ParseTelnetLine hands a telnet line to the
 * live or the listing parser, whose scanned values meet in FillScannedSpot; web cluster lines are
 * cut by columns instead. All three paths store frequency, texts and time first and then call
 * FillSpotData, which derives band, mode and country from them. Callers can pass one TSpotClock
 * and one TSpotModes for several lines, which are then judged by the same time and mode lists.
 */
#include "SpotLine.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/core/Utils_String.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>

namespace {

// Compiled on first use and shared by all threads, as a local static is initialised once. The
// placeholders must stay in step with the target list in ParseDXdeLine; %p takes no target there.
const TCompiledScanMask& DXdeMask()
{
    static const TCompiledScanMask mask(QStringLiteral("DX de %s:%p%f%p%w*%2d%2dZ*"));
    return mask;
}

const TCompiledScanMask& ShowDXMask()
{
    static const TCompiledScanMask mask(QStringLiteral("%p%f%p%w%p%d-%s-%d%p%2d%2dZ*<%s>"));
    return mask;
}

// Round half to even, as the record's frequencies always were; false for
// a value that is no frequency (negative, not finite, beyond 64 bits).
bool RoundToHz(double value, uint64_t& hz)
{
    // The upper limit lies just below 2^64 (about 1.845e19), because converting a larger double to
    // uint64_t is undefined.
    if (!std::isfinite(value) || value < 0 || value >= 1.8e19)
        return false;
    // nearbyint follows the thread's current rounding mode, so the mode is set for this one call
    // and then put back.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    hz = uint64_t(std::nearbyint(value));
    std::fesetround(saved);
    return true;
}

// Kilohertz of a cluster line to hertz on the nearest 10 Hz.
bool KHzToHz10(double kHz, uint64_t& hz)
{
    uint64_t tens = 0;
    // Rounds in units of 10 Hz: 14025.123 kHz gives 1402512.3, then 1402512 tens and 14025120 Hz.
    // The limit keeps the multiplication by ten from overflowing.
    if (!RoundToHz(kHz * 100.0, tens) || tens > UINT64_MAX / 10)
        return false;
    hz = tens * 10;
    return true;
}

void SetIOTAFromInfo(TSpot& spot, const QString& info)
{
    QString iota;
    FindIOTAInText(info, iota);
    spot.SetIOTA(iota);
}

// The record's texts hold one character less than their arrays.
QString Fit(const QString& text, int arraySize)
{
    return text.left(arraySize - 1);
}

// Returns the comment as stored.
QString SetParsedTexts(TSpot& spot, const QString& spotter, const QString& call, const QString& comment)
{
    spot.SetSpotterCall(Fit(spotter, int(spot.arSpotterCall.size())));
    spot.SetDXCall(Fit(call, int(spot.arDXCall.size())));
    const QString info = Fit(comment.trimmed(), int(spot.arInfo.size()));
    spot.SetInfo(info);
    return info;
}

bool Fail(TSpot& spot)
{
    spot.ClearData();
    return false;
}

}  // namespace

// Starts with an empty value rather than null, so a snapshot can be dereferenced before any modes
// are set.
TSpotModesSource::TSpotModesSource() : FModes(std::make_shared<const TSpotModes>()) {}

TSpotModesPtr TSpotModesSource::Snapshot() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FModes;
}

// The copy is made under the lock, so a change of the mode names on another thread at the same
// moment cannot be lost.
void TSpotModesSource::SetContestModes(const QStringList& modes)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto next = std::make_shared<TSpotModes>(*FModes);
    next->ContestModes = modes;
    FModes = std::move(next);
}

void TSpotModesSource::ReloadModeNames()
{
    QStringList names;
    FillModeList(names, true);
    SetModeNames(names);
}

void TSpotModesSource::SetModeNames(const QStringList& names)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto next = std::make_shared<TSpotModes>(*FModes);
    next->ModeNames = names;
    FModes = std::move(next);
}

bool IsSpotLine(const QString& line)
{
    if (line.size() < 8)
        return false;
    const QChar c = line[0];
    return line.startsWith(QLatin1String("DX de")) || c == u' ' || (c >= u'0' && c <= u'9');
}

// A time up to 0.042 day, about an hour, ahead still counts as today. At 00:14 (now - day = 0.010)
// a spot of 23:50 has t = 0.993, which is 0.983 ahead, and goes to yesterday; at 12:00 one of
// 12:30 is 0.021 ahead and stays today.
TDateTime SpotTimeFromHourMinute(int hour, int minute, TDateTime now)
{
    const double t = hour / 24.0 + minute / 1440.0;
    const double day = std::floor(now);
    return (t - (now - day) > 0.042 ? day - 1 : day) + t;
}

TDateTime SpotTimeFromHourMinute(int hour, int minute)
{
    return SpotTimeFromHourMinute(hour, minute, UTCNow());
}

TSpotClock TSpotClock::Read()
{
    // The zone's offset only moves the local date near midnight: it is read
    // again every 10 s rather than for every packet.
    static std::atomic<int64_t> offsetReadAt{INT64_MIN / 2};
    static std::atomic<double> offset{0};
    const int64_t tick =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The start value of offsetReadAt makes the first call read the offset, and being half of
    // INT64_MIN it keeps this subtraction from overflowing. The offset is stored before the tick,
    // so a thread that sees the new tick also finds the new offset.
    if (tick - offsetReadAt.load() > 10000) {
        offset = GetUTCOffset();
        offsetReadAt = tick;
    }
    TSpotClock clock;
    clock.Now = UTCNow();
    // The offset is UTC minus local time: with -2/24, 23:00 UTC gives floor(d + 0.958 + 0.083) = d
    // + 1, already the next local day.
    clock.LocalDay = int32_t(std::floor(clock.Now - offset.load()));
    return clock;
}

// Freq, the DX call, the info text and DateTimeSpot must be set before this is called, since the
// other values are derived from them.
void FillSpotData(TSpot& spot, bool listing, const TSpotModes& modes, const TSpotClock& clock)
{
    const TDateTime now = clock.Now;
    const double f = double(spot.Freq) / 1000000.0;
    const QString band = GetADIFBandFromFreq(f);
    spot.SetBandADIF(band);

    const QString comment = spot.GetInfo().toUpper();
    QString mode;
    for (const QString& name : modes.ModeNames)
        if (!name.isEmpty() && comment.startsWith(name)) {
            // The first name in list order wins, not the longest one, so the order of ModeNames
            // matters where one name begins another.
            mode = name;
            break;
        }
    if (mode.isEmpty()) {
        uint32_t trxMode = 1;
        GetModeDataFromFreq(mode, trxMode, &modes.ContestModes, f);
    }
    spot.SetMode(mode);

    TCountryData country;
    GetCountryDataForCall(spot.GetDXCall(), clock.LocalDay, country);
    spot.SetCountry(country.MainPref);

    if (listing) {
        spot.DateTimeSpot = std::min(spot.DateTimeSpot, now);
        spot.DateTimeOfGet = spot.DateTimeSpot;
    } else {
        spot.DateTimeOfGet = now;
    }
    spot.BandName = GetBandFromADIFBand(band);
}

namespace {

// What the two telnet masks scan out of a line.
struct TScannedSpot {
    // References to the parser's local strings, so the struct is valid only during the call it is
    // built for.
    const QString& Spotter;
    const QString& Call;
    const QString& Comment;
    double KHz;
    int32_t Hour, Minute;
};

// The rest of both telnet parsers once the mask matched.
bool FillScannedSpot(TSpot& spot, const TScannedSpot& s, bool listing, const TSpotModes& modes, const TSpotClock& clock)
{
    if (!KHzToHz10(s.KHz, spot.Freq) || !IsRadioFrequencyHz(double(spot.Freq)))
        return Fail(spot);
    const QString info = SetParsedTexts(spot, s.Spotter, s.Call, s.Comment);
    // A call the record holds as none (it begins with a NUL) is no spot.
    if (spot.GetDXCall().isEmpty())
        return Fail(spot);
    spot.DateTimeSpot = SpotTimeFromHourMinute(s.Hour, s.Minute, clock.Now);
    FillSpotData(spot, listing, modes, clock);
    SetIOTAFromInfo(spot, info);
    return true;
}

}  // namespace

bool ParseDXdeLine(const QString& line, TSpot& spot, const TSpotModes& modes, const TSpotClock& clock)
{
    spot.ClearData();
    QString spotter, call, comment;
    double kHz = 0;
    int32_t hour = 0, minute = 0;
    if (ScanStringZr(line, DXdeMask(), {&spotter, &kHz, &call, &comment, &hour, &minute}, u'.', ssfStoreStars) == 0)
        return false;
    return FillScannedSpot(spot, {spotter, call, comment, kHz, hour, minute}, false, modes, clock);
}

bool ParseShowDXLine(const QString& line, TSpot& spot, const TSpotModes& modes, const TSpotClock& clock)
{
    spot.ClearData();
    QString call, month, comment, spotter;
    double kHz = 0;
    int32_t day = 0, year = 0, hour = 0, minute = 0;
    // The targets follow the placeholders of ShowDXMask in order. Day, month and year only fill
    // theirs: the date comes from SpotTimeFromHourMinute.
    if (ScanStringZr(line, ShowDXMask(), {&kHz, &call, &day, &month, &year, &hour, &minute, &comment, &spotter}, u'.',
                     ssfStoreStars) == 0)
        return false;
    return FillScannedSpot(spot, {spotter, call, comment, kHz, hour, minute}, true, modes, clock);
}

bool ParseWWWClusterLine(const QString& line, TSpot& spot, const TWWWClusterColumns& c, const TSpotModes& modes,
                         const TSpotClock& clock)
{
    spot.ClearData();
    // The eight begin and end columns come first because the length test below loops over just
    // those; the two clock columns have their own test.
    const int positions[] = {c.SpotterBegin, c.SpotterEnd, c.DXCallBegin, c.DXCallEnd, c.FreqBegin,
                             c.FreqEnd,      c.InfoBegin,  c.InfoEnd,     c.HourBegin, c.MinBegin};
    for (int p : positions)
        if (p < 1)
            return false;
    const qsizetype n = line.size();
    for (int i = 0; i < 8; ++i)
        if (n < positions[i])
            return false;
    if (n < c.HourBegin + 2 || n < c.MinBegin + 2)
        return false;
    // Columns count from 1 and include the end: 10 to 12 becomes mid(9, 3). An end before its
    // begin gives an empty text.
    auto cut = [&](int begin, int end) { return end < begin ? QString() : line.mid(begin - 1, end - begin + 1).trimmed(); };
    const QString info =
        SetParsedTexts(spot, cut(c.SpotterBegin, c.SpotterEnd), cut(c.DXCallBegin, c.DXCallEnd), cut(c.InfoBegin, c.InfoEnd));
    const QString freqText = cut(c.FreqBegin, c.FreqEnd);
    // A frequency that does not convert skips the line (not a spot on 0 Hz).
    double kHz = 0;
    // Here the frequency is rounded to 1 Hz, not 10 Hz as for telnet lines: 7005.5 kHz becomes
    // 7005500. The conversion must come first, as the later tests use its result.
    if (!TryStrToFloatAnySeparator(freqText, kHz) || !RoundToHz(kHz * 1000.0, spot.Freq) ||
        !IsRadioFrequencyHz(double(spot.Freq)) || spot.GetDXCall().isEmpty())
        return Fail(spot);
    bool hourOk = false, minuteOk = false;
    const int hour = line.mid(c.HourBegin - 1, 2).trimmed().toInt(&hourOk);
    const int minute = line.mid(c.MinBegin - 1, 2).trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        return Fail(spot);
    spot.DateTimeSpot = SpotTimeFromHourMinute(hour, minute, clock.Now);
    FillSpotData(spot, true, modes, clock);
    SetIOTAFromInfo(spot, info);
    return true;
}

TTelnetLineKind ParseTelnetLine(const QString& line, TSpot& spot, const TSpotModes& modes, const TSpotClock& clock)
{
    // This exit leaves the record untouched, so the caller must not read it when Ignored comes
    // back.
    if (line.size() < MinTelnetSpotLineLength || !IsSpotLine(line))
        return TTelnetLineKind::Ignored;
    if (line.startsWith(QLatin1String("DX de"))) {
        if (!ParseDXdeLine(line, spot, modes, clock))
            return TTelnetLineKind::Ignored;
        if (spot.GetDXCall() == QLatin1String("XX9XXX") && spot.Freq > 455000000)
            return TTelnetLineKind::SkimmerProbe;
        return TTelnetLineKind::Spot;
    }
    if (line.endsWith(u'>') && ParseShowDXLine(line, spot, modes, clock))
        return TTelnetLineKind::Spot;
    return TTelnetLineKind::Ignored;
}

QByteArray SkimmerProbeReply(const TSpot& probe)
{
    // Hertz to kilohertz with one decimal, so 455123400 gives 455123.4.
    return "SKIMMER/STATUS XX9XXX " + QByteArray::number(double(probe.Freq) / 1000.0, 'f', 1) + " KAVRO\r\n";
}
