/*
 * Lays out the columns of a log grid: a proxy model answers the view's questions about titles,
 * fonts, colours and alignment from its own column list, while order, width and visibility live in
 * the grid's horizontal header. Model column numbers are the header's logical indexes, and
 * positions count just the listed columns as they are displayed, hidden ones included. GridRestore
 * is the entry point: it rebuilds the column list, applies a stored layout or the default one, and
 * then arranges for the header layout to survive model resets. Code that edits the column list
 * directly has to call ColumnsChanged afterwards, because the edit itself signals nothing to the
 * view.
 */
#include "GridColumns.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <memory>

TGridColumnModel::TGridColumnModel(QObject* parent) : QIdentityProxyModel(parent) {}

// The field list set on the model wins. Without one, the header texts of the source model serve as
// field names, none of them calculated; with no source either, the result is empty.
std::vector<TGridColumnModel::TField> TGridColumnModel::Fields() const
{
    if (!FFields.empty() || !sourceModel())
        return FFields;
    std::vector<TField> fields;
    for (int c = 0; c < sourceModel()->columnCount(); ++c)
        fields.push_back({sourceModel()->headerData(c, Qt::Horizontal).toString(), false});
    return fields;
}

// Sample texts of one column. The LongestTexts hook replaces the scan when it is set; otherwise
// the first 5000 rows at most are read, which bounds the cost on a large log.
QStringList TGridColumnModel::ColumnTexts(int column) const
{
    if (LongestTexts)
        return LongestTexts(column);
    QStringList texts;
    const int rows = std::min(rowCount(), 5000);
    for (int r = 0; r < rows; ++r)
        texts << index(r, column).data().toString();
    return texts;
}

// Makes the view ask again for headers and cells after the column list was edited. The guards
// avoid signals with invalid ranges: with no columns the last section would be -1, and with no
// rows there is no bottom-right index.
void TGridColumnModel::ColumnsChanged()
{
    if (columnCount() > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// Maps the stored alignment number: 1 is right, 2 is centred, and any other value is left. The
// text is vertically centred in each case.
static Qt::Alignment QtAlignment(int alignment)
{
    return (alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Display roles are answered here without asking the source model; other roles and columns outside
// the list go through to it. An empty QVariant for font or colour means the column has nothing of
// its own, so the view falls back to the grid's font and palette.
QVariant TGridColumnModel::data(const QModelIndex& index, int role) const
{
    const int c = index.column();
    if (c >= 0 && c < int(FColumns.size())) {
        const TGridColumn& col = FColumns[size_t(c)];
        switch (role) {
        case Qt::TextAlignmentRole: return QVariant::fromValue(QtAlignment(col.Alignment));
        case Qt::FontRole: return col.OwnFont ? QVariant(col.Font) : QVariant();
        case Qt::ForegroundRole: return col.FontColor.isValid() ? QVariant(col.FontColor) : QVariant();
        case Qt::BackgroundRole: return col.Color.isValid() ? QVariant(col.Color) : QVariant();
        default: break;
        }
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant TGridColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < int(FColumns.size())) {
        const TGridColumn& col = FColumns[size_t(section)];
        const bool marked = section == SortColumn;
        switch (role) {
        case Qt::DisplayRole: return col.Title;
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        case Qt::FontRole: {
            // The sort column's title is bold on top of whatever font applies. An unmarked column
            // without its own title font returns an empty QVariant, which leaves the header's font
            // in force.
            QFont f = col.OwnTitleFont ? col.TitleFont : QFont();
            if (!col.OwnTitleFont)
                return marked ? QVariant([&] { QFont b; b.setBold(true); return b; }()) : QVariant();
            f.setBold(marked || f.bold());
            return f;
        }
        case Qt::BackgroundRole: return marked ? QColor(0, 0, 255) : QColor(192, 192, 192);
        case Qt::ForegroundRole: return marked ? QColor(255, 255, 0) : QColor(0, 0, 0);
        default: break;
        }
    }
    // Row headers combine the current-row arrow and the source's record number. With both switched
    // on the current row might read "▶ 12" and the others just "12"; with numbers off it is the
    // arrow alone. Without a CurrentRow hook no row gets the arrow.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        const bool current = ShowIndicator && CurrentRow && CurrentRow() == section;
        const QString number = ShowRecordNumbers ? QIdentityProxyModel::headerData(section, orientation, role).toString() : QString();
        return current ? QStringLiteral("\u25B6") + (number.isEmpty() ? QString() : u' ' + number) : number;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// The hook can add flags to those of the source but not take any away.
Qt::ItemFlags TGridColumnModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (EditFlags)
        f |= EditFlags(index);
    return f;
}

// Edits go through the WriteCell hook and not to the source model's setData, so a grid without the
// hook refuses every edit. A refused write emits nothing.
bool TGridColumnModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !WriteCell)
        return false;
    if (!WriteCell(index, value))
        return false;
    // The whole row is announced, not just the edited cell, so other cells whose values depend on
    // the written one are fetched again.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
    return true;
}

// Gives the grid's model as a column model and throws when it is another kind or none, so callers
// use the reference without a null check.
TGridColumnModel& GridColumnModel(const QTableView& grid)
{
    auto* m = qobject_cast<TGridColumnModel*>(grid.model());
    if (!m)
        throw EZrException(QStringLiteral("The grid ") + grid.objectName() + QStringLiteral(" has no column layout"));
    return *m;
}

// Walks the header by display position and returns model columns. Hidden columns are included as
// long as they are listed, so an index into this result is not the same as a count of visible
// columns.
std::vector<int> ListedColumnsInOrder(const QTableView& grid)
{
    const TGridColumnModel& m = GridColumnModel(grid);
    const QHeaderView* h = grid.horizontalHeader();
    std::vector<int> out;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c >= 0 && c < int(m.Columns().size()) && m.Columns()[size_t(c)].Listed)
            out.push_back(c);
    }
    return out;
}

// The position counts listed columns, so it is translated to a header position through the column
// now standing there. With 2, 5, 7 listed, moving column 7 to position 0 gives 7, 2, 5. A position
// outside the list changes nothing.
void MoveListedColumn(QTableView& grid, int modelColumn, int position)
{
    const std::vector<int> listed = ListedColumnsInOrder(grid);
    if (position < 0 || position >= int(listed.size()))
        return;
    QHeaderView* h = grid.horizontalHeader();
    h->moveSection(h->visualIndex(modelColumn), h->visualIndex(listed[size_t(position)]));
}

static int AbsFontHeight(const QFont& font) { return std::abs(QFontInfo(font).pixelSize()); }

// Keys are numbered by display position, not by model column: Key(3, "Width") is "Column3_Width".
static QString Key(int n, const char* what) { return QStringLiteral("Column%1_%2").arg(n).arg(QLatin1String(what)); }

// Writes the grid's own font and colours first, then one numbered group of keys per listed column
// in display order, so the numbering itself records the order. Returns the largest font height in
// pixels among the grid and its listed columns.
int SaveColumns(QTableView& grid, TZrIniFile& iniFile, const QString& section)
{
    TGridColumnModel& m = GridColumnModel(grid);
    QHeaderView* h = grid.horizontalHeader();
    // The active group's colours: a grid saved while disabled (as at exit)
    // would store the disabled grey as its colour.
    const QColor base = grid.palette().color(QPalette::Active, QPalette::Base);
    const QColor text = grid.palette().color(QPalette::Active, QPalette::Text);
    iniFile.WriteFont(section, QStringLiteral("Font"), grid.font(), text);
    iniFile.WriteFont(section, QStringLiteral("TitleFont"), h->font());
    iniFile.WriteColor(section, QStringLiteral("Color"), base);
    int largest = AbsFontHeight(grid.font());
    const std::vector<int> listed = ListedColumnsInOrder(grid);
    for (size_t n = 0; n < listed.size(); ++n) {
        const int c = listed[n];
        const TGridColumn& col = m.Columns()[size_t(c)];
        // The font in effect is stored, even when it is just the grid's. RestoreColumns finds out
        // whether it is the column's own by comparing it with the grid font; the colours work the
        // same way.
        const QFont font = col.OwnFont ? col.Font : grid.font();
        largest = std::max(largest, AbsFontHeight(font));
        iniFile.WriteString(section, Key(int(n), "FieldName"), col.FieldName);
        iniFile.WriteFont(section, Key(int(n), "Font"), font,
                          col.FontColor.isValid() ? col.FontColor : text);
        iniFile.WriteInteger(section, Key(int(n), "Width"), h->sectionSize(c));
        iniFile.WriteBool(section, Key(int(n), "Visible"), !h->isSectionHidden(c));
        iniFile.WriteString(section, Key(int(n), "Title"), col.Title);
        iniFile.WriteFont(section, Key(int(n), "TitleFont"), col.OwnTitleFont ? col.TitleFont : h->font());
        iniFile.WriteInteger(section, Key(int(n), "Alignment"), col.Alignment);
        iniFile.WriteColor(section, Key(int(n), "Color"), col.Color.isValid() ? col.Color : base);
    }
    return largest;
}

// Reads back what SaveColumns wrote. The column list must be filled before, as entries are matched
// to listed columns by field name and the current values serve as defaults for missing keys.
// Returns the largest font height, as SaveColumns does.
int RestoreColumns(QTableView& grid, const TZrIniFile& iniFile, const QString& section)
{
    TGridColumnModel& m = GridColumnModel(grid);
    QHeaderView* h = grid.horizontalHeader();
    grid.setUpdatesEnabled(false);
    QFont font;
    QColor textColor;
    iniFile.ReadFont(font, section, QStringLiteral("Font"), grid.font(), &textColor, grid.palette().color(QPalette::Text));
    // Grid font, header font and palette are set before the column loop, because each column's
    // values are compared with them to decide what is the column's own.
    grid.setFont(font);
    QFont titleFont;
    iniFile.ReadFont(titleFont, section, QStringLiteral("TitleFont"), h->font());
    h->setFont(titleFont);
    QPalette pal = grid.palette();
    pal.setColor(QPalette::Base, iniFile.ReadColor(section, QStringLiteral("Color"), pal.color(QPalette::Base)));
    pal.setColor(QPalette::Text, textColor);
    grid.setPalette(pal);
    int largest = AbsFontHeight(font);
    // Moving columns does not change how many are listed, so the count is taken once. Stored
    // entries beyond it are not read.
    const int count = int(ListedColumnsInOrder(grid).size());
    for (int n = 0; n < count; ++n) {
        try {
            const QString field = iniFile.ReadString(section, Key(n, "FieldName"), QString());
            int c = -1;
            for (size_t i = 0; i < m.Columns().size(); ++i)
                if (m.Columns()[i].Listed && !field.isEmpty() && m.Columns()[i].FieldName.compare(field, Qt::CaseInsensitive) == 0)
                    c = int(i);
            // An entry whose field is empty or not listed is skipped, and its position stays with
            // whatever column stands there. With A, B, C in the grid and X, C stored, entry 0 is
            // passed over and C goes to position 1: A, C, B.
            if (c < 0)
                continue;
            // Entries run from position 0 upwards, so a column moved in from the right shifts only
            // those at or after its target and leaves the earlier positions settled.
            MoveListedColumn(grid, c, n);
            TGridColumn& col = m.Columns()[size_t(c)];
            QColor fontColor;
            QFont cf;
            iniFile.ReadFont(cf, section, Key(n, "Font"), col.OwnFont ? col.Font : grid.font(), &fontColor,
                             col.FontColor.isValid() ? col.FontColor : textColor);
            col.Font = cf;
            // A font equal to the grid's is not kept as the column's own, so the column follows
            // later changes of the grid font. The colours below are reset to invalid for the same
            // reason.
            col.OwnFont = cf != grid.font();
            col.FontColor = fontColor != textColor ? fontColor : QColor();
            largest = std::max(largest, AbsFontHeight(cf));
            h->resizeSection(c, iniFile.ReadInteger(section, Key(n, "Width"), h->sectionSize(c)));
            h->setSectionHidden(c, !iniFile.ReadBool(section, Key(n, "Visible"), true));
            col.Title = iniFile.ReadString(section, Key(n, "Title"), col.Title);
            QFont tf;
            iniFile.ReadFont(tf, section, Key(n, "TitleFont"), col.OwnTitleFont ? col.TitleFont : h->font());
            col.TitleFont = tf;
            col.OwnTitleFont = tf != h->font();
            // The stored number is forced into the range 0 to 2 that QtAlignment knows; a 7 in the
            // file becomes 2, centred.
            col.Alignment = std::clamp(iniFile.ReadInteger(section, Key(n, "Alignment"), col.Alignment), 0, 2);
            const QColor color = iniFile.ReadColor(section, Key(n, "Color"), col.Color.isValid() ? col.Color : pal.color(QPalette::Base));
            col.Color = color != pal.color(QPalette::Base) ? color : QColor();
        } catch (const std::exception&) {
            // a column that cannot be restored keeps its state
        }
    }
    m.ColumnsChanged();
    grid.setUpdatesEnabled(true);
    return largest;
}

// Rebuilds the column list from the model's fields, dropping earlier titles, fonts and colours,
// and puts the header back into model order. Fields that are not listed are hidden and moved
// behind the listed ones.
void AddColumnsToGrid(QTableView& grid, bool includeCalculated)
{
    TGridColumnModel& m = GridColumnModel(grid);
    QHeaderView* h = grid.horizontalHeader();
    const std::vector<TGridColumnModel::TField> fields = m.Fields();
    std::vector<TGridColumn>& cols = m.Columns();
    cols.assign(fields.size(), TGridColumn());
    // Brings the header to model order from the left. From 2, 0, 1 the first step gives 0, 2, 1
    // and the second 0, 1, 2; positions already passed are not disturbed.
    for (int v = 0; v < h->count(); ++v)
        if (h->logicalIndex(v) != v)
            h->moveSection(h->visualIndex(v), v);
    std::vector<int> unlisted;
    for (size_t c = 0; c < fields.size(); ++c) {
        TGridColumn& col = cols[c];
        col.FieldName = fields[c].Name;
        col.Calculated = fields[c].Calculated;
        col.Title = col.FieldName;
        const int logIndex = IndexOfLogField(col.FieldName);
        // Three log fields are left out whatever the caller asks for; calculated fields are listed
        // only on request. A column that is not listed is also out of reach for saving, restoring
        // and moving by position.
        col.Listed = !(logIndex == 0 || logIndex == 6 || logIndex == 79) && (includeCalculated || !col.Calculated);
        if (int(c) < h->count())
            h->setSectionHidden(int(c), !col.Listed);
        if (!col.Listed)
            unlisted.push_back(int(c));
    }
    // Each one goes to the very end in turn, so they keep their model order there: of columns 0 to
    // 7 with 0 and 6 unlisted, the display order becomes 1, 2, 3, 4, 5, 7, 0, 6.
    for (int c : unlisted)
        h->moveSection(h->visualIndex(c), h->count() - 1);
    m.ColumnsChanged();
}

namespace {
// The header's layout of a grid while its model is empty: the column
// model's fields, the model column at each display position, and by model
// column hidden and width.
struct TKeptColumnLayout {
    // Empty as long as no layout is held; the reset handler tests this first.
    QStringList Fields;
    std::vector<int> Order;
    std::vector<bool> Hidden;
    std::vector<int> Sizes;
    bool Emptied = false;  // the model went empty after the layout was taken
};

QStringList columnFields(const TGridColumnModel& m)
{
    QStringList fields;
    for (const TGridColumn& c : m.Columns())
        fields << c.FieldName;
    return fields;
}

// A model that goes empty and comes back (the log data set closed and
// opened again by a sort, a filter, an import) makes its header start
// anew: every column shown, in model order, at the default width. The
// layout the header had is taken before each reset and put back when the
// same fields return after an empty one.
void KeepColumnLayoutOverResets(QTableView& grid)
{
    // GridRestore may run many times on one grid; the property on the grid keeps the handlers from
    // being connected twice.
    if (grid.property("KeepsColumnLayout").toBool())
        return;
    grid.setProperty("KeepsColumnLayout", true);
    TGridColumnModel* m = &GridColumnModel(grid);
    QHeaderView* h = grid.horizontalHeader();
    // Shared by both handlers and freed when their connections go. The header is the context
    // object of both, so neither runs after the header is destroyed.
    auto kept = std::make_shared<TKeptColumnLayout>();
    QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, h, [m, h, kept] {
        // Once the model has gone empty, the layout taken before must not be overwritten by the
        // reset that fills it again. A header whose count differs from the column list is not
        // recorded either, since the two could not be matched later.
        if (kept->Emptied || h->count() == 0 || h->count() != int(m->Columns().size()))
            return;
        kept->Fields = columnFields(*m);
        kept->Order.resize(size_t(h->count()));
        kept->Hidden.resize(size_t(h->count()));
        kept->Sizes.resize(size_t(h->count()));
        for (int i = 0; i < h->count(); ++i) {
            kept->Order[size_t(i)] = h->logicalIndex(i);
            kept->Hidden[size_t(i)] = h->isSectionHidden(i);
            kept->Sizes[size_t(i)] = h->sectionSize(i);
        }
    });
    QObject::connect(m, &QAbstractItemModel::modelReset, h, [m, h, kept] {
        if (kept->Fields.isEmpty())
            return;
        // First half of the cycle: the header has lost its sections, so the layout is kept and
        // marked for the reset that brings them back.
        if (h->count() == 0) {
            kept->Emptied = true;
            return;
        }
        // Put back only after an empty phase and only when the fields are the same in number, name
        // and order, as the layout is stored by model column. Whether or not it applied, the held
        // layout is then dropped, and the next reset records a fresh one.
        if (kept->Emptied && h->count() == kept->Fields.size() && columnFields(*m) == kept->Fields) {
            // Order holds the model column for each position, so filling positions from the left
            // rebuilds the order; sizes and hidden flags are by model column and need no
            // translation.
            for (int v = 0; v < h->count(); ++v)
                h->moveSection(h->visualIndex(kept->Order[size_t(v)]), v);
            for (int c = 0; c < h->count(); ++c) {
                h->resizeSection(c, kept->Sizes[size_t(c)]);
                h->setSectionHidden(c, kept->Hidden[size_t(c)]);
            }
        }
        *kept = TKeptColumnLayout();
    });
}
}  // namespace

// Sets up the columns from scratch, then from the view settings under the grid's object name plus
// suffix, or from the defaults when nothing is stored there. The list must be built first because
// both ways look up listed columns. Data set controls are off and the grid is hidden meanwhile; a
// failed step is reported and the next one still runs.
void GridRestore(QTableView& grid, const QString& suffix)
{
    TGridColumnModel* m = qobject_cast<TGridColumnModel*>(grid.model());
    TZrDataSet* ds = m ? m->DataSet : nullptr;
    if (ds)
        ds->DisableControls();
    // isHidden tells whether the grid itself was hidden, not whether a parent is, so a grid in a
    // window not yet shown is shown again with its window.
    const bool wasHidden = grid.isHidden();
    grid.hide();
    try {
        AddColumnsToGrid(grid, true);
    } catch (const std::exception&) {
        MSG(QStringLiteral("GridRestore: Can not AddColumnsToGrid"), QStringLiteral("Error!"));
    }
    try {
        TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
        if (view && HasColumnLayout(*view, grid.objectName() + suffix))
            RestoreColumns(grid, *view, grid.objectName() + suffix);
        else
            ApplyDefaultColumns(grid, DefaultLogGridFields());
    } catch (const std::exception&) {
        MSG(QStringLiteral("GridRestore: Can not RestoreColumns"), QStringLiteral("Error!"));
    }
    if (!wasHidden)
        grid.show();
    if (ds)
        ds->EnableControls();
    KeepColumnLayoutOverResets(grid);
}

// Built once on first use, so the returned reference stays valid. The order is the display order
// that ApplyDefaultColumns gives the columns.
const QStringList& DefaultLogGridFields()
{
    static const QStringList fields = {QStringLiteral("DateQSO"), QStringLiteral("TimeQSO"), QStringLiteral("Call"),
                                       QStringLiteral("BandADIF"), QStringLiteral("Mode"), QStringLiteral("RSTS"),
                                       QStringLiteral("RSTR"), QStringLiteral("Name"), QStringLiteral("QTH"),
                                       QStringLiteral("Country")};
    return fields;
}

// SaveColumns numbers from 0, so a field name under Column0 is enough to tell that a layout was
// stored.
bool HasColumnLayout(const TZrIniFile& iniFile, const QString& section)
{
    return !iniFile.ReadString(section, Key(0, "FieldName"), QString()).isEmpty();
}

// Shows the named fields first and in the given order, and hides the other listed columns, which
// keep their place in the list. Names that are unknown or not listed are passed over.
void ApplyDefaultColumns(QTableView& grid, const QStringList& fields)
{
    const TGridColumnModel& m = GridColumnModel(grid);
    std::vector<int> shown;
    for (const QString& field : fields) {
        const int c = ColumnOfField(grid, field);
        if (c >= 0 && m.Columns()[size_t(c)].Listed)
            shown.push_back(c);
    }
    // With no usable name the grid is left as it is; going on would hide every listed column.
    if (shown.empty())
        return;
    QHeaderView* h = grid.horizontalHeader();
    for (const int c : ListedColumnsInOrder(grid))
        h->setSectionHidden(c, std::find(shown.cbegin(), shown.cend(), c) == shown.cend());
    for (size_t n = 0; n < shown.size(); ++n)
        MoveListedColumn(grid, shown[n], int(n));
}

// Returns the model column, listed or not, or -1 when no field has that name; case is ignored.
int ColumnOfField(const QTableView& grid, const QString& fieldName)
{
    const TGridColumnModel& m = GridColumnModel(grid);
    for (size_t c = 0; c < m.Columns().size(); ++c)
        if (m.Columns()[c].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

// Returns a position among the listed columns, not a model column. Mode 0 ignores case, other
// modes want an exact match. The result 0 stands for the first listed column and also for no
// match, so it cannot be used to test whether a field exists.
int FindColumnIndex(const QTableView& grid, const QString& text, int mode)
{
    const TGridColumnModel& m = GridColumnModel(grid);
    const std::vector<int> listed = ListedColumnsInOrder(grid);
    for (size_t n = 0; n < listed.size(); ++n) {
        const QString& name = m.Columns()[size_t(listed[n])].FieldName;
        if (mode == 0 ? name.compare(text, Qt::CaseInsensitive) == 0 : name == text)
            return int(n);
    }
    return 0;
}

void SetSortMarker(QTableView& grid, const QString& fieldName, bool ascending, bool noMarker)
{
    TGridColumnModel& m = GridColumnModel(grid);
    const std::vector<int> listed = ListedColumnsInOrder(grid);
    const int n = FindColumnIndex(grid, fieldName, 0);
    // The position is turned back into a model column, which is what headerData compares with its
    // section; -1 means no column is marked.
    m.SortColumn = listed.empty() ? -1 : listed[size_t(n)];
    QHeaderView* h = grid.horizontalHeader();
    h->setSortIndicatorShown(!noMarker);
    if (m.SortColumn >= 0)
        h->setSortIndicator(m.SortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m.ColumnsChanged();
}

bool IsFieldInDataSet(const TZrDataSet& dataSet, const QString& fieldName) { return dataSet.FieldIndex(fieldName) >= 0; }

void ScrollDataSetByScrollCode(QScrollBar* bar, TZrDataSet& dataSet, int gridRows, int& position, TScrollCode code)
{
    if (!dataSet.Active())
        return;
    switch (code) {
    case TScrollCode::scLineUp: dataSet.Prior(); break;
    case TScrollCode::scLineDown: dataSet.Next(); break;
    case TScrollCode::scPageUp: dataSet.MoveBy(-gridRows); break;
    case TScrollCode::scPageDown: dataSet.MoveBy(gridRows); break;
    // The wanted record is reached by a relative move: position 120 with the data set at record
    // 100 moves by 20.
    case TScrollCode::scTrack: dataSet.MoveBy(int64_t(position) - dataSet.RecNo()); break;
    case TScrollCode::scTop: dataSet.First(); break;
    case TScrollCode::scBottom: dataSet.Last(); break;
    case TScrollCode::scPosition:
    case TScrollCode::scEndScroll: break;
    }
    // Read back from the data set because a move can stop short at either end; a negative record
    // number becomes 0.
    position = int(std::max<int64_t>(dataSet.RecNo(), 0));
    if (bar) {
        // Without the blocker, setting the value would emit valueChanged and could start another
        // scroll from this one.
        const QSignalBlocker block(bar);
        bar->setValue(position);
        bar->update();
    }
}

void SelectGridFont(QTableView& grid)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, grid.font(), &grid);
    if (!ok)
        return;
    // A plain cast instead of GridColumnModel, so a grid without a column model still gets its
    // font and does not throw.
    TGridColumnModel* m = qobject_cast<TGridColumnModel*>(grid.model());
    QHeaderView* h = grid.horizontalHeader();
    std::vector<int> widths;
    for (int c = 0; c < h->count(); ++c)
        widths.push_back(h->sectionSize(c));
    if (m) {
        for (TGridColumn& col : m->Columns()) {
            // The columns' own fonts are switched off so that the chosen font applies to every
            // column and title.
            col.OwnFont = col.OwnTitleFont = false;
        }
    }
    QFont title = f;
    // The header takes the chosen font without bold or italic, which leaves bold to mark the sort
    // column.
    title.setBold(false);
    title.setItalic(false);
    grid.setFont(f);
    h->setFont(title);
    for (int c = 0; c < h->count(); ++c)
        h->resizeSection(c, widths[size_t(c)]);
    if (m)
        m->ColumnsChanged();
    grid.viewport()->update();
}

void SelectGridColor(QTableView& grid)
{
    const QColor c = QColorDialog::getColor(grid.palette().color(QPalette::Base), &grid);
    if (!c.isValid())
        return;
    QPalette p = grid.palette();
    // Sets the colour for all palette groups, so active and disabled grids look alike. Columns
    // with a colour of their own still show that one.
    p.setColor(QPalette::Base, c);
    grid.setPalette(p);
}

// The colour belongs to the caller and is changed in place; a cancelled dialog gives an invalid
// colour and leaves it untouched.
void SelectGridEvenRowColor(QTableView& grid, QColor& evenRowColor)
{
    const QColor c = QColorDialog::getColor(evenRowColor, &grid);
    if (c.isValid()) {
        evenRowColor = c;
        grid.viewport()->update();
    }
}
