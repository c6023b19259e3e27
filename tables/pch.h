#pragma once
// Precompiled Qt headers of the table engine (no module umbrella headers).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>
