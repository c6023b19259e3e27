#pragma once
#include "Utils/tests/support/TestSupport.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTypes.h"
#include <QStringList>
#include <QString>
#include <functional>
#include <ostream>

// The message of the engine error f raises, or "no error".
inline QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Volga::EVolgaError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// The texts of one field in the current sort order.
inline QStringList Column(Volga::TVolgaDataset& t, const QString& field)
{
    QStringList out;
    for (int i = 0; i < t.RecordCount(); ++i)
        out << t.TextOf(t.SortListRecord(i), *t.FieldByName(field));
    return out;
}
