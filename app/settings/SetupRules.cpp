/*
 * Applies the rules by which settings are checked, read and stored, and fetches and merges a
 * downloaded list. The separator functions keep the settings file and the running program in step,
 * and the UTC functions then read and print numbers with the running decimal separator. A list is
 * fetched by StartRDADownload on a worker thread and handed to a callback on the main thread;
 * MergeRDAList takes such lines, splits each with ParseRDALine and writes them in one transaction.
 */
#include "SetupRules.h"

#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/Language.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimeZone>

namespace {
const QString kMainSetupSection = QStringLiteral("MainSetup");
}

bool StoreDecimalSeparator(TZrIniFile& mainIni, const QString& text)
{
    if (text.size() != 1)
        return false;
    mainIni.WriteChar(kMainSetupSection, QStringLiteral("DecimalSeparator"), text.at(0));
    SetProgramDecimalSeparator(text.at(0));
    return true;
}

void StoreThousandSeparator(TZrIniFile& mainIni, const QString& text)
{
    // A string holding a single NUL also has size 1, so the length test alone would let it
    // through.
    const QString value = text.size() == 1 && !text.at(0).isNull() ? text : QString();
    mainIni.WriteString(kMainSetupSection, QStringLiteral("ThousandSeparator"), value);
    SetProgramThousandSeparator(value);
}

QString ReadThousandSeparator(const TZrIniFile& mainIni, const QString& defaultValue)
{
    int index = 0;
    // A missing key and an empty one differ: the first yields the caller's default, the second
    // means no separator and must not fall back to it.
    if (!mainIni.GetNameIndex(kMainSetupSection, QStringLiteral("ThousandSeparator"), index))
        return defaultValue;
    const QString s = mainIni.ReadString(kMainSetupSection, QStringLiteral("ThousandSeparator"), QString());
    return s.isEmpty() || s.at(0).isNull() ? QString() : s.left(1);
}

bool ParseUTCOffset(const QString& text, double& hours)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    t.replace(ProgramDecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    hours = v;
    return true;
}

QString SystemTimeZoneText(const QDateTime& moment)
{
    // offsetFromUtc counts seconds east of UTC, hence the minus sign below: 10800 gives -3, and
    // -14400 gives 4.
    const QTimeZone zone = moment.timeZone();
    const bool summer = zone.isDaylightTime(moment);
    // The bias of the zone's standard time, less one hour in summer: minus the offset in force.
    const double hours = -zone.offsetFromUtc(moment) / 3600.0;
    return FloatToStrWithSeparator(hours, ProgramDecimalSeparator()) + u' ' +
           TranslateString(summer ? QStringLiteral("hour. (Summer time)") : QStringLiteral("hour. (Winter time)"));
}

bool BackupFolderIsDatabaseFolder(const QString& backupFolder, const QString& databasePath)
{
    if (backupFolder.trimmed().isEmpty() || databasePath.isEmpty())
        return false;
    return SameFolder(backupFolder, QFileInfo(databasePath).absolutePath());
}

TSkinMode ReadSkinMode(const TZrIniFile& mainIni)
{
    // Skins win if a file has both keys set.
    if (mainIni.ReadBool(QStringLiteral("Skin"), QStringLiteral("UseSkins"), false))
        return TSkinMode::Skins;
    if (mainIni.ReadBool(QStringLiteral("Style"), QStringLiteral("UseStyles"), false))
        return TSkinMode::Styles;
    return TSkinMode::None;
}

void WriteSkinMode(TZrIniFile& mainIni, TSkinMode mode)
{
    // Both keys are written for each mode, so choosing one clears the other and None clears both.
    mainIni.WriteBool(QStringLiteral("Skin"), QStringLiteral("UseSkins"), mode == TSkinMode::Skins);
    mainIni.WriteBool(QStringLiteral("Style"), QStringLiteral("UseStyles"), mode == TSkinMode::Styles);
}

void DeleteRotorSection(TZrIniFile& rotorsIni, int number)
{
    auto name = [](int n) { return QStringLiteral("Rotor") + QString::number(n); };
    rotorsIni.EraseSection(name(number));
    // Ascending order keeps the target name free: deleting 2 of 4 renames 3 to 2, then 4 to 3. The
    // loop ends at the first gap in the numbering.
    for (int n = number + 1; rotorsIni.SectionExists(name(n)); ++n)
        rotorsIni.RenameSection(name(n), name(n - 1));
}

bool ParseRDALine(const QString& line, QString& call, QString& district)
{
    // The first "=" splits the line, so a later one stays in the district. An empty district is
    // accepted.
    const qsizetype p = line.indexOf(QLatin1Char('='));
    if (p < 0)
        return false;
    call = line.left(p).trimmed();
    district = line.mid(p + 1).trimmed();
    return !call.isEmpty();
}

int MergeRDAList(TZrConnection& connection, const QStringList& lines)
{
    int taken = 0;
    connection.BeginTrans();
    try {
        for (const QString& line : lines) {
            QString call, district;
            if (!ParseRDALine(line, call, district))
                continue;
            const QVariantMap params{{QStringLiteral("Call"), call}, {QStringLiteral("RDA"), district}};
            // No row updated means the call is not in the table yet. A call listed twice is
            // inserted once and then updated, so its last district stays, while `taken` counts
            // both lines.
            if (connection.Execute(QStringLiteral("UPDATE RDA SET RDA = :RDA WHERE Call = :Call"), params) == 0)
                connection.Execute(QStringLiteral("INSERT INTO RDA (Call, RDA) VALUES (:Call, :RDA)"), params);
            ++taken;
        }
        connection.CommitTrans();
    } catch (...) {
        connection.RollbackTrans();
        throw;
    }
    return taken;
}

void StartRDADownload(const QString& url, QObject* guard, std::function<void(const QStringList& lines)> merge,
                      std::function<void()> done)
{
    QPointer<QObject> alive(guard);
    QThread* thread = QThread::create([url, alive, merge = std::move(merge), done = std::move(done)] {
        const QByteArray body = HTTPGet(url, hpfNone, nullptr, false);
        QStringList lines;
        if (!body.isEmpty())
            lines = QString::fromUtf8(body).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Blank lines of a CRLF text survive SkipEmptyParts as a lone "\r" and become empty here;
        // ParseRDALine refuses them later.
        for (QString& l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        // The queued call moves the work to the application object's thread, where `alive` can be
        // tested and widgets touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, lines, merge, done] {
                // A failed merge ends in a message here, so that `done` still runs. An empty
                // download skips the merge without a message.
                try {
                    if (alive && !lines.isEmpty() && merge)
                        merge(lines);
                } catch (const std::exception& e) {
                    MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
                }
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
