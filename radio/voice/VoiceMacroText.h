#pragma once
// The voice keyer's macro text: items separated by line breaks or ";",
// each a WAV file name or a bracketed word; the file names completed and
// the names of recordings made by the date.
#include <QString>

class QDateTime;

struct TVoiceItem {
    enum TKind { End, Command, File };
    TKind Kind = End;
    QString Text;  // a command's inner text ("TX", "SETFREQ:14200"); a file name as written
};
// Takes the next item from the front of `rest`: leading separators are
// skipped; a "[" opens a word up to its matching "]" (brackets nest); other
// characters make a file name up to a separator (taken) or a "[" (left for
// the next item). A "[" that is never closed ends the macro (End, `rest`
// emptied), so a macro never stalls.
TVoiceItem TakeVoiceItem(QString& rest);
// A name without a folder lies in "VoiceMacros/" of the data folder; one
// without an extension gets ".wav".
QString CompleteVoiceFileName(const QString& dataFolder, const QString& name);
// "VoiceMacros/" + ddMMyyyy + "_" + HHmmss + ".wav" of the local time.
QString AutoRecordFileName(const QString& dataFolder, const QDateTime& local);
