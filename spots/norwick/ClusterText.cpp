#include "ClusterText.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/Utils_ScanString.h"
#include "spotserver/Telnet.h"
#include <QFile>
#include <algorithm>

namespace {

bool IsTerminator(char c)
{
    return c == 7 || c == 10 || c == 13;
}

bool ValidConnection(int n)
{
    return n >= 1 && n <= 3;
}

// Whole text.
bool MatchesWhole(const QString& text, const TCompiledScanMask& mask, const TScanValues& values)
{
    return ScanStringZr(text, mask, values) == text.size() && !text.isEmpty();
}

// A beginning of the text.
bool MatchesBeginning(const QString& text, const TCompiledScanMask& mask, const TScanValues& values)
{
    return ScanStringZr(text, mask, values, QLatin1Char('.'), ssfMatchBeginning) > 0;
}

const TCompiledScanMask& ConnectedMask()
{
    static const TCompiledScanMask mask(QStringLiteral("Connected: \\[%s:%d]"));
    return mask;
}

const TCompiledScanMask& WWVMask()
{
    static const TCompiledScanMask mask(QStringLiteral("%4SSFI=%d*A=%d*K=%f"));
    return mask;
}

const TCompiledScanMask& WCYMask()
{
    static const TCompiledScanMask mask(QStringLiteral("%4S: K=%f*A=%d*SFI=%d"));
    return mask;
}

// A word, "DE", a call and a colon. The scanner's "%s" stops at the mask
// character after it, so "%s%p" would wait for a "%" in the text: the
// first word is "%w".
const TCompiledScanMask& TalkMask()
{
    static const TCompiledScanMask mask(QStringLiteral("%w%pDE%p%s:*"));
    return mask;
}

void TrimList(TThreadsafeStringList* list)
{
    if (!list)
        return;
    // Dropping from the front, one line at a time, keeps the lock per call.
    while (list->Count() > ClusterTextMaxLines)
        list->Delete(0);
}

}  // namespace

TClusterTextReader::TClusterTextReader(const TClusterTextLists& lists, TClusterTextHooks hooks)
    : FLists(lists), FHooks(std::move(hooks))
{
}

void TClusterTextReader::ReadTelnetText(int n, const QString& dataFolder)
{
    if (!ValidConnection(n))
        return;
    const QString fileName = dataFolder + QStringLiteral("Temp/Telnet") + QString::number(n) + QStringLiteral("Str.tmp");
    if (!QFile::exists(fileName))
        return;
    const QByteArray bytes = ReadFileToBytes(fileName);
    QFile::remove(fileName);
    ReadTelnetBytes(n, bytes);
}

void TClusterTextReader::ReadTelnetBytes(int n, const QByteArray& bytes)
{
    if (!ValidConnection(n) || bytes.isEmpty())
        return;
    const char* data = bytes.constData();
    const int size = int(bytes.size());
    // Terminators at the start are skipped as after a line: a text that
    // begins with the line end of the previous text's last line adds no
    // empty or terminator-filled line. The unfinished line stays as it is.
    int pos = 0;
    while (pos < size && IsTerminator(data[pos]))
        ++pos;
    if (pos > 0)
        FUnfinished[size_t(n - 1)] = false;
    while (pos < size) {
        int end = pos;
        while (end < size && !IsTerminator(data[end]))
            ++end;
        // Only the head a line may keep is taken (the rest is dropped).
        const QString piece = QString::fromLatin1(data + pos, std::min(end - pos, TelnetMaxPartialLine));
        if (end == size) {
            AddTelnetLine(n, piece);
            FUnfinished[size_t(n - 1)] = true;
            break;
        }
        AddTelnetLine(n, piece);
        FUnfinished[size_t(n - 1)] = false;
        CheckForMessages(n, piece);
        pos = end;
        while (pos < size && IsTerminator(data[pos]))
            ++pos;
    }
    TrimList(FLists.Telnet[size_t(n - 1)]);
    TrimList(FLists.Announce);
    TrimList(FLists.Messages);
    if (FHooks.TextRead)
        FHooks.TextRead(n);
}

void TClusterTextReader::AddTelnetLine(int n, const QString& piece)
{
    TThreadsafeStringList* list = FLists.Telnet[size_t(n - 1)];
    if (list) {
        const int count = list->Count();
        if (FUnfinished[size_t(n - 1)] && count > 0) {
            // A line that reached the cap keeps its head until its line end.
            const QString last = list->GetString(count - 1);
            if (last.size() < TelnetMaxPartialLine)
                list->SetString(count - 1, last + piece.left(TelnetMaxPartialLine - last.size()));
        } else {
            list->Add(piece.left(TelnetMaxPartialLine));
        }
    }
    QString host;
    int32_t port = 0;
    if (MatchesWhole(piece, ConnectedMask(), {&host, &port}))
        SetConnection(n, host, port);
    else if (piece.startsWith(QStringLiteral("Disconnected")))
        SetConnection(n, QString(), 0);
}

void TClusterTextReader::SetConnection(int n, const QString& host, int32_t port)
{
    {
        QMutexLocker lock(&FConnectionLock);
        FHost[size_t(n - 1)] = host;
        FPort[size_t(n - 1)] = port;
    }
    if (FHooks.RefreshClusterWindowCaption)
        FHooks.RefreshClusterWindowCaption(n);
}

void TClusterTextReader::CheckForMessages(int n, const QString& line)
{
    auto announce = [this](const QString& text) {
        if (FLists.Announce)
            FLists.Announce->Add(text);
    };
    if (line.startsWith(QStringLiteral("To ALL"))) {
        announce(line);
        return;
    }
    const bool wwv = line.startsWith(QStringLiteral("WWV de "));
    const bool wcy = !wwv && line.startsWith(QStringLiteral("WCY de "));
    if (wwv || wcy) {
        announce(line);
        int sfi = 0, a = 0;
        double k = 0;
        const bool set = wwv ? MatchesBeginning(line, WWVMask(), {&sfi, &a, &k})
                             : MatchesBeginning(line, WCYMask(), {&k, &a, &sfi});
        if (!set) {
            announce(QStringLiteral("SFI, A, K is NOT set!"));
            return;
        }
        announce(QStringLiteral("SFI, A, K is set!"));
        if (FHooks.SetSolarIndex)
            FHooks.SetSolarIndex(sfi, a, k, QStringLiteral("Telnet: ") + Host(n));
        return;
    }
    if (FLists.Messages && MatchesBeginning(line, TalkMask(), {}))
        FLists.Messages->Add(line);
}

void TClusterTextReader::ResetUnfinished()
{
    FUnfinished.fill(false);
}

bool TClusterTextReader::Unfinished(int n) const
{
    return ValidConnection(n) && FUnfinished[size_t(n - 1)];
}

QString TClusterTextReader::Host(int n) const
{
    if (!ValidConnection(n))
        return QString();
    QMutexLocker lock(&FConnectionLock);
    return FHost[size_t(n - 1)];
}

int32_t TClusterTextReader::Port(int n) const
{
    if (!ValidConnection(n))
        return 0;
    QMutexLocker lock(&FConnectionLock);
    return FPort[size_t(n - 1)];
}
