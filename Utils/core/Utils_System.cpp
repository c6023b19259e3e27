/*
 * Answers questions about the process and its machine: arguments, folders, ports, addresses, build
 * date. Most functions are independent and read the system afresh at each call; the build date is
 * kept after its first reading. The data folder draws on several of them: the arguments are
 * searched for an option, whose value is then resolved against the user's data home. Failures
 * mostly come back as an empty, false or fallback value, while the global mutex and the program
 * file's date raise EZrException.
 */
#include "Utils_System.h"
#include "Utils_Path.h"
#include "Utils_String.h"
#include "Utils_Sync.h"
#include "ZrException.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QInputMethod>
#include <QLocale>
#include <QNetworkInterface>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#ifndef KAVRO_VERSION_MAJOR
// The test above looks at the major number alone, so a build that defines it must define the other
// two as well.
#define KAVRO_VERSION_MAJOR 0
#define KAVRO_VERSION_MINOR 0
#define KAVRO_VERSION_BUILD 0
#endif

// --- Command line and environment -----------------------------------------

QStringList SplitCommandLine(const QString& text)
{
    QStringList tokens;
    const int n = text.size();
    int i = 0;
    for (;;) {
        // Repeats because blanks and empty quote pairs may alternate. The text "" /D="my data" x
        // gives the two tokens /D=my data and x; the empty pair yields none.
        for (;;) {
            while (i < n && text[i].unicode() <= ' ')
                ++i;
            if (i + 1 < n && text[i] == QLatin1Char('"') && text[i + 1] == QLatin1Char('"'))
                i += 2;
            else
                break;
        }
        if (i >= n)
            break;
        QString token;
        bool quoted = false;
        // A quote only switches the state and is not copied, so it may open in the middle of a
        // token. Without a closing quote the token runs to the end of the text.
        while (i < n && (quoted || text[i].unicode() > ' ')) {
            if (text[i] == QLatin1Char('"'))
                quoted = !quoted;
            else
                token += text[i];
            ++i;
        }
        tokens << token;
    }
    return tokens;
}

namespace {
QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    // Before the application object exists, the arguments come from the kernel, separated by zero
    // bytes. Empty arguments are dropped on this path.
    QFile f(QStringLiteral("/proc/self/cmdline"));
    QStringList args;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& a : f.readAll().split('\0'))
            if (!a.isEmpty())
                args << QString::fromLocal8Bit(a);
    return args;
}

QString withSlash(const QString& folder)
{
    // An empty path stays empty; a slash added to it would name the root folder.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}
}

QString GetCmdLineParamValue(const QString& name)
{
    return GetCmdLineParamValue(name, processArguments());
}

QString GetCmdLineParamValue(const QString& name, const QStringList& tokens)
{
    const QString upper = name.toUpper();
    const QString slash = QLatin1Char('/') + upper + QLatin1Char('=');
    const QString dash = QLatin1Char('-') + upper + QLatin1Char('=');
    for (const QString& t : tokens) {
        const QString u = t.toUpper();
        // Both prefixes have the same length, so the size of one serves for either. The value is
        // cut from the original token to keep its case: with the name D, "-d=Abc" gives "Abc".
        if (u.startsWith(slash) || u.startsWith(dash))
            return t.mid(slash.size());
    }
    return {};
}

QString ExpandEnvPaths(const QString& path)
{
    struct Var {
        const char* name;
        QString fallback;
    };
    const QString home = QDir::homePath();
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    const QString temp = QDir::tempPath();
    // An empty fallback removes the variable from the path: with SYSTEMDRIVE unset,
    // "%SYSTEMDRIVE%/data" becomes "/data".
    const Var vars[] = {
        {"ALLUSERSPROFILE", QStringLiteral("/usr/share")},
        {"APPDATA", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
        {"COMMONPROGRAMFILES", QStringLiteral("/usr/lib")},
        {"PROGRAMFILES", QStringLiteral("/usr")},
        {"SYSTEMDRIVE", QString()},
        {"SYSTEMROOT", QString()},
        {"TEMP", temp},
        {"TMP", temp},
        {"USERNAME", user},
        {"USERPROFILE", home},
        {"WINDIR", QString()},
    };
    QString result = path;
    // Replaced in table order on the growing result, so a value that itself contains a later
    // variable is expanded too. Names outside the table stay as written.
    for (const Var& v : vars) {
        const QString key = QLatin1Char('%') + QLatin1String(v.name) + QLatin1Char('%');
        if (!result.contains(key))
            continue;
        QString value = qEnvironmentVariable(v.name);
        // A variable that is set but empty counts as unset.
        if (value.isEmpty())
            value = v.fallback;
        result.replace(key, value);
    }
    return result;
}

QString GetTempFolder() { return withSlash(QDir::tempPath()); }

QString GetProgramFilesFolder() { return QStringLiteral("/usr/"); }

QString GetLocalAppDataFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString GetDataFolderPath() { return GetDataFolderPath(processArguments()); }

QString GetDataFolderPath(const QStringList& tokens)
{
    const QString base = GetLocalAppDataFolder() + QStringLiteral("Kavro/");
    QString d = GetCmdLineParamValue(QStringLiteral("D"), tokens);
    if (d.isEmpty())
        return base;
    // Backslashes are turned first, so that the test for a relative path and cleanPath see the
    // separators of this system.
    d.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(d))
        d = JoinPath(base, d);
    // cleanPath resolves ".." and drops a trailing slash, which withSlash puts back:
    // "/srv/a/../b/" becomes "/srv/b/".
    return withSlash(QDir::cleanPath(d));
}

bool IsWow64() { return false; }

bool IsUnderDebugger()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The label is ten characters long, hence mid(10). The number after it is the tracer's process
    // id, 0 when there is none.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    return false;
}

int GetWindowsVersionCode() { return 100; }

bool IsKeyboardLayoutInstalled(uint16_t primaryLangId)
{
    // The platform's primary language identifiers of the languages a station
    // operator is likely to type.
    static const struct {
        uint16_t id;
        QLocale::Language language;
    } table[] = {
        {0x01, QLocale::Arabic},    {0x02, QLocale::Bulgarian},  {0x05, QLocale::Czech},
        {0x06, QLocale::Danish},    {0x07, QLocale::German},     {0x08, QLocale::Greek},
        {0x09, QLocale::English},   {0x0A, QLocale::Spanish},    {0x0B, QLocale::Finnish},
        {0x0C, QLocale::French},    {0x0D, QLocale::Hebrew},     {0x0E, QLocale::Hungarian},
        {0x10, QLocale::Italian},   {0x11, QLocale::Japanese},   {0x12, QLocale::Korean},
        {0x13, QLocale::Dutch},     {0x14, QLocale::NorwegianBokmal}, {0x15, QLocale::Polish},
        {0x16, QLocale::Portuguese}, {0x18, QLocale::Romanian},  {0x19, QLocale::Russian},
        {0x1A, QLocale::Croatian},  {0x1B, QLocale::Slovak},     {0x1D, QLocale::Swedish},
        {0x1F, QLocale::Turkish},   {0x22, QLocale::Ukrainian},  {0x23, QLocale::Belarusian},
        {0x24, QLocale::Slovenian}, {0x25, QLocale::Estonian},   {0x26, QLocale::Latvian},
        {0x27, QLocale::Lithuanian}, {0x3F, QLocale::Kazakh},
    };
    QList<QLocale::Language> present;
    for (const QString& name : QLocale::system().uiLanguages())
        present << QLocale(name).language();
    // Without a GUI application there is no input method to ask, and the interface languages alone
    // decide.
    if (auto app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QInputMethod* im = app->inputMethod())
            present << im->locale().language();
    // The id must be the bare primary part: 0x09 matches English, while a full identifier such as
    // 0x0409 matches no row and gives false.
    for (const auto& e : table)
        if (e.id == primaryLangId)
            return present.contains(e.language);
    return false;
}

// --- Ports and network ------------------------------------------------------

void GetComPortsList(QStringList& list, bool fromRegistry)
{
    if (fromRegistry) {
        QStringList names;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            names << info.portName();
        // Sorted before being added, so entries already in the caller's list keep their places.
        // The order is that of text: ttyUSB10 comes before ttyUSB2.
        std::sort(names.begin(), names.end());
        list << names;
        return;
    }
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"})
        for (int i = 0; i < 10; ++i)
            list << QLatin1String(prefix) + QString::number(i);
}

void GetLptPortsList(QStringList& list)
{
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("parport%1").arg(i);
        const QByteArray path = QFile::encodeName(QStringLiteral("/dev/") + name);
        // O_NONBLOCK asks the driver not to hold up the open, and O_NOCTTY keeps the device from
        // becoming the controlling terminal. A port that exists but refuses this user is left out.
        int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            list << name;
        }
    }
}

bool IsValidIPv4(const QString& text)
{
    if (text.size() >= 16)
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

QString GetLocalHostName() { return QHostInfo::localHostName(); }

QString GetLocalIPAddress()
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // Up is the administrative state and running means the link is usable; both are needed, so
        // an unplugged card does not supply the address.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nic.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

// Loopback addresses are skipped in the search, so this value can only be its fallback.
bool HasNetworkAddress() { return GetLocalIPAddress() != QLatin1String("127.0.0.1"); }

// --- Synchronisation and time ---------------------------------------------

std::unique_ptr<TZrNamedMutex> CreateGlobalMutex(const QString& name, bool owned)
{
    // The lock file's name is made safe by the mutex itself (":" and "\" become "_").
    auto mutex = std::make_unique<TZrNamedMutex>(QStringLiteral("Global\\") + name);
    if (!mutex->IsOpen())
        throw EZrException(QStringLiteral("Error CreateMutex: %1").arg(mutex->ErrorText()));
    // A single try without waiting. When another holder has the lock this is no error: the mutex
    // comes back open but not held, and the caller must ask IsHeld().
    if (owned)
        mutex->Acquire(0);
    return mutex;
}

TDateTime TruncToMinutes(TDateTime value)
{
    int64_t ms = DateTimeToMSecs(value);
    const int64_t minute = 60000;
    // The remainder of a negative number is negative in C++, so it is first brought into 0 to
    // 59999. This cuts towards the earlier minute on both sides of zero: 90500 gives 60000, -1
    // gives -60000, and -60000 stays.
    int64_t cut = ms >= 0 ? ms - ms % minute : ms - ((ms % minute) + minute) % minute;
    return MSecsToDateTime(cut);
}

bool PointInsideRect(const QPoint& p, const QRect& r)
{
    // QRect::right() is x() + width() - 1, so the edge is computed here instead. With x 10 and
    // width 5, 15 is inside and 16 is not.
    return p.x() >= r.x() && p.x() <= r.x() + r.width() && p.y() >= r.y() && p.y() <= r.y() + r.height();
}

bool RectsOverlap(const QRect& a, const QRect& b)
{
    // The rectangles overlap when their ranges meet on both axes. One from x 0 with width 10 and
    // one starting at x 10 share an edge and count.
    return a.x() <= b.x() + b.width() && b.x() <= a.x() + a.width() && a.y() <= b.y() + b.height() &&
           b.y() <= a.y() + a.height();
}

// --- Program version --------------------------------------------------------

TDateTime GetOwnBuildDateTime()
{
    QFileInfo info(ProgramFilePath());
    if (!info.exists())
        throw EZrException(QStringLiteral("Can not read the program file %1!").arg(info.filePath()));
    return QDateTimeToDateTime(info.lastModified().toUTC());
}

int ProgramMajorVersion() { return KAVRO_VERSION_MAJOR; }
int ProgramMinorVersion() { return KAVRO_VERSION_MINOR; }
int ProgramBuildNumber() { return KAVRO_VERSION_BUILD; }

namespace {
QDate buildDate()
{
    // Read once and kept, including a failure. The exception becomes an invalid date, so asking
    // for the version text does not raise.
    static const QDate date = [] {
        try {
            return DateTimeToQDate(GetOwnBuildDateTime());
        } catch (const EZrException&) {
            return QDate();
        }
    }();
    return date;
}
}

QString ProgramBuildDate()
{
    return buildDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString GetProgramVersionText()
{
    // The month through the program's month names, as every date by pattern.
    const QDate d = buildDate();
    // An invalid date is not converted but left empty, which gives a text such as "0.0 build 0
    // ()".
    const QString date = d.isValid() ? DateToStrByMask(QStringLiteral("DD-MMM-YYYY"), QDateToDateTime(d)) : QString();
    return QStringLiteral("%1.%2 build %3 (%4)")
        .arg(ProgramMajorVersion())
        .arg(ProgramMinorVersion())
        .arg(ProgramBuildNumber())
        .arg(date);
}
