/*
 * Turns spot records into display rows and paints them. ResetFromTable copies the table into plain
 * structs and hands them to ResetRows, which adds the band captions and swaps the whole list in
 * one model reset. A view then asks data for text, while TSpotGridDelegate fetches a pointer to
 * the row through SpotRowRole, builds a TSpotCellInput from it and lets SpotCellStyle decide text,
 * font and colours. Both sides depend on the field names in the column definitions, and row
 * pointers stay valid only until the next reset.
 */
#include "SpotGridModel.h"
#include "Utils/core/Utils_String.h"
#include "radio/FreqText.h"
#include "tables/VolgaDataset.h"
#include <QPainter>
#include <algorithm>

std::vector<TSpotGridColumnDef> ClusterGridColumns()
{
    return {{"DXCall", "DXCall"}, {"DateTimeSpot", "Time"}, {"Freq", "Freq"},   {"SpotterCall", "Spotter"},
            {"Info", "Info"},     {"LoTWUser", "L"},        {"eQSLUser", "E"},  {"HamlogUser", "H"},
            {"Mode", "Mode"},     {"IOTA", "IOTA"},         {"Country", "Country"}, {"BandADIF", "BandADIF"}};
}

std::vector<TSpotGridColumnDef> AlarmGridColumns()
{
    return {{"DXCall", "DXCall"}, {"DateTimeSpot", "Time"}, {"Freq", "Freq"}, {"SpotterCall", "Spotter"},
            {"Info", "Info"},     {"Mode", "Mode"},         {"eQSLUser", "E"}, {"LoTWUser", "L"},
            {"HamlogUser", "H"},  {"IOTA", "IOTA"},         {"Country", "Country"}, {"BandADIF", "BandADIF"}};
}

TSpotGridModel::TSpotGridModel(std::vector<TSpotGridColumnDef> columns, QObject* parent)
    : TCellTableModel(parent), FColumns(std::move(columns))
{
}

void TSpotGridModel::ResetFromTable(Volga::TVolgaDataset& table, bool groupByBand)
{
    std::vector<TSpotGridRow> rows;
    rows.reserve(size_t(table.RecordCount()));
    // Fields are looked up once, before the loop, and may be null: DesignClusterSpotTable, for
    // one, adds BandName only on request. A null field leaves text empty, numbers zero and flags
    // false.
    const auto field = [&](const char* name) { return table.FindField(QLatin1String(name)); };
    Volga::TZrField *call = field("DXCall"), *spotter = field("SpotterCall"), *info = field("Info"),
                    *country = field("Country"), *band = field("BandADIF"), *mode = field("Mode"),
                    *iota = field("IOTA"), *timeSpot = field("DateTimeSpot"), *timeGet = field("DateTimeOfGet"),
                    *freq = field("Freq"), *status = field("CountryStatus"), *lotw = field("LoTWUser"),
                    *eqsl = field("eQSLUser"), *hamlog = field("HamlogUser"), *bandName = field("BandName");
    // The walk moves the table's own cursor and leaves it at the end.
    for (table.First(); !table.Eof(); table.Next()) {
        TSpotGridRow r;
        const auto text = [](Volga::TZrField* f) { return f ? f->AsString() : QString(); };
        r.DXCall = text(call);
        r.SpotterCall = text(spotter);
        r.Info = text(info);
        r.Country = text(country);
        r.BandADIF = text(band);
        r.Mode = text(mode);
        r.IOTA = text(iota);
        r.DateTimeSpot = timeSpot ? timeSpot->AsDateTime() : 0;
        r.DateTimeOfGet = timeGet ? timeGet->AsDateTime() : 0;
        r.Freq = freq ? uint64_t(freq->AsLargeInt()) : 0;
        r.CountryStatus = status ? uint32_t(status->AsLargeInt()) : 0;
        r.LoTWUser = lotw && lotw->AsBoolean();
        r.eQSLUser = eqsl && eqsl->AsBoolean();
        r.HamlogUser = hamlog && hamlog->AsBoolean();
        r.BandName = bandName ? bandName->AsFloat() : 0;
        rows.push_back(std::move(r));
    }
    ResetRows(std::move(rows), groupByBand);
}

void TSpotGridModel::ResetRows(std::vector<TSpotGridRow> rows, bool groupByBand)
{
    if (groupByBand) {
        // Stability keeps the incoming order inside each band, so a table sorted by time stays so
        // within its group. Bands 14, 7, 14 become caption 7 and its spot, then caption 14 and its
        // two spots.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TSpotGridRow& a, const TSpotGridRow& b) { return a.BandName < b.BandName; });
        std::vector<TSpotGridRow> grouped;
        grouped.reserve(rows.size() + 16);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The previous row has already been moved from, but a move merely copies its double,
            // so BandName is still readable. The comparison is exact: values differing by a
            // fraction make separate groups.
            if (i == 0 || rows[i].BandName != rows[i - 1].BandName) {
                TSpotGridRow g;
                g.Group = true;
                g.BandName = rows[i].BandName;
                // The grid's group text "BandName: ..." without its fifth to
                // eighth characters.
                g.GroupText = QStringLiteral("Band: ") + QString::number(rows[i].BandName) + QStringLiteral(" Mhz. ");
                grouped.push_back(std::move(g));
            }
            grouped.push_back(std::move(rows[i]));
        }
        rows = std::move(grouped);
    }
    // Sorting and grouping are finished before this point, so views see either the old rows or the
    // complete new ones. Pointers handed out by RowAt or SpotRowRole die with the assignment.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

const TSpotGridRow* TSpotGridModel::RowAt(int row) const
{
    return row >= 0 && row < int(FRows.size()) ? &FRows[size_t(row)] : nullptr;
}

bool TSpotGridModel::IsGroupRow(int row) const
{
    // A row out of range counts as a group row, so a caller that skips group rows gets a non-null
    // RowAt for the rest.
    const TSpotGridRow* r = RowAt(row);
    return !r || r->Group;
}

int TSpotGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }

int TSpotGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

// Matches by name, since a column is just a field name and a title. The three user flags come out
// as "1" or "0" and a leading * of the IOTA text stays in place, because SpotCellStyle interprets
// them later. An unknown name gives an empty string.
QString TSpotGridModel::FieldText(const TSpotGridRow& r, const QString& f) const
{
    if (f == QLatin1String("DXCall"))
        return r.DXCall;
    if (f == QLatin1String("DateTimeSpot"))
        return TimeText ? TimeText(r.DateTimeSpot) : TimeToStrByMask(QStringLiteral("hh:mm"), r.DateTimeSpot);
    if (f == QLatin1String("Freq"))
        return FreqHzToVisibleStr(r.Freq);
    if (f == QLatin1String("SpotterCall"))
        return r.SpotterCall;
    if (f == QLatin1String("Info"))
        return r.Info;
    if (f == QLatin1String("LoTWUser"))
        return r.LoTWUser ? QStringLiteral("1") : QStringLiteral("0");
    if (f == QLatin1String("eQSLUser"))
        return r.eQSLUser ? QStringLiteral("1") : QStringLiteral("0");
    if (f == QLatin1String("HamlogUser"))
        return r.HamlogUser ? QStringLiteral("1") : QStringLiteral("0");
    if (f == QLatin1String("Mode"))
        return r.Mode;
    if (f == QLatin1String("IOTA"))
        return r.IOTA;
    if (f == QLatin1String("Country"))
        return CountryText ? CountryText(r.Country) : r.Country;
    if (f == QLatin1String("BandADIF"))
        return r.BandADIF;
    if (f == QLatin1String("BandName"))
        return QString::number(r.BandName) + QStringLiteral(" Mhz. ");
    return QString();
}

QVariant TSpotGridModel::data(const QModelIndex& index, int role) const
{
    const TSpotGridRow* r = RowAt(index.row());
    if (!r || index.column() < 0 || index.column() >= int(FColumns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only the first column carries the caption; the others return empty text.
        if (r->Group)
            return index.column() == 0 ? r->GroupText : QString();
        return FieldText(*r, FColumns[size_t(index.column())].Field);
    case SpotRowRole:
        // Stored as const void*, and paint must ask for the same type to get the pointer back.
        return QVariant::fromValue(static_cast<const void*>(r));
    case SpotFieldRole:
        return FColumns[size_t(index.column())].Field;
    default:
        return {};
    }
}

QVariant TSpotGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(FColumns.size()))
        return FColumns[size_t(section)].Title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TSpotGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Null means the index is invalid or its model does not answer this role, so the standard
    // painting is used.
    const auto* r = static_cast<const TSpotGridRow*>(index.data(SpotRowRole).value<const void*>());
    if (!r) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    if (r->Group) {
        painter->fillRect(option.rect, option.palette.button());
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.buttonText().color());
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data().toString());
        painter->restore();
        return;
    }
    TSpotCellInput cell;
    cell.Field = index.data(SpotFieldRole).toString();
    cell.Value = index.data().toString();
    cell.CountryStatus = r->CountryStatus;
    cell.Freq = r->Freq;
    cell.GridFont = option.font;
    // Gives SpotCellStyle a valid colour even when EvenRowColor was never set.
    cell.EvenRowColor = EvenRowColor.isValid() ? EvenRowColor : option.palette.base().color();
    const TSpotCellStyle style = SpotCellStyle(cell, SpotDrawSwitches());
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over the status colours; otherwise an invalid style colour falls back to the
    // palette, here and for the text.
    painter->fillRect(option.rect, selected                     ? option.palette.highlight().color()
                                   : style.Background.isValid() ? style.Background
                                                                : option.palette.base().color());
    painter->setFont(style.Font);
    painter->setPen(selected                    ? option.palette.highlightedText().color()
                    : style.TextColor.isValid() ? style.TextColor
                                                : option.palette.text().color());
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      style.Text);
    if (style.Frame.isValid()) {
        painter->setPen(style.Frame);
        painter->setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's right and
        // bottom, so it is shrunk to stay inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
