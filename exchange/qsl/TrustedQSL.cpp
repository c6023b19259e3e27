/*
 * Signs an ADIF file by running an external program and judging the run by its exit code and by
 * the file it leaves behind. Finding the program is separate from running it: the signer takes the
 * path as a parameter and answers an empty one with an error text. The signed file's name is
 * derived in one place, since the same name is deleted before the run and looked for after it.
 */
#include "TrustedQSL.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

QString TrustedQSLProgram()
{
    TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    const QString setting =
        ini ? ini->ReadString(QStringLiteral("QSLService"), QStringLiteral("TrustedQSLPath"), QStringLiteral("tqsl"))
            : QStringLiteral("tqsl");
    if (setting.trimmed().isEmpty())
        return QString();
    // A value without a slash is a bare name searched on PATH; one with a slash must itself be an
    // executable file, with no fallback to PATH.
    if (!setting.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(setting);
    const QFileInfo fi(setting);
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
}

QStringList TrustedQSLArguments(const QString& location, const QString& fileName, const QString& traceFile)
{
    return {QStringLiteral("-d"), QStringLiteral("-l"), location, fileName, QStringLiteral("-t"), traceFile,
            QStringLiteral("-q")};
}

QString SignedFileName(const QString& fileName)
{
    // Only the last extension is replaced: "/a/log.2024.adi" gives "/a/log.2024.tq8".
    const QFileInfo fi(fileName);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".tq8");
}

TTrustedQSLResult SignWithTrustedQSL(const QString& program, const QString& location, const QString& fileName,
                                     const QString& traceFile)
{
    TTrustedQSLResult r;
    if (program.isEmpty()) {
        r.Error = QStringLiteral("TrustedQSL is not installed!");
        return r;
    }
    if (location.trimmed().isEmpty()) {
        r.Error = QStringLiteral("LoTW location not selected!!");
        return r;
    }
    const QString signedFile = SignedFileName(fileName);
    QFile::remove(signedFile);  // a stale one would pass for this run's
    QFile::remove(traceFile);

    QProcess process;
    process.setProgram(program);
    process.setArguments(TrustedQSLArguments(location, fileName, traceFile));
    // With both channels merged, the status line is found whichever one it was written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(30000)) {
        r.Error = QStringLiteral("TrustedQSL is not installed!");
        return r;
    }
    // A process that has already ended emits no further finished signal, so entering the loop then
    // would wait forever.
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    static const QRegularExpression statusLine(QStringLiteral("Final Status:[^\\r\\n]*"));
    const QRegularExpressionMatch m = statusLine.match(output);
    if (m.hasMatch())
        r.FinalStatus = m.captured(0).trimmed();
    // After a crash the exit code means nothing; -1 sends that case into the error branch below.
    r.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (r.ExitCode != 0) {
        r.Error = !r.FinalStatus.isEmpty() ? r.FinalStatus
                                           : QStringLiteral("TrustedQSL ended with code %1!").arg(r.ExitCode);
        return r;
    }
    if (!QFileInfo::exists(signedFile)) {
        r.Error = QStringLiteral("Tq8-file not found!");
        return r;
    }
    r.Signed = true;
    return r;
}
