/*
 * Paints the cells of the log grid and holds what that needs: the flag images, the colour settings
 * and the rules that choose a cell's background. TLogGridDelegate::paint calls PaintCell and then
 * adds the grid lines. PaintCell gets the background from GetLogGridCellParams, draws flag, QSL,
 * photo, striped call and print queue cells itself, and sends the rest through the style or
 * through a quicker route meant to look the same. The quicker route keeps its measurements in
 * unlocked static tables, so painting has to stay on one thread. Columns are found through
 * FFields, which must be resolved again when the data set's fields change.
 */
#include "LogGridPaint.h"
#include "CountryFlags.h"
#include "GridColumns.h"
#include "log/LogTableModel.h"
#include "log/QSORecordOps.h"
#include "controls/ShowMessagesForm.h"
#include "qso/call/CallSignKey.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStaticText>
#include <QStyle>
#include <QTableView>
#include <cmath>
#include <utility>

namespace {

// The platform's standard 16-colour palette.
const QRgb FlagPalette[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                              0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

const QColor White(255, 255, 255);

// An invalid colour counts as white, and the colour rules below treat white as "no colour set".
bool IsWhite(const QColor& c) { return !c.isValid() || c.rgb() == White.rgb(); }

}  // namespace

void TFlagImages::SetData(QByteArray bytes)
{
    FData = std::move(bytes);
    // One empty image for each flag, decoded by Flag on first use. Data and cache must change
    // together, since Flag indexes the cache by the count taken from the data.
    FCache.assign(size_t(Count()), QImage());
}

QString TFlagImages::LoadFile(const QString& path)
{
    // The old flags go first, so a failed load leaves no flags at all and not those of an earlier
    // file.
    SetData({});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Error open flags.dll");
    const QByteArray bytes = f.readAll();
    if (bytes.size() < f.size())
        return QStringLiteral("Can't read flag file!");
    SetData(bytes);
    return QString();
}

// Unpacks one record of palette indexes, two pixels to a byte with the left one in the high half.
// A row of 18 pixels takes 9 bytes; a byte 0x9F gives entry 9, red, and then entry 15, white.
QImage TFlagImages::Decode(const char* record)
{
    QImage img(Width, Height, QImage::Format_RGB32);
    constexpr int rowBytes = Width / 2;  // 9
    for (int r = 0; r < Height; ++r) {
        const unsigned char* src = reinterpret_cast<const unsigned char*>(record) + r * rowBytes;
        // The record's rows run from the bottom up, so its first row goes to the last scan line.
        QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(Height - 1 - r));
        for (int b = 0; b < rowBytes; ++b) {
            dst[2 * b] = FlagPalette[src[b] >> 4];
            dst[2 * b + 1] = FlagPalette[src[b] & 0x0F];
        }
    }
    return img;
}

// The reference points into FCache and holds until the next SetData. With no flags loaded it is a
// null image, which callers have to test for.
const QImage& TFlagImages::Flag(int n) const
{
    static const QImage none;
    const int count = Count();
    if (count == 0)
        return none;
    // Flags are numbered from 1, and a number out of range shows flag 1.
    if (n <= 0 || n > count)
        n = 1;
    QImage& cached = FCache[size_t(n - 1)];
    // Records lie in reverse order of their numbers: of 300 flags, number 300 is at the start of
    // the data and number 1 is record 299, the last.
    if (cached.isNull())
        cached = Decode(FData.constData() + qsizetype(count - n) * RecordSize);
    return cached;
}

TFlagImages& FlagImages()
{
    static TFlagImages images;
    return images;
}

void LoadFlagsFile(const QString& programFolder)
{
    const QString problem = FlagImages().LoadFile(programFolder + QStringLiteral("/flags.dll"));
    // PaintCell prefers the desktop's flag set, so a problem with flags.dll is worth a message
    // only when that set is missing too.
    if (!problem.isEmpty() && !CountryFlags().Available())
        AddMessageLine(problem + QStringLiteral(": the flag column shows no flags"), false);
}

TGridLookSettings& GridLookSettings()
{
    static TGridLookSettings settings;
    return settings;
}

namespace {

// The keys of section "GridForm": colours, then switches.
const std::pair<const char*, QColor TGridLookSettings::*> GridLookColors[] = {
    {"SelectQSOColor", &TGridLookSettings::SelectQSOColor}, {"RColor", &TGridLookSettings::RColor},
    {"SColor", &TGridLookSettings::SColor}, {"RSColor", &TGridLookSettings::RSColor},
    {"SQSLRequestColor", &TGridLookSettings::SQSLRequestColor}, {"NColor", &TGridLookSettings::NColor},
    {"R_LoTW_Color", &TGridLookSettings::R_LoTW_Color}, {"R_eQSL_Color", &TGridLookSettings::R_eQSL_Color},
    {"R_Clublog_Color", &TGridLookSettings::R_Clublog_Color}, {"R_Hamlog_Color", &TGridLookSettings::R_Hamlog_Color}};
// Tying each key to a member lets ReadGridLookSettings read the switches in a loop, so a new one
// needs only its line here. WriteGridLookColors goes through the colour table alone and leaves
// these keys as they are.
const std::pair<const char*, bool TGridLookSettings::*> GridLookSwitches[] = {
    {"ZebraMenu_Checked", &TGridLookSettings::Zebra}, {"QSLColorMenu_Checked", &TGridLookSettings::QSLColor},
    {"QSLPictureMenu_Checked", &TGridLookSettings::QSLPicture}, {"OnlyPaperQSLColorMenu_Checked", &TGridLookSettings::OnlyPaperQSLColor},
    {"UseColorLoTWMenu_Checked", &TGridLookSettings::UseColorLoTW}, {"UseColoreQSLMenu_Checked", &TGridLookSettings::UseColoreQSL},
    {"UseColorClublogMenu_Checked", &TGridLookSettings::UseColorClublog}, {"UseColorHamlogMenu_Checked", &TGridLookSettings::UseColorHamlog}};

}  // namespace

void ReadGridLookSettings(const TZrIniFile& ini)
{
    TGridLookSettings& s = GridLookSettings();
    // A freshly made struct supplies the defaults, so a key missing from the file puts its setting
    // back to the default and does not keep the value in force.
    const TGridLookSettings d;
    const QString sec = QStringLiteral("GridForm");
    for (const auto& [key, member] : GridLookColors)
        s.*member = ini.ReadColor(sec, QLatin1String(key), d.*member);
    for (const auto& [key, member] : GridLookSwitches)
        s.*member = ini.ReadBool(sec, QLatin1String(key), d.*member);
}

void WriteGridLookColors(TZrIniFile& ini)
{
    const TGridLookSettings& s = GridLookSettings();
    for (const auto& [key, member] : GridLookColors)
        ini.WriteColor(QStringLiteral("GridForm"), QLatin1String(key), s.*member);
}

void TLogCellFields::Resolve(const TZrDataSet& ds)
{
    auto f = [&](const char* name) { return ds.FieldIndex(QLatin1String(name)); };
    Call = f("Call"), BandADIF = f("BandADIF"), Mode = f("Mode"), SelectField = f("SelectField"), Color = f("Color");
    PrintQueue = f("PrintQueue"), QSLR = f("QSLR"), QSLS = f("QSLS"), QSLRequest = f("QSLRequest");
    LoTWR = f("LoTWR"), eQSLR = f("eQSLR"), ClublogR = f("ClublogR"), HamlogR = f("HamlogR");
    FlagNumer = f("FlagNumer"), Photo = f("Photo"), Country = f("Country");
    // PaintCell searches these two lists to decide which columns show a QSL picture and which of
    // the two pictures it is.
    ReceivedFlags = {QSLR, LoTWR, eQSLR, ClublogR, HamlogR};
    SentFlags = {QSLS, f("LoTWS"), f("eQSLS"), f("ClublogS"), f("HamlogS")};
}

namespace {

// A column outside the record, negative ones included, reads as null, and BoolAt makes false of
// that, so callers need no check of their own for a field without a column.
QVariant At(const TZrRecord& row, int field) { return field >= 0 && field < int(row.Values.size()) ? row[field] : QVariant(); }
bool BoolAt(const TZrRecord& row, int field) { return At(row, field).toBool(); }

}  // namespace

bool IsSameMode(const QString& recordMode, const QString& mode)
{
    TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    // With DXCCMode on, two modes are the same when they share a mode group. Without a main ini
    // file the names themselves are compared, ignoring case.
    if (main && main->ReadBool(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("DXCCMode"), false))
        return GetModeGroup(recordMode) == GetModeGroup(mode);
    return recordMode.compare(mode, Qt::CaseInsensitive) == 0;
}

// The rules are tried in a fixed order and the first that applies decides: greyed-out QSO,
// selected QSO, zebra stripes, then QSL status, and last the QSO's own colour or the column's.
// Moving a rule changes which colour wins.
QColor GetLogGridCellParams(const TZrDataSet& ds, const TLogCellFields& fields, const TZrRecord* row, int64_t recNo,
                            const QColor& gridColor, const QColor& columnColor, const TCellGreyOut& greyOut)
{
    if (!row || !ds.Active() || ds.IsEmpty())
        return gridColor;
    const TGridLookSettings& s = GridLookSettings();
    // Nothing is greyed unless both a call and a band are given; an empty mode matches any mode.
    if (!greyOut.Call.isEmpty() && At(*row, fields.Call).toString().compare(greyOut.Call, Qt::CaseInsensitive) == 0 &&
        !greyOut.Band.isEmpty() && At(*row, fields.BandADIF).toString() == greyOut.Band &&
        (greyOut.Mode.isEmpty() || IsSameMode(At(*row, fields.Mode).toString(), greyOut.Mode)))
        return QColor(0xC0, 0xC0, 0xC0);
    if (BoolAt(*row, fields.SelectField))
        return s.SelectQSOColor;
    QColor c = gridColor;
    // Zebra ends the search here, so own, column and QSL colours don't show while it is on. recNo
    // counts from 1, which gives the stripe to the second, fourth and following even records.
    if (s.Zebra)
        return recNo % 2 == 0 ? s.ZebraColor : gridColor;
    const QVariant own = At(*row, fields.Color);
    // White reads the same in either byte order, so it can be ruled out before the bytes are put
    // in place. A stored 0x0080FF then gives red 255, green 128 and blue 0.
    if (!own.isNull() && !IsWhite(QColor::fromRgb(QRgb(own.toUInt() & 0xFFFFFF) | 0xFF000000u)))
        // Stored as the platform writes a colour: 0x00BBGGRR.
        c = QColor(int(own.toUInt() & 0xFF), int((own.toUInt() >> 8) & 0xFF), int((own.toUInt() >> 16) & 0xFF));
    else if (!IsWhite(columnColor))
        c = columnColor;
    if (!s.QSLColor)
        return c;
    // Comes before the received and sent tests, so a QSO marked N keeps NColor whatever its QSL
    // status.
    if (At(*row, fields.PrintQueue).toString() == QLatin1String("N"))
        return s.NColor;
    bool r, sent;
    if (s.OnlyPaperQSLColor) {
        r = BoolAt(*row, fields.QSLR);
        sent = BoolAt(*row, fields.QSLS);
    } else {
        // The status functions ask for fields by name, so this way looks each one up again for
        // every cell, unlike the paper-only way with its resolved columns.
        auto value = [&](const QString& name) { return At(*row, ds.FieldIndex(name)); };
        r = GetReseiveQSLStatus(value);
        sent = GetSentQSLStatus(value);
    }
    // Must be tested before the single cases, or a QSO both received and sent would already have
    // left with RColor.
    if (r && sent)
        return s.RSColor;
    if (r)
        return s.RColor;
    if (sent)
        return s.SColor;
    if (BoolAt(*row, fields.QSLRequest))
        return s.SQSLRequestColor;
    return c;
}

std::vector<QColor> CallCellBands(const TZrRecord& row, const TLogCellFields& fields)
{
    const TGridLookSettings& s = GridLookSettings();
    std::vector<QColor> bands;
    // The order of this list is the order of the stripes from the top of the call cell. A service
    // counts only when it is switched on and its received field is true.
    const struct {
        bool on;
        int field;
        QColor color;
    } sources[] = {{s.UseColorLoTW, fields.LoTWR, s.R_LoTW_Color},
                   {s.UseColoreQSL, fields.eQSLR, s.R_eQSL_Color},
                   {s.UseColorClublog, fields.ClublogR, s.R_Clublog_Color},
                   {s.UseColorHamlog, fields.HamlogR, s.R_Hamlog_Color}};
    for (const auto& src : sources)
        if (src.on && BoolAt(row, src.field))
            bands.push_back(src.color);
    return bands;
}

TLogGridDelegate::TLogGridDelegate(TLogTableModel& model, QObject* parent) : QStyledItemDelegate(parent), FModel(model)
{
    ResolveFields();
    // Picture 0 is the blue arrow for sent, picture 1 the green tick for received; PaintCell picks
    // them by these indexes.
    for (int i = 0; i < 2; ++i) {
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(i ? QColor(0, 128, 0) : QColor(0, 0, 192), 2));
        if (i)
            g.drawPolyline(QPolygon({QPoint(2, 6), QPoint(5, 9), QPoint(10, 3)}));
        else
            g.drawPolyline(QPolygon({QPoint(2, 6), QPoint(10, 6), QPoint(7, 3), QPoint(10, 6), QPoint(7, 9)}));
        QSLPictures[i] = p;
    }
}

void TLogGridDelegate::ResolveFields() { FFields.Resolve(FModel.DataSet()); }

void TLogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o = option;
    // While the grid lacks the focus its selection is hidden, unless AlwaysShowSelection is set.
    // This is done on a copy of the option, and PaintCell sees only that copy.
    if (!AlwaysShowSelection && !(option.state & QStyle::State_HasFocus) && option.widget && !option.widget->hasFocus())
        o.state &= ~QStyle::State_Selected;
    PaintCell(painter, o, index);
    if (!RowLines && !ColumnLines)
        return;
    const QColor line = GridLineColor(option);
    const QRect r = option.rect;
    if (!(painter->renderHints() & QPainter::Antialiasing) && painter->deviceTransform().type() <= QTransform::TxTranslate) {
        // A line of one pixel without antialiasing covers the pixels a fill
        // of one pixel's width does, without a pen to set and put back.
        if (RowLines)
            painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
        if (ColumnLines)
            painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
        return;
    }
    // Scaled, rotated and antialiased painters come here, since a fill one unit wide no longer
    // matches one screen pixel for them.
    painter->save();
    painter->setPen(line);
    if (RowLines)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (ColumnLines)
        painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

QColor TLogGridDelegate::GridLineColor(const QStyleOptionViewItem& option) const
{
    // The style's hint for the grid's palette: the same for every cell of
    // a paint, and some styles derive it from the palette's colours.
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const qint64 palette = option.palette.cacheKey();
    // A changed palette has a new cache key, so a switch of colours refreshes the line colour
    // without any call from outside. One remembered entry is enough for a grid painting its cells
    // in a row.
    if (FLineColor.Style != style || FLineColor.Widget != w || FLineColor.Palette != palette) {
        FLineColor = {style, w, palette, QColor::fromRgba(uint(style->styleHint(QStyle::SH_Table_GridLineColor, &option, w)))};
    }
    return FLineColor.Color;
}

namespace {

// A cell text the common item painting lays out as one line of the cell's
// own font: printable ASCII, no check box or icon, no focus frame or editor,
// left to right, not right- or centre-aligned on a trailing space (the text
// layout lets trailing spaces hang out), and a style that paints item texts
// that way (not a style sheet's).
bool IsPlainCellText(const QStyleOptionViewItem& o, const QStyle* style)
{
    if (o.text.isEmpty() || o.direction != Qt::LeftToRight || (o.displayAlignment & Qt::AlignJustify) ||
        (o.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) ||
        (o.state & (QStyle::State_HasFocus | QStyle::State_Editing)) || style->inherits("QStyleSheetStyle"))
        return false;
    // The lower bound also keeps out tabs and line breaks, which drawing on a single line could
    // not place.
    for (const QChar c : o.text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    // back() needs a text that is not empty, which the first test has made sure of.
    return (o.displayAlignment & (Qt::AlignRight | Qt::AlignHCenter)) == 0 || o.text.back() != u' ';
}

// The shown (elided) text of a plain cell text, its advance and its shaped
// glyphs, by font, text and width: a grid page shows the same bands, modes,
// dates and calls again and again, and laying them out is most of a cell's
// text drawing. A text that fits is measured once and not elided.
struct TShownTextKey {
    QFont Font;
    QString Text;
    int Width;
    Qt::TextElideMode Mode;
    bool operator==(const TShownTextKey& o) const { return Width == o.Width && Mode == o.Mode && Text == o.Text && Font == o.Font; }
};
// Hashes the same four parts that operator== compares; a part added to one must go into the other,
// or equal keys could miss each other.
size_t qHash(const TShownTextKey& k, size_t seed = 0) { return qHashMulti(seed, k.Text, k.Width, int(k.Mode), k.Font); }
struct TShownText {
    QStaticText Shaped;
    qreal Advance;
};

const TShownText& ShownText(const QFont& font, const QString& text, int width, Qt::TextElideMode mode)
{
    // The returned reference holds only until the next call, since both an insert and the clearing
    // of a full table can move or drop the entry.
    static QHash<TShownTextKey, TShownText> cache;
    TShownTextKey key{font, text, width, mode};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // A full table is emptied whole. That bounds the memory when, for instance, dragging a column
    // edge asks for the same texts at many widths, and the visible cells soon fill it again.
    if (cache.size() >= 8192)
        cache.clear();
    const QFontMetricsF metrics(font);
    QString shown = text;
    qreal advance = metrics.horizontalAdvance(text);
    // The common painting elides a text wider than its rectangle only.
    if (mode != Qt::ElideNone && advance > width) {
        shown = QFontMetrics(font).elidedText(text, mode, width);
        advance = metrics.horizontalAdvance(shown);
    }
    QStaticText shaped(shown);
    shaped.setTextFormat(Qt::PlainText);
    // Shaped for a painter without transform; DrawPlainCellText uses this form only on a painter
    // that at most shifts its origin.
    shaped.prepare(QTransform(), font);
    return *cache.insert(std::move(key), {std::move(shaped), advance});
}

// The text rectangle of a plain cell as the style lays it out, less the
// focus frame margin, as offsets from the cell's rectangle: the same for
// every cell of a column, so asked of the style once for each column look.
struct TTextRectKey {
    const QStyle* Style;
    QSize Size;
    int Features, Alignment, Direction;
    bool operator==(const TTextRectKey& o) const
    {
        return Style == o.Style && Size == o.Size && Features == o.Features && Alignment == o.Alignment && Direction == o.Direction;
    }
};
size_t qHash(const TTextRectKey& k, size_t seed = 0)
{
    return qHashMulti(seed, quintptr(k.Style), k.Size.width(), k.Size.height(), k.Features, k.Alignment, k.Direction);
}

QRect PlainCellTextRect(const QStyleOptionViewItem& o, const QStyle* style)
{
    static QHash<TTextRectKey, QMargins> cache;
    // A style made anew may take the place of one deleted.
    static QPointer<const QStyle> lastStyle;
    // The QPointer turns null when the old style is deleted, so a new style at the same address
    // still differs here and the margins kept under that address are dropped.
    if (lastStyle != style) {
        cache.clear();
        lastStyle = style;
    }
    const TTextRectKey key{style, o.rect.size(), int(o.features), int(o.displayAlignment), int(o.direction)};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return o.rect - *it;
    if (cache.size() >= 1024)
        cache.clear();
    const QWidget* w = o.widget;
    // The common item painting keeps this margin plus one pixel free on both sides of a text, so
    // it has to be taken off here for the text to land in the same place.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w).adjusted(margin, 0, -margin, 0);
    const QRect& r = o.rect;
    // Kept as the gap on each side, so taking them from another cell's rectangle gives that cell's
    // text rectangle. A cell from x 100 to 199 with text from 103 to 196 stores 3 and 3.
    cache.insert(key, QMargins(textRect.left() - r.left(), textRect.top() - r.top(), r.right() - textRect.right(),
                               r.bottom() - textRect.bottom()));
    return textRect;
}

// Draws a plain cell text as the common item painting does: in the item's
// text rectangle less the focus frame margin, elided to its width, the line
// (ascent plus descent, rounded up) aligned in it, the pen of the item's
// text or selected text.
void DrawPlainCellText(QPainter* painter, const QStyleOptionViewItem& o, const QStyle* style, const QString& text)
{
    const QRect textRect = PlainCellTextRect(o, style);
    const QFontMetricsF metrics(o.font);
    const TShownText& shown = ShownText(o.font, text, textRect.width(), o.textElideMode);
    const int lineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
    int top = textRect.top();
    // The two halves are rounded down separately: a height of 20 and a line of 15 give 10 - 7 = 3,
    // where half the difference would give 2 and shift the text by a pixel against the style's.
    if ((o.displayAlignment & Qt::AlignVCenter) == Qt::AlignVCenter)
        top += textRect.height() / 2 - lineHeight / 2;
    else if (o.displayAlignment & Qt::AlignBottom)
        top += textRect.height() - lineHeight;
    qreal x = textRect.left();
    if (o.displayAlignment & (Qt::AlignRight | Qt::AlignHCenter)) {
        // In the layout's fixed point of 1/64 pixel.
        const qint64 room = qint64(textRect.width()) * 64 - qRound64(shown.Advance * 64);
        // With a width of 50 and an advance of 30.5 the room is 3200 - 1952 = 1248, so
        // right-aligned text moves by 19.5 pixels and centred text by 9.75.
        x += qreal((o.displayAlignment & Qt::AlignRight) ? room : room / 2) / 64;
    }
    // Disabled takes precedence over inactive; a grid in a window that is not active uses the
    // palette's inactive colours.
    QPalette::ColorGroup group = (o.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(o.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(o.rect);
    painter->setFont(o.font);
    painter->setPen(o.palette.color(group, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    // A shaped text is placed for the transform it was prepared for: a
    // scaled painter (a high-density screen) lays the text out anew.
    if (painter->deviceTransform().type() <= QTransform::TxTranslate)
        painter->drawStaticText(QPointF(x, top), shown.Shaped);
    else
        painter->drawText(QPointF(x, top + metrics.ascent()), shown.Shaped.text());
    painter->restore();
}

// Whether the style paints the item's background as a plain fill of its
// background brush, with nothing over it but the text: a style whose item
// painting is the common one, no check box, icon, selection, focus frame
// or editor.
bool IsPlainCellBackground(const QStyleOptionViewItem& o, const QStyle* style)
{
    if ((o.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) ||
        (o.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)) ||
        o.backgroundBrush.style() != Qt::SolidPattern || style->inherits("QStyleSheetStyle"))
        return false;
    // A style not named here is painted through drawControl, so an unknown style costs time but
    // keeps its own look.
    const QString name = style->name();
    return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void TLogGridDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TZrDataSet& ds = FModel.DataSet();
    // Without an active data set or a record for the row there is nothing to colour by, and the
    // standard painting takes over.
    const TZrRecord* row = ds.Active() ? FModel.Record(index.row()) : nullptr;
    if (!row) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int field = index.column();
    const TGridLookSettings& s = GridLookSettings();
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const QColor gridColor = view ? view->palette().color(QPalette::Base) : QColor(White);
    const QVariant columnColor = index.data(Qt::BackgroundRole);
    // Rows count from 0 and records from 1, so the first row is odd and keeps the grid's colour
    // under zebra stripes.
    const QColor back = GetLogGridCellParams(ds, FFields, row, index.row() + 1, gridColor,
                                             columnColor.isValid() ? columnColor.value<QColor>() : QColor(), GreyOut);
    const bool selected = option.state & QStyle::State_Selected;
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>();
    QColor textColor = option.palette.color(QPalette::Text);
    if (const QVariant c = index.data(Qt::ForegroundRole); c.isValid())
        textColor = c.value<QColor>();
    const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QRect r = option.rect;
    // Writes the text of the specially drawn cells, with two pixels free on either side. Bold is
    // only ever added, so a bold column font stays bold.
    auto text = [&](const QString& t, const QColor& color, bool bold) {
        QFont tf = font;
        tf.setBold(bold || tf.bold());
        painter->setFont(tf);
        painter->setPen(color);
        const QRect tr = r.adjusted(2, 0, -2, 0);
        painter->drawText(tr, int(align), QFontMetrics(tf).elidedText(t, Qt::ElideRight, tr.width()));
    };
    painter->save();
    // Keeps a flag or picture larger than its cell from spilling into the neighbours.
    painter->setClipRect(r);
    if (field == FFields.FlagNumer) {
        // The flag column has its own background: neither the highlight nor the QSL colours reach
        // it, and only SelectField changes the fill.
        painter->fillRect(r, BoolAt(*row, FFields.SelectField) ? s.SelectQSOColor : QColor(0, 255, 255));
        // The flag of the QSO's country from the desktop's flag set; flags.dll
        // by flag number where there is no country or that set is missing.
        const QString country = FFields.Country >= 0 ? At(*row, FFields.Country).toString() : QString();
        const QImage* flag = nullptr;
        if (!country.isEmpty() && CountryFlags().Available())
            flag = &CountryFlags().FlagOfMainPrefix(country);
        else
            flag = &FlagImages().Flag(At(*row, field).isNull() ? 1 : At(*row, field).toInt());
        // With no flags loaded the image is null and the cell keeps just its fill.
        if (!flag->isNull())
            painter->drawImage(r.center() - QPoint(flag->width() / 2, flag->height() / 2), *flag);
    } else if (s.QSLPicture && (std::find(FFields.ReceivedFlags.begin(), FFields.ReceivedFlags.end(), field) != FFields.ReceivedFlags.end() ||
                                std::find(FFields.SentFlags.begin(), FFields.SentFlags.end(), field) != FFields.SentFlags.end())) {
        painter->fillRect(r, selected ? option.palette.color(QPalette::Highlight) : back);
        if (BoolAt(*row, field)) {
            const bool received = std::find(FFields.ReceivedFlags.begin(), FFields.ReceivedFlags.end(), field) != FFields.ReceivedFlags.end();
            const QPixmap& pic = QSLPictures[received ? 1 : 0];
            painter->drawPixmap(r.center() - QPoint(pic.width() / 2, pic.height() / 2), pic);
        }
    } else if (field == FFields.Photo) {
        painter->fillRect(r, selected ? option.palette.color(QPalette::Highlight) : back);
        if (!At(*row, field).toByteArray().isEmpty() || !At(*row, field).toString().isEmpty())
            text(QStringLiteral("PIC"), textColor, false);
    } else if (field == FFields.Call && s.QSLColor && !CallCellBands(*row, FFields).empty()) {
        const std::vector<QColor> bands = CallCellBands(*row, FFields);
        // The last stripe takes what the division leaves over: a height of 20 with three stripes
        // gives 6, 6 and 8.
        const int h = r.height() / int(bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            const int top = r.top() + int(i) * h;
            painter->fillRect(QRect(r.left(), top, r.width(), i + 1 == bands.size() ? r.bottom() - top + 1 : h), bands[i]);
        }
        text(At(*row, field).toString(), textColor, false);
        // A selected call cell gets an outline and not a fill, so its stripes stay visible. The
        // rectangle is one pixel smaller because drawRect's lines fall just outside the given
        // width and height.
        if (selected) {
            painter->setPen(option.palette.color(QPalette::Highlight));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    } else if (field == FFields.PrintQueue && (At(*row, field).toString() == QLatin1String("Q") || At(*row, field).toString() == QLatin1String("P"))) {
        const bool q = At(*row, field).toString() == QLatin1String("Q");
        painter->fillRect(r, q ? QColor(0, 0x80, 0) : QColor(0, 0, 255));
        text(At(*row, field).toString(), QColor(255, 255, 0), true);
    } else {
        // Undoes the save and the clip made above before the style takes over. Each way out of
        // this branch therefore returns directly; running on to the restore at the end would undo
        // one save too many.
        painter->restore();
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // Set after initStyleOption, which puts the model's background brush there and would
        // overwrite the colour chosen here.
        o.backgroundBrush = back;
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const bool plainText = IsPlainCellText(o, style);
        // An ordinary cell takes one of three ways. In the Fusion style an unselected plain text
        // is filled and drawn directly, a selected one gets its background from the style and its
        // text from DrawPlainCellText, and a cell with the focus or text beyond ASCII goes to the
        // style entirely.
        if ((plainText || o.text.isEmpty()) && IsPlainCellBackground(o, style)) {
            painter->fillRect(o.rect, o.backgroundBrush);
            if (plainText)
                DrawPlainCellText(painter, o, style, o.text);
            return;
        }
        if (!plainText) {
            style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
            return;
        }
        // The style paints the background and the selection; the text goes
        // where its text layout would put it, without laying it out.
        const QString cellText = std::exchange(o.text, QString());
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        DrawPlainCellText(painter, o, style, cellText);
        return;
    }
    painter->restore();
}

int GridFieldKeyMode(const QString& fieldName)
{
    // Field names are matched with their case, and a field not listed gives -1, which createEditor
    // takes as no key filter.
    static const QHash<QString, int> modes = {{"Call", cskCall},    {"Mode", cskCall},    {"Operator", cskCall}, {"Via", cskCall},
                                              {"Country", cskCall}, {"P150C", cskCall},   {"Prefix", cskCall},   {"WWLoc", cskLocator},
                                              {"IOTA", cskIOTA},    {"State", cskState}, {"MyState", cskState}};
    return modes.value(fieldName, -1);
}

QWidget* TLogGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TZrDataSet& ds = FModel.DataSet();
    const QString field = index.column() < ds.FieldCount() ? ds.Field(index.column()).FieldName : QString();
    QWidget* editor = nullptr;
    // The widget that receives the typing: the line edit inside a combo box, otherwise the editor
    // itself. Validator and key filter have to sit on this one to see the keys.
    QWidget* typed = nullptr;
    // An empty pick list counts as none, and the field gets its standard editor.
    if (const auto list = PickLists.constFind(field); list != PickLists.constEnd() && !list->isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(*list);
        editor = box;
        typed = box->lineEdit();
    } else {
        editor = typed = QStyledItemDelegate::createEditor(parent, option, index);
    }
    // An empty pattern switches the check off. The cast gives null for an editor that is no line
    // edit, which then goes without a validator; otherwise the line edit owns the validator and
    // deletes it.
    if (!FloatFieldPattern.isEmpty() && (field == QLatin1String("Freq") || field == QLatin1String("Freq_Rx")))
        if (auto* line = qobject_cast<QLineEdit*>(typed))
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(FloatFieldPattern), line));
    const int mode = GridFieldKeyMode(field);
    if (typed && mode >= 0)
        InstallCallSignKeyFilter(typed, QStringLiteral("TGridForm"), uint8_t(mode));
    return editor;
}
