/*
 * Joins and compares folder paths, confines names from outside to a folder and finds the program's
 * own location. Apart from look-ups on disk the functions work on the text, and they share no
 * state.
 */
#include "Utils_Path.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    QString f = folder;
    // A lone "/" keeps its slash: "/a//" and "/b" join to "/a/b", "/" and "b" to "/b".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    QString n = name;
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    if (f == QLatin1String("/"))
        return f + n;
    return f + QLatin1Char('/') + n;
}

QString ConfineToFolder(const QString& folder, const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.contains(QChar(0)) || n.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(n))
        return {};
    if (n.size() >= 2 && n[1] == QLatin1Char(':'))
        return {};  // a drive letter
    const QStringList parts = n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        if (p == QLatin1String(".."))
            return {};
    QString base = QDir::cleanPath(QDir(folder).absolutePath());
    QString joined = QDir::cleanPath(JoinPath(base, parts.join(QLatin1Char('/'))));
    // The added "/" matters: without it "/data2/x" would pass as lying inside "/data".
    if (joined != base && !joined.startsWith(base + QLatin1Char('/')) && base != QLatin1String("/"))
        return {};
    return joined;
}

QString ProgramFilePath()
{
    QString p = QCoreApplication::applicationFilePath();
    // Qt knows no path before an application object exists; the kernel's link does.
    if (p.isEmpty())
        p = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return p;
}

QString ProgramFolder()
{
    return QFileInfo(ProgramFilePath()).absolutePath();
}

QString DefaultBackupFolder(const QString& dataFolder)
{
    return JoinPath(dataFolder, QStringLiteral("INI/"));
}

bool SameFolder(const QString& a, const QString& b)
{
    auto norm = [](const QString& path) {
        if (path.trimmed().isEmpty())
            return QString();
        const QFileInfo info(QDir::fromNativeSeparators(path));
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString x = norm(a);
    // An empty path equals nothing, not even another empty one.
    return !x.isEmpty() && x == norm(b);
}
