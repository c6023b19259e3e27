/*
 * Splits a voice macro text into file names and bracketed commands, one item per call, and builds
 * the paths of voice files. The caller's string is shortened with each item, so repeated calls
 * walk through it.
 */
#include "VoiceMacroText.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
bool isVoiceSeparator(QChar c) { return c == u'\n' || c == u'\r' || c == u';'; }
}

TVoiceItem TakeVoiceItem(QString& rest)
{
    for (;;) {
        qsizetype i = 0;
        while (i < rest.size() && (isVoiceSeparator(rest[i]) || rest[i].isSpace()))
            ++i;
        rest.remove(0, i);
        if (rest.isEmpty())
            return {};
        if (rest[0] == u'[') {
            // Counts inner brackets, so "[A[B]C]" gives the single command "A[B]C".
            int depth = 0;
            for (qsizetype j = 1; j < rest.size(); ++j) {
                if (rest[j] == u'[') {
                    ++depth;
                } else if (rest[j] == u']' && depth-- == 0) {
                    TVoiceItem item{TVoiceItem::Command, rest.mid(1, j - 1)};
                    rest.remove(0, j + 1);
                    return item;
                }
            }
            // A bracket never closed ends the macro: the rest is dropped.
            rest.clear();
            return {};
        }
        qsizetype end = 0;
        while (end < rest.size() && !isVoiceSeparator(rest[end]) && rest[end] != u'[')
            ++end;
        const QString name = rest.left(end).trimmed();
        // A separator is consumed, but a "[" stays: "cq[RX]" gives file "cq" and leaves "[RX]".
        rest.remove(0, end < rest.size() && isVoiceSeparator(rest[end]) ? end + 1 : end);
        if (!name.isEmpty())
            return {TVoiceItem::File, name};
    }
}

QString CompleteVoiceFileName(const QString& dataFolder, const QString& name)
{
    QString file = name;
    // A name with a slash is taken as a path.
    if (!file.contains(u'/'))
        file = QDir(dataFolder).filePath(QStringLiteral("VoiceMacros/") + file);
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".wav");
    return file;
}

QString AutoRecordFileName(const QString& dataFolder, const QDateTime& local)
{
    return QDir(dataFolder).filePath(QStringLiteral("VoiceMacros/") + local.toString(QStringLiteral("ddMMyyyy")) +
                                     u'_' + local.toString(QStringLiteral("HHmmss")) + QStringLiteral(".wav"));
}
