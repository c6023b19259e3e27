// The settings file (TZrIniFile): the file is loaded, every entry read
// through the typed readers, saved and loaded again.
// Oracle: a second load gives the same entries as the first whenever the
// ANSI code page holds their text (the file is written in it), and a
// second save changes nothing more.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFont>
#include <QStringList>
#include <vector>

namespace {

QStringList EntriesOf(const TZrIniFile& ini)
{
    QStringList out;
    for (int i = 0; i < ini.Count(); ++i) {
        const TNameValueRec r = ini.Entry(i);
        out << r.Name() + QLatin1Char('=') + r.Value();
    }
    return out;
}

// Every value through every typed reader: none may fail on any text.
void ReadAll(const TZrIniFile& ini)
{
    QStringList sections;
    ini.GetSectionList(sections);
    for (const QString& section : sections) {
        QStringList keys;
        ini.ReadSection(section, keys);
        for (const QString& key : keys) {
            ini.ReadInteger(section, key, 0, false);
            ini.ReadInt64(section, key, 0, false);
            ini.ReadUInt64(section, key, 0, false);
            ini.ReadIntegerHex(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadChar(section, key, QChar());
            ini.ReadFloat(section, key, 0);
            ini.ReadColor(section, key, Qt::black);
            ini.ReadRect(section, key, QRect());
            ini.ReadPoint(section, key, QPoint());
            ini.ReadStringWithoutMarks(section, key, QString());
            QStringList list;
            ini.ReadStringToStrings(list, section, key, QString(), QStringLiteral(","));
            ini.ReadList(section, key, list);
            QFont font;
            QColor colour;
            try {
                ini.ReadFont(font, section, key, QFont(), &colour);
            } catch (const EZrException&) {
                // An unreadable colour field is reported by throwing.
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QString first = FuzzWriteFile(QStringLiteral("settings.ini"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString second = FuzzInit() + QStringLiteral("fuzz/settings-saved.ini");

    TZrIniFile ini(first);
    ini.SaveWhenExit = false;
    const QStringList loaded = EntriesOf(ini);
    ReadAll(ini);
    FUZZ_CHECK(ini.SaveIniFileAs(second));

    TZrIniFile again(second);
    again.SaveWhenExit = false;
    const QStringList reloaded = EntriesOf(again);
    if (AnsiCanHold(loaded.join(QString())))
        FUZZ_CHECK_MSG(reloaded == loaded, QStringLiteral("first: %1\nagain: %2").arg(loaded.join(u'|'), reloaded.join(u'|')));

    FUZZ_CHECK(again.SaveAnyWay());
    TZrIniFile third(second);
    third.SaveWhenExit = false;
    FUZZ_CHECK(EntriesOf(third) == reloaded);
    return 0;
}
