#pragma once
// Shared by the spot tests: texts handed over on the reader's thread and
// read on the test's.
#include <QMutex>
#include <QString>
#include <QStringList>

struct TThreadTexts {
    mutable QMutex Lock;
    QStringList Items;
    void Add(const QString& text)
    {
        QMutexLocker l(&Lock);
        Items << text;
    }
    QStringList Get() const
    {
        QMutexLocker l(&Lock);
        return Items;
    }
};
