#pragma once
// CPU time of another process, from /proc, for the benchmarks that run a
// program of the tree beside them.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <unistd.h>

// User and system CPU seconds of a process (0 when it is gone).
inline double CpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}
