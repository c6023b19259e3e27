#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

// What tests share: every box MSG would show is recorded here instead of
// being shown (the test main installs the recorder), answered with the
// box's default button unless a test queues answers.
struct TRecordedMsg {
    QString Text;
    QString Caption;
    uint32_t Flags;
    bool OnMainThread;
};

// GoogleTest prints texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

std::vector<TRecordedMsg> RecordedMessages();
void ClearRecordedMessages();
void QueueMsgAnswer(int answer);  // the next box answers this
// Runs at each box, while it would be shown (before it is answered); empty: none.
void SetMsgObserver(std::function<void(const TRecordedMsg&)> observer);
// Writes a fixture file, making its folders; false when that failed.
bool WriteTestFile(const QString& path, const QByteArray& bytes);
// Runs the Qt event loop until `condition` holds or `timeoutMs` passes.
bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// How far this process's peak resident memory rose while `work` ran, in
// KiB: the peak is reset to the present size first (/proc/self/clear_refs),
// so an earlier peak of the test program does not hide the growth.
int64_t PeakResidentGrowthKiB(const std::function<void()>& work);
// AddressSanitizer keeps freed blocks in quarantine and adds shadow memory,
// so resident figures of a sanitizer build say nothing of the code's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ResidentMemoryMeasurable = false;
#else
constexpr bool ResidentMemoryMeasurable = true;
#endif
// This process's resident memory in bytes (VmRSS), 0 when unknown. In a
// build with AddressSanitizer or ThreadSanitizer the heap bytes in use, as
// its allocator counts them: there freed blocks wait in quarantine and
// shadow memory grows with every page touched, so VmRSS would say nothing
// of what the code holds, while a bound on the bytes held still does.
qint64 ResidentBytes();
// UDP ports of loopback that no socket holds at the moment, all different.
std::vector<uint16_t> FreeLoopbackUdpPorts(int count);
