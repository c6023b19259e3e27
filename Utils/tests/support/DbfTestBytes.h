#pragma once
// DBF tables as bytes, written field by field as another program would, and
// a file's MD5: the fixtures of the DBF class and of the DBF imports.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

struct TDbfFixField {
    const char* Name;
    char Type;
    int Len;
};

// A table as bytes, written field by field as another program would: the
// descriptors, 0x0D, `gap` bytes counted in headLen, the records, and the
// end-of-file byte when asked.
inline QByteArray DbfBytes(const std::vector<TDbfFixField>& fields, const std::vector<QByteArray>& records, int gap = 0, bool eofMark = true)
{
    int recLen = 1;
    for (const auto& f : fields)
        recLen += f.Len;
    QByteArray b(32, '\0');
    b[0] = 3;
    b[1] = 24;
    b[2] = 5;
    b[3] = 17;
    const int n = int(records.size());
    const int headLen = 32 + 32 * int(fields.size()) + 1 + gap;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = char((n >> (8 * i)) & 0xFF);
    b[8] = char(headLen & 0xFF);
    b[9] = char(headLen >> 8);
    b[10] = char(recLen & 0xFF);
    b[11] = char(recLen >> 8);
    for (const auto& f : fields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.Name);
        d.replace(0, name.size(), name);
        d[11] = f.Type;
        d[16] = char(f.Len);
        b += d;
    }
    b += char(0x0D);
    b += QByteArray(gap, 'G');
    for (const QByteArray& r : records) {
        EXPECT_EQ(r.size(), recLen) << r.constData();
        b += r;
    }
    if (eofMark)
        b += char(0x1A);
    return b;
}

// One record of a fixture: the flag, then C fields left-aligned and the
// others right-aligned in their widths.
inline QByteArray Rec(const std::vector<TDbfFixField>& fields, char flag, const std::vector<const char*>& values)
{
    QByteArray r(1, flag);
    for (size_t i = 0; i < fields.size(); ++i) {
        const QByteArray v(values.at(i));
        r += fields[i].Type == 'C' ? v.leftJustified(fields[i].Len, ' ', true) : v.rightJustified(fields[i].Len, ' ', true);
    }
    return r;
}

inline QByteArray Md5(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}
