#include "FuzzSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

TFuzzFailureHandler& FailureHandler()
{
    static TFuzzFailureHandler handler;
    return handler;
}

QString MakeProgram()
{
    if (!QCoreApplication::instance()) {
        // The fuzzing build: no main of ours, so the application is made here
        // and lives until the process ends.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kavro_fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // A message box would wait for an operator; its default answer is taken.
        SetMsgPresenter([](const QString&, const QString&, uint32_t flags) { return DefaultButtonResult(flags); });
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // In memory where the machine has it: the readers write and sync
    // files, and a synced file on a disk costs more than the reading.
    // scripts/fuzz names a folder of its own per run and removes it after:
    // libFuzzer ends a run without the static destructors.
    const QString shm = QStringLiteral("/dev/shm");
    const QString given = qEnvironmentVariable("KAVRO_FUZZ_TMP");
    const QString base = !given.isEmpty() ? given
                         : QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm
                                                                                 : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/kavro-fuzz-XXXXXX"));
    const QString data = folder.path() + QStringLiteral("/");
    QDir().mkpath(data + QStringLiteral("fuzz"));
    StationHooks().DataFolder = [data] { return data; };
    return data;
}

}  // namespace

QString FuzzInit()
{
    static const QString data = MakeProgram();
    return data;
}

QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

QList<QByteArray> FuzzSplit(const QByteArray& input, const QByteArray& separator, int parts)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    while (out.size() < parts - 1) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0)
            break;
        out.append(input.mid(from, at - from));
        from = at + separator.size();
    }
    out.append(input.mid(from));
    return out;
}

QString FuzzWriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = FuzzInit() + QStringLiteral("fuzz/") + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void FuzzCheckFailed(const char* what, const QString& detail, const char* file, int line)
{
    QString message = QStringLiteral("%1:%2: oracle failed: %3").arg(QString::fromUtf8(file)).arg(line).arg(
        QString::fromUtf8(what));
    if (!detail.isEmpty())
        message += QStringLiteral("\n  ") + detail;
    if (FailureHandler())
        FailureHandler()(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::abort();
}

void SetFuzzFailureHandler(TFuzzFailureHandler handler) { FailureHandler() = std::move(handler); }
