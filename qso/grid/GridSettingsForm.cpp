/*
 * Lets the user change a grid's columns and keeps the result in an ini file. The dialog edits the
 * live grid directly: visibility and order go to the header, while title, font, colour and
 * alignment go to the column model and, when there is a view ini, straight into that too. Row n of
 * the list stands for entry n of ListedColumnsInOrder, and nearly every method relies on that
 * match. ShowGridSettingsForm saves all columns once the dialog closes, and AutoFitColumnWidths
 * can be used without the dialog.
 */
#include "GridSettingsForm.h"
#include "GridColumns.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <algorithm>

bool AutoFitColumnWidths(QTableView& grid, int maxWidth, const std::function<bool()>& step)
{
    TGridColumnModel& m = GridColumnModel(grid);
    QHeaderView* h = grid.horizontalHeader();
    // Widths are collected first and applied together at the end, so a stop by step leaves the
    // grid as it was.
    std::vector<std::pair<int, int>> widths;
    for (int c : ListedColumnsInOrder(grid)) {
        const TGridColumn& col = m.Columns()[size_t(c)];
        if (step && !step())
            return false;
        const QStringList texts = m.ColumnTexts(c);
        // A column without texts keeps its present width, whatever its title needs.
        if (texts.isEmpty())
            continue;
        const QFontMetrics title(col.OwnTitleFont ? col.TitleFont : h->font());
        const QFontMetrics cell(col.OwnFont ? col.Font : grid.font());
        // The title counts unless the header was hidden explicitly, so a grid not yet on screen is
        // measured with its titles.
        int needed = h->isVisible() || !h->isHidden() ? title.horizontalAdvance(col.Title) + 5 : 0;
        const int pad = col.Alignment == 0 ? 5 : 6;
        for (const QString& t : texts)
            needed = std::max(needed, cell.horizontalAdvance(t) + pad);
        // Columns only grow here, and maxWidth limits the growth, not the present width. With a
        // limit of 300, a need of 400 turns 120 into 300 but leaves 350 alone; a need of 95 leaves
        // 120 alone.
        widths.emplace_back(c, std::max(h->sectionSize(c), std::min(needed, maxWidth)));
    }
    for (const auto& [c, w] : widths)
        h->resizeSection(c, w);
    return true;
}

TGridSettingsForm::TGridSettingsForm(QTableView& grid, const QString& suffix, QWidget* parent)
    : QDialog(parent), FGrid(grid), FSuffix(suffix)
{
    setObjectName(QStringLiteral("GridSettingsForm"));
    setWindowTitle(QStringLiteral("Grid settings (Use Drag-and-Drop)"));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* l = new QGridLayout(this);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("FieldsListBox"));
    FList->setDragDropMode(QAbstractItemView::InternalMove);
    l->addWidget(FList, 0, 0, 8, 1);
    auto button = [&](const char* name, const char* text, int row, int col, const std::function<void()>& click) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, click);
        l->addWidget(b, row, col);
        return b;
    };
    button("SetFontButton", "Set font", 0, 1, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FGrid.font(), this);
        if (ok)
            SetColumnFont(f);
    });
    button("SetColorButton", "Set color", 1, 1, [this] {
        const QColor c = QColorDialog::getColor(FGrid.palette().color(QPalette::Base), this);
        if (c.isValid())
            SetColumnColor(c);
    });
    l->addWidget(new QLabel(QStringLiteral("Caption"), this), 2, 1);
    FCaption = new QLineEdit(this);
    FCaption->setObjectName(QStringLiteral("CaptionEdit"));
    // textEdited fires for typing only, so ShowItem can fill the box without the title being
    // written back.
    connect(FCaption, &QLineEdit::textEdited, this, &TGridSettingsForm::SetCaption);
    l->addWidget(FCaption, 3, 1);
    l->addWidget(new QLabel(QStringLiteral("Alignment"), this), 4, 1);
    FAlignment = new QComboBox(this);
    FAlignment->setObjectName(QStringLiteral("AlignmentComboBox"));
    FAlignment->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")});
    // activated likewise fires only on a choice by the user, not on setCurrentIndex.
    connect(FAlignment, &QComboBox::activated, this, &TGridSettingsForm::SetAlignment);
    l->addWidget(FAlignment, 5, 1);
    auto savedFolder = [] {
        // The parts are joined as they are, so DataFolder has to end with a separator.
        const QString folder = (StationHooks().DataFolder ? StationHooks().DataFolder() : QString()) + QStringLiteral("INI/Saved");
        QDir().mkpath(folder);
        return folder;
    };
    button("SaveToFileButton", "Save to file", 6, 1, [this, savedFolder] {
        const QString f = QFileDialog::getSaveFileName(this, QString(), savedFolder(), QStringLiteral("ini (*.ini)"));
        // The dialog may return a name without the extension: "my" becomes "my.ini", while
        // "my.INI" stays.
        if (!f.isEmpty())
            SaveToFile(f.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".ini"));
    });
    button("LoadFromFileButton", "Load from file", 7, 1, [this, savedFolder] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), savedFolder(), QStringLiteral("ini (*.ini)"));
        if (!f.isEmpty()) {
            LoadFromFile(f);
            // Loading also closes the dialog, after which ShowGridSettingsForm stores the loaded
            // columns in the view ini.
            accept();
        }
    });
    button("SelectAllButton", "Select all", 8, 0, [this] { SetAllVisible(true); });
    button("UnselectAllButton", "Unselect all", 9, 0, [this] { SetAllVisible(false); });
    button("CloseButton", "Close", 10, 1, [this] { accept(); });
    l->addWidget(new QLabel(QStringLiteral("Max width"), this), 8, 1);
    FMaxWidth = new QSpinBox(this);
    FMaxWidth->setObjectName(QStringLiteral("MaxWidthSpinEdit"));
    FMaxWidth->setRange(20, 1000);
    FMaxWidth->setValue(300);
    l->addWidget(FMaxWidth, 9, 1);
    button("AutoWidthButton", "Auto set columns width", 10, 0, [this] { AutoSetColumnsWidth(); });

    // Columns the user must not see go last, hidden and unlisted.
    TGridColumnModel& m = GridColumnModel(FGrid);
    // FillList leaves these columns out, so they must stand behind all others; one in the middle
    // would shift every later list row against its column.
    for (int c : ListedColumnsInOrder(FGrid))
        if (m.Columns()[size_t(c)].Tag < 0) {
            FGrid.horizontalHeader()->moveSection(FGrid.horizontalHeader()->visualIndex(c), FGrid.horizontalHeader()->count() - 1);
            FGrid.setColumnHidden(c, true);
        }
    FillList();
    connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // FillList sets check marks too, and those signals must not be taken for clicks.
        if (FFilling)
            return;
        const std::vector<int> cols = ListedColumnsInOrder(FGrid);
        const int n = FList->row(item);
        if (n >= 0 && n < int(cols.size()))
            FGrid.setColumnHidden(cols[size_t(n)], item->checkState() != Qt::Checked);
    });
    connect(FList, &QListWidget::currentRowChanged, this, [this] { ShowItem(); });
    connect(FList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                // Qt reports the row before which the item lands, counted before the move.
                // Dragging row 1 below row 3 gives to = 4, so the new index is 3; dragging row 3
                // up to row 1 gives to = 1, which is used as it is.
                if (!FFilling)
                    MoveItem(from, to > from ? to - 1 : to);
            });
    SelectItem(0);
}

QString TGridSettingsForm::Section() const { return FGrid.objectName() + FSuffix; }

TZrIniFile* TGridSettingsForm::View() const { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

void TGridSettingsForm::FillList()
{
    FFilling = true;
    // The row number is remembered, not the field, so after a reorder the same position may hold
    // another column.
    const int current = FList->currentRow();
    FList->clear();
    const TGridColumnModel& m = GridColumnModel(FGrid);
    for (int c : ListedColumnsInOrder(FGrid)) {
        if (m.Columns()[size_t(c)].Tag < 0)
            continue;
        auto* item = new QListWidgetItem(m.Columns()[size_t(c)].FieldName, FList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(FGrid.isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    }
    FFilling = false;
    if (current >= 0 && current < FList->count())
        FList->setCurrentRow(current);
}

void TGridSettingsForm::SelectItem(int n)
{
    if (n >= 0 && n < FList->count())
        FList->setCurrentRow(n);
    // Called explicitly because setCurrentRow emits nothing when that row is already current.
    ShowItem();
}

void TGridSettingsForm::ShowItem()
{
    const int n = FList->currentRow();
    const std::vector<int> cols = ListedColumnsInOrder(FGrid);
    if (n < 0 || n >= int(cols.size()))
        return;
    const TGridColumn& col = GridColumnModel(FGrid).Columns()[size_t(cols[size_t(n)])];
    FCaption->setText(col.Title);
    FAlignment->setCurrentIndex(col.Alignment);
}

namespace {
// The number is the column's position in the list, not its model index: position 3 gives
// "Column3_Title".
QString GridSettingsKey(int n, const char* what) { return QStringLiteral("Column%1_%2").arg(n).arg(QLatin1String(what)); }
}  // namespace

TGridColumn* TGridSettingsForm::CurrentColumn(int& n, int& modelColumn) const
{
    // With no row selected n becomes -1 and the result is null; modelColumn is set only on
    // success. The returned pointer leads into the model's own column data, so changes through it
    // take effect there.
    n = FList->currentRow();
    const std::vector<int> cols = ListedColumnsInOrder(FGrid);
    if (n < 0 || n >= int(cols.size()))
        return nullptr;
    modelColumn = cols[size_t(n)];
    return &GridColumnModel(FGrid).Columns()[size_t(modelColumn)];
}

void TGridSettingsForm::SetCaption(const QString& caption)
{
    int n = 0, c = 0;
    TGridColumn* col = CurrentColumn(n, c);
    if (!col)
        return;
    TGridColumnModel& m = GridColumnModel(FGrid);
    col->Title = caption;
    // The model is told after the change so that views pick it up; the other setters keep the same
    // order.
    m.ColumnsChanged();
    // Goes to the ini object at once; ShowGridSettingsForm calls SaveAnyWay on it after the dialog
    // closes.
    if (TZrIniFile* v = View())
        v->WriteString(Section(), GridSettingsKey(n, "Title"), caption);
}

void TGridSettingsForm::SetAlignment(int alignment)
{
    int n = 0, c = 0;
    TGridColumn* col = CurrentColumn(n, c);
    if (!col)
        return;
    TGridColumnModel& m = GridColumnModel(FGrid);
    // The values follow the order of the combo box: 0 left, 1 right, 2 centre.
    col->Alignment = std::clamp(alignment, 0, 2);
    m.ColumnsChanged();
    if (TZrIniFile* v = View())
        v->WriteInteger(Section(), GridSettingsKey(n, "Alignment"), alignment);
}

void TGridSettingsForm::SetColumnFont(const QFont& font)
{
    int n = 0, c = 0;
    TGridColumn* col = CurrentColumn(n, c);
    if (!col)
        return;
    TGridColumnModel& m = GridColumnModel(FGrid);
    // The width is read before the model announces the change and put back afterwards, so a new
    // font does not alter it.
    const int width = FGrid.horizontalHeader()->sectionSize(c);
    col->Font = font;
    col->OwnFont = true;
    m.ColumnsChanged();
    FGrid.horizontalHeader()->resizeSection(c, width);
    // A font is stored together with a colour; black stands in when the column has none of its
    // own.
    if (TZrIniFile* v = View())
        v->WriteFont(Section(), GridSettingsKey(n, "Font"), font, col->FontColor.isValid() ? col->FontColor : QColor(Qt::black));
}

void TGridSettingsForm::SetColumnColor(const QColor& color)
{
    int n = 0, c = 0;
    TGridColumn* col = CurrentColumn(n, c);
    if (!col)
        return;
    TGridColumnModel& m = GridColumnModel(FGrid);
    col->Color = color;
    m.ColumnsChanged();
    if (TZrIniFile* v = View())
        v->WriteColor(Section(), GridSettingsKey(n, "Color"), color);
}

void TGridSettingsForm::SetAllVisible(bool visible)
{
    for (int i = 0; i < FList->count(); ++i)
        FList->item(i)->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
}

void TGridSettingsForm::MoveItem(int from, int to)
{
    const std::vector<int> cols = ListedColumnsInOrder(FGrid);
    if (from < 0 || from >= int(cols.size()))
        return;
    // Here to is the final index, already corrected for the removed row, and is clamped to the
    // rows in the list.
    MoveListedColumn(FGrid, cols[size_t(from)], std::clamp(to, 0, FList->count() - 1));
    // The list is rebuilt from the grid so that both agree again; the moved row is selected
    // afterwards because FillList restores only the former row number.
    FillList();
    FList->setCurrentRow(std::clamp(to, 0, FList->count() - 1));
}

void TGridSettingsForm::SaveToFile(const QString& filePath)
{
    TZrIniFile ini(filePath);
    // LoadFromFile passes the same last argument; the two must stay equal for a saved file to be
    // read back.
    SaveColumns(FGrid, ini, QString());
    ini.SaveAnyWay();
}

void TGridSettingsForm::LoadFromFile(const QString& filePath)
{
    const TZrIniFile ini(filePath);
    RestoreColumns(FGrid, ini, QString());
    FillList();
}

void TGridSettingsForm::AutoSetColumnsWidth()
{
    StartWaitProgress(int32_t(ListedColumnsInOrder(FGrid).size()));
    try {
        // StepWaitProgress returning true ends the run, hence the negation; the widths then stay
        // unchanged.
        AutoFitColumnWidths(FGrid, FMaxWidth->value(), [] { return !StepWaitProgress(QStringLiteral("Auto size column with: "), true); });
    } catch (const std::exception& e) {
        // The wait window is closed before the message box appears.
        CloseWaitForm();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    CloseWaitForm();
}

int ShowGridSettingsForm(QTableView& grid, const QString& suffix)
{
    TGridSettingsForm form(grid, suffix);
    // The result of exec is ignored: the changes are already in the grid, so they are saved
    // however the dialog was closed.
    form.exec();
    TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    // Without a view ini nothing is stored and the result is 0; the changes then live only in the
    // grid.
    if (!view)
        return 0;
    const int result = SaveColumns(grid, *view, form.Section());
    view->SaveAnyWay();
    return result;
}
