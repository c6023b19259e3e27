#pragma once
// What every fuzz target shares, in the fuzzing build and in the corpus
// replay alike: the program around the reader (a Qt application on the
// offscreen platform, message boxes that nobody sees, a data folder of
// its own) and the check of an oracle.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

// Called first by every target: makes the program once (the replay's test
// main has made the application already) and returns the data folder,
// ending in "/".
QString FuzzInit();

// The input as bytes (no copy: valid while the call runs).
QByteArray FuzzBytes(const uint8_t* data, size_t size);
// The input split at `separator` into at most `parts` parts (the last keeps
// the rest, separators included).
QList<QByteArray> FuzzSplit(const QByteArray& input, const QByteArray& separator, int parts);
// A file of the data folder's fuzz/ holding `bytes`; its path.
QString FuzzWriteFile(const QString& name, const QByteArray& bytes);

// An oracle that does not hold: in the fuzzing build the message and an
// abort (libFuzzer keeps the input); in the replay a test failure naming the
// corpus file.
[[noreturn]] void FuzzCheckFailed(const char* what, const QString& detail, const char* file, int line);
using TFuzzFailureHandler = std::function<void(const QString& message)>;
// The replay's handler; it must not return (it throws). Empty: abort.
void SetFuzzFailureHandler(TFuzzFailureHandler handler);

#define FUZZ_CHECK(condition)                                                 \
    do {                                                                      \
        if (!(condition))                                                     \
            FuzzCheckFailed(#condition, QString(), __FILE__, __LINE__);       \
    } while (0)
// With a text that shows what differed.
#define FUZZ_CHECK_MSG(condition, detail)                                     \
    do {                                                                      \
        if (!(condition))                                                     \
            FuzzCheckFailed(#condition, (detail), __FILE__, __LINE__);        \
    } while (0)
