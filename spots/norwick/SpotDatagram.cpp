/*
 * Builds the XML text that describes one spot and decides whether a call and frequency belong to a
 * beacon. SpotDatagram joins the elements in a fixed order, and Element wraps each value without
 * escaping it, so free text passes through SpotXmlText first. The status block is inserted
 * untouched and must already be finished XML. The beacon test stands apart from the datagram and
 * uses only its arguments and constant tables.
 */
#include "SpotDatagram.h"
#include "Utils/core/Utils_String.h"
#include "Utils/station/Spot.h"
#include <QStringList>

namespace {

// Hertz as kilohertz with two decimals (rounded half up) and ".".
QString KiloHertzText(uint64_t freqHz)
{
    // Works in units of 10 Hz: 14025125 becomes 1402513 and then "14025.13". The padding keeps a
    // small remainder at two digits, so 7000040 gives "7000.04", not "7000.4".
    const uint64_t tens = (freqHz + 5) / 10;
    return QString::number(tens / 100) + u'.' + QString::number(tens % 100).rightJustified(2, u'0');
}

QString Element(const char* tag, const QString& value)
{
    const QString name = QString::fromLatin1(tag);
    return QStringLiteral("     <") + name + u'>' + value + QStringLiteral("</") + name + QStringLiteral(">\r\n");
}

}  // namespace

QString SpotXmlText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    // One pass over the source text, so the & that an escape brings in is not escaped a second
    // time.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        // CR and LF are dropped here too, which keeps a value on one line.
        default:
            // XML 1.0 has no form for the other control characters.
            if (c.unicode() >= 0x20 || c == u'\t')
                out += c;
        }
    }
    return out;
}

QByteArray SpotDatagram(const TSpot& spot, const QString& stationName, const QString& statusBlock)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<spot>\r\n");
    text += Element("app", QStringLiteral("Kavro"));
    text += Element("StationName", SpotXmlText(stationName));
    text += Element("dxcall", SpotXmlText(spot.GetDXCall()));
    text += Element("frequency", KiloHertzText(spot.Freq));
    text += Element("spottercall", SpotXmlText(spot.GetSpotterCall()));
    text += Element("timestamp", DateToStrByMask(QStringLiteral("YYYY-MM-DD"), spot.DateTimeSpot) + u' ' +
                                     TimeToStrByMask(QStringLiteral("HH:MM:SS"), spot.DateTimeSpot));
    text += Element("action", QStringLiteral("add"));
    text += Element("mode", SpotXmlText(spot.GetMode()));
    text += statusBlock;
    text += Element("comment", SpotXmlText(spot.GetInfo()));
    text += QStringLiteral("</spot>");
    return text.toUtf8();
}

const QStringList& BeaconTable()
{
    static const QStringList table = {
        QStringLiteral("4U1UN"), QStringLiteral("VE8AT"), QStringLiteral("W6WX"),  QStringLiteral("KH6RS"),
        QStringLiteral("ZL6B"),  QStringLiteral("VK6RBP"), QStringLiteral("JA2IGY"), QStringLiteral("RR9O"),
        QStringLiteral("VR2B"),  QStringLiteral("4S7B"),  QStringLiteral("ZS6DN"), QStringLiteral("5Z4B"),
        QStringLiteral("4X6TU"), QStringLiteral("OH2B"),  QStringLiteral("CS3B"),  QStringLiteral("LU4AA"),
        QStringLiteral("OA4B"),  QStringLiteral("YV5B"),
    };
    return table;
}

bool IsBeaconSpot(const QString& call, uint64_t freqHz)
{
    // The suffix decides alone, on any frequency. A table call also needs a beacon frequency:
    // 4U1UN on 14100000 is a beacon, on 14025000 an ordinary spot.
    if (call.endsWith(QStringLiteral("/B"), Qt::CaseSensitive))
        return true;
    if (!BeaconTable().contains(call, Qt::CaseSensitive))
        return false;
    static constexpr uint64_t ranges[][2] = {
        {14099000, 14101000}, {18109000, 18111000}, {21149000, 21151000}, {24929000, 24931000}, {28199000, 28201000},
    };
    for (const auto& r : ranges)
        if (freqHz >= r[0] && freqHz <= r[1])
            return true;
    return false;
}
