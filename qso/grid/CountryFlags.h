#pragma once
// The country flags of the QSO grids: the flag images of the desktop's flag
// set (Debian's famfamfam-flag-png, one PNG per ISO 3166 code), found for a
// DXCC entity (its ADIF code) through a table of our own.
#include <QHash>
#include <QImage>
#include <QString>

// The flag set's name of an entity's flag: its ISO 3166 alpha-2 code in
// lower case ("england", "scotland" and "wales" for those three); empty
// when the entity has none (an international body, Antarctica, a reef).
QString FlagCodeOfEntity(int adifCode);

class TCountryFlags {
public:
    // The 16 x 11 pixel flags of famfamfam-flag-png.
    static QString DefaultFolder();
    explicit TCountryFlags(QString folder = DefaultFolder());
    bool Available() const;
    // The entity's flag, read once; a null image when it has none.
    const QImage& FlagOfEntity(int adifCode) const;
    // The flag of the country whose main prefix is `mainPrefix` (a log's
    // "Country" field), through the loaded country tables.
    const QImage& FlagOfMainPrefix(const QString& mainPrefix) const;

private:
    QString FFolder;
    mutable QHash<int, QImage> FByEntity;
    mutable QHash<QString, int> FEntityOfPrefix;
};
TCountryFlags& CountryFlags();
