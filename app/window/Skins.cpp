#include "Skins.h"
#include "Utils/core/Utils_Path.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

QStringList SkinFileNames(const QString& programFolder)
{
    return QDir(JoinPath(programFolder, QStringLiteral("Skins"))).entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
}

bool ApplySkin(const QString& programFolder, const QString& skinName)
{
    const QStringList skins = SkinFileNames(programFolder);
    // Only a file of the list: a stored name never reaches outside Skins/.
    const QString name = skins.contains(skinName) ? skinName : skins.value(0);
    if (name.isEmpty())
        return false;
    QFile file(JoinPath(JoinPath(programFolder, QStringLiteral("Skins")), name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

bool ApplyVisualStyle(const QString& styleName)
{
    QStyle* style = QStyleFactory::create(styleName.isEmpty() ? QStringLiteral("Windows") : styleName);
    if (!style)
        return false;
    QApplication::setStyle(style);
    return true;
}
