/*
 * Builds and runs the window that shows a look-up record as caption/value rows beside a photo. The
 * constructor creates the widgets and menu, then a subclass adds its own controls and calls
 * RestoreView, which loads the saved state and applies it through SetGridRow and ArrangePanels.
 * Results arrive through ShowRecord, which fills the second grid column, and ClearForm empties it
 * again. The check marks of the menu items are the state that row and panel visibility is derived
 * from.
 */
#include "CallbookGridForm.h"
#include "CallbookHost.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/StringGridZr.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
QAction* gridFormCheckItem(QMenu* menu, const QString& name, const QString& text, bool checked)
{
    // Owned by the window, so that the save/restore hook finds it by name.
    auto* a = new TCheckMenuItem(name, text, checked, menu->parent());
    // addAction does not take ownership, so the item lives as long as the parent it was given
    // above.
    menu->addAction(a);
    return a;
}
}  // namespace

// `rows` is read only while the captions are set and is not kept, so FillGrid and ShowRecord take
// the table again. They need the same table in the same order, with at least rowCount entries, or
// values land beside the wrong captions.
TCallbookGridForm::TCallbookGridForm(uint8_t kind, const TCallbookGridRow* rows, int rowCount, int shortRows,
                                     bool withInfoPanel, QWidget* parent)
    : TSearchInInternetForm(kind, parent), FRowCount(rowCount), FShortRows(shortRows)
{
    resize(560, 460);
    MainLayout = new QVBoxLayout(this);
    MainLayout->setContentsMargins(0, 0, 0, 0);
    CallPanel = new QWidget(this);
    CallPanel->setObjectName(QStringLiteral("CallPanel"));
    CallPanelLayout = new QHBoxLayout(CallPanel);
    SearchButton = new QPushButton(QStringLiteral("Search"), CallPanel);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    InsertInLogButton = new QPushButton(QStringLiteral("Insert in log"), CallPanel);
    InsertInLogButton->setObjectName(QStringLiteral("InsertInLogButton"));
    OpenUrlButton = new QPushButton(QStringLiteral("Open url"), CallPanel);
    OpenUrlButton->setObjectName(QStringLiteral("OpenUrlButton"));
    auto* callLabel = new QLabel(QStringLiteral("Call"), CallPanel);
    CallEdit = NewUpperCaseCallEdit(CallPanel, QStringLiteral("CallEdit"));
    // The order of this list is the order from left to right; boxes from AddViewCheckBox are
    // appended after CallEdit.
    for (QWidget* w : std::initializer_list<QWidget*>{SearchButton, InsertInLogButton, OpenUrlButton, callLabel, CallEdit})
        CallPanelLayout->addWidget(w);
    PhotoSplitter = new QSplitter(Qt::Horizontal, this);
    PhotoSplitter->setObjectName(QStringLiteral("PhotoSplitter"));
    PhotoPanel = new TLookupPhotoPanel(this);
    PhotoPanel->setObjectName(QStringLiteral("PhotoPanel"));
    // Hidden until ArrangePanels sets its visibility from the "Photo panel" item.
    PhotoPanel->hide();
    DataGrid = new TStringGridZr(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->SetColCount(2);
    DataGrid->SetRowCount(rowCount);
    DataGrid->setMinimumWidth(100);
    DataGrid->resize(270, DataGrid->height());
    int widest = 0;
    for (int row = 0; row < rowCount; ++row) {
        DataGrid->setItem(row, 0, new QTableWidgetItem(QLatin1String(rows[row].Caption)));
        // Every value cell gets an empty item here, because SetCell writes only into an existing
        // item and would otherwise drop the text.
        DataGrid->setItem(row, 1, new QTableWidgetItem());
        widest = qMax(widest, DataGrid->fontMetrics().horizontalAdvance(QLatin1String(rows[row].Caption)));
    }
    // The widest caption plus room for cell margins and grid lines: 90 pixels with 1-pixel lines
    // gives 90 + 2 + 1 + 2 + 5 = 100.
    DataGrid->setColumnWidth(0, widest + 2 + 1 + 2 * DataGrid->GridLineWidth() + 5);
    PhotoSplitter->addWidget(PhotoPanel);
    PhotoSplitter->addWidget(DataGrid);
    MainLayout->addWidget(CallPanel);
    // The stretch of 1 hands spare height to the splitter, while the call panel keeps its own.
    MainLayout->addWidget(PhotoSplitter, 1);

    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    GetFullInfoMenu = gridFormCheckItem(MainPopupMenu, QStringLiteral("GetFullInfoMenu"), QStringLiteral("Get full info"), true);
    MainPopupMenu->addSeparator();
    QMenu* panels = MainPopupMenu->addMenu(QStringLiteral("Set visible panels"));
    CallPanelMenu = gridFormCheckItem(panels, QStringLiteral("CallPanelMenu"), QStringLiteral("Call panel"), true);
    if (withInfoPanel)
        InfoPanelMenu = gridFormCheckItem(panels, QStringLiteral("InfoPanelMenu"), QStringLiteral("Info panel"), true);
    DataGridMenu = gridFormCheckItem(panels, QStringLiteral("DataGridMenu"), QStringLiteral("Data grid"), true);
    PhotoPanelMenu = gridFormCheckItem(panels, QStringLiteral("PhotoPanelMenu"), QStringLiteral("Photo panel"), true);
    AutoShowHideMenu = gridFormCheckItem(MainPopupMenu, QStringLiteral("AutoShowHideMenu"), QStringLiteral("Automatically show/hide"), false);
    AutoSavePicMenu = gridFormCheckItem(MainPopupMenu, QStringLiteral("AutoSavePicMenu"), QStringLiteral("Auto save picture for call"), false);
    FindOnlyHomeCallMenu = gridFormCheckItem(MainPopupMenu, QStringLiteral("FindOnlyHomeCallMenu"), QStringLiteral("Find only home call"), false);
    ShowRealSizeMenu = gridFormCheckItem(MainPopupMenu, QStringLiteral("ShowRealSizeMenu"), QStringLiteral("Show real size when mouse pointing"), true);
    BindViewKey(AutoShowHideMenu, QStringLiteral("AutoShowHideMenu_Checked"));
    BindViewKey(FindOnlyHomeCallMenu, QStringLiteral("FindOnlyHomeCallMenu_Checked"));
    // InfoPanelMenu is null without an info panel, hence the test in the loop. triggered is
    // emitted when the user picks an item, not by setChecked, so code that sets a check mark must
    // call ArrangePanels itself.
    for (QAction* a : {CallPanelMenu, InfoPanelMenu, DataGridMenu, PhotoPanelMenu})
        if (a)
            connect(a, &QAction::triggered, this, [this] { ArrangePanels(); });
    connect(GetFullInfoMenu, &QAction::triggered, this, [this] { SetGridRow(); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { StartSearch(); });
    // InsertInLogButtonClick is pure virtual here; it is called only at the click, when the
    // subclass is fully built.
    connect(InsertInLogButton, &QPushButton::clicked, this, [this] { InsertInLogButtonClick(); });
    connect(OpenUrlButton, &QPushButton::clicked, this, [this] {
        if (!CallEdit->text().isEmpty())
            CallbookHost().OpenURL(CallPageURL(CallEdit->text()));
    });
    // A double click on a value copies it to the clipboard; the caption column does not react.
    connect(DataGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 1 && DataGrid->item(row, 1))
            QApplication::clipboard()->setText(DataGrid->item(row, 1)->text());
    });
}

QString TCallbookGridForm::Cell(int row) const
{
    const QTableWidgetItem* item = DataGrid->item(row, 1);
    return item ? item->text() : QString();
}

void TCallbookGridForm::SetCell(int row, const QString& text)
{
    if (QTableWidgetItem* item = DataGrid->item(row, 1))
        item->setText(text);
}

// With 5 short rows of 20, rows 5 to 19 are hidden or shown and rows 0 to 4 are left alone. Only
// visibility changes; the text is written by FillGrid and ClearForm.
void TCallbookGridForm::SetGridRow()
{
    const bool full = GetFullInfoMenu->isChecked();
    for (int row = FShortRows; row < FRowCount; ++row)
        DataGrid->setRowHidden(row, !full);
}

void TCallbookGridForm::ArrangePanels()
{
    CallPanel->setVisible(CallPanelMenu->isChecked());
    // Both pointers can be null: the memo is made by a subclass, and the menu item exists only
    // with an info panel.
    if (InfoMemo && InfoPanelMenu)
        InfoMemo->setVisible(InfoPanelMenu->isChecked());
    const bool grid = DataGridMenu->isChecked();
    const bool photo = PhotoPanelMenu->isChecked();
    DataGrid->setVisible(grid);
    PhotoPanel->setVisible(photo);
    // With the grid and the photo both off, the splitter goes too, so that no empty area is left
    // in its place.
    PhotoSplitter->setVisible(grid || photo);
}

void TCallbookGridForm::ClearForm(const QString& outText)
{
    CallEdit->clear();
    for (int row = 0; row < FRowCount; ++row)
        SetCell(row, QString());
    ClearPicture();
    SetCaption(ID());
    // Written after the loop, which would otherwise erase it: the message stands in the value cell
    // of the first row.
    SetCell(0, outText);
}

void TCallbookGridForm::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter are separate key codes in Qt. Ctrl with either inserts into
    // the log and ends here; other keys go on to the base window.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        InsertInLogButtonClick();
        return;
    }
    TSearchInInternetForm::keyPressEvent(event);
}

void TCallbookGridForm::contextMenuEvent(QContextMenuEvent* event) { MainPopupMenu->popup(event->globalPos()); }

// The edit gets the call as asked and the caption the call searched: asked "DL/K1ABC" and searched
// "K1ABC", the caption ends in ": K1ABC".
void TCallbookGridForm::ShowRecord(const QHash<QString, QString>& record, const TCallbookGridRow* rows, const QString& inputCall,
                                   const QString& searchCall, bool homeCall)
{
    CallEdit->setText(inputCall);
    HomeCall = homeCall;
    SetCaption(ID() + QStringLiteral(": ") + searchCall);
    // FillGrid looks elements up in lower case, so the record's keys must be lower case. A key the
    // record lacks gives an empty cell, which also wipes the previous station's value.
    FillGrid(record, rows);
}

QCheckBox* TCallbookGridForm::AddViewCheckBox(const QString& section, const QString& name, const QString& caption)
{
    auto* box = new TCheckBoxZr(caption, CallPanel);
    box->setObjectName(name);
    const QString key = name + QStringLiteral("_Checked");
    // Set before the signal is connected, so that loading the stored tick does not write it
    // straight back.
    box->setChecked(ViewBool(section, key));
    CallPanelLayout->addWidget(box);
    // Section and key are captured by value, because the connection outlives this call.
    connect(box, &QCheckBox::toggled, this, [section, key](bool on) { WriteViewBool(section, key, on); });
    return box;
}

namespace {
TZrIniFile* gridFormViewFile()
{
    // The hook may be unset, or may itself return null; either way callers skip the view file.
    const auto& h = StationHooks().ViewIni;
    return h ? h() : nullptr;
}
}  // namespace

void TCallbookGridForm::RestoreView(const QStringList& savedProps)
{
    // Kept for SaveView, which must pass the same list; call RestoreView first, and only once the
    // controls the list names exist.
    FSavedProps = savedProps;
    if (TZrIniFile* view = gridFormViewFile())
        SaveRestoreForm(this, view, srfCreate, {}, FSavedProps);
    // Run even without a view file, so that rows and panels agree with the default check marks.
    SetGridRow();
    ArrangePanels();
}

// This class does not call it by itself; it has to run while the window's child controls still
// exist.
void TCallbookGridForm::SaveView()
{
    if (TZrIniFile* view = gridFormViewFile())
        SaveRestoreForm(this, view, srfDestroy, {}, FSavedProps);
}
