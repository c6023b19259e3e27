/*
 * Builds the common window for look-ups that show their answer as text: a top row, a memo, a
 * status bar and a context menu with two options. A derived form fills the top row and supplies
 * CallEdit. The options are restored at the end of construction and saved on destruction.
 */
#include "MemoLookupForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/station/MyData.h"
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSize>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// These names repeat those given to the two menu items in the constructor and must change with
// them.
const QStringList kMemoLookupSavedProps = {"AutoShowHideMenu.Checked", "FindOnlyHomeCallMenu.Checked"};
}

TMemoLookupForm::TMemoLookupForm(uint8_t kind, const QString& memoName, const QSize& size, QWidget* parent)
    : TSearchInInternetForm(kind, parent)
{
    resize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopRow = new QHBoxLayout(TopPanel);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(memoName);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(TopPanel);
    layout->addWidget(Memo, 1);
    layout->addWidget(StatusBar);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    AutoShowHideMenu = new TCheckMenuItem(QStringLiteral("AutoShowHideMenu"), QStringLiteral("Automatically show/hide"), false, this);
    FindOnlyHomeCallMenu = new TCheckMenuItem(QStringLiteral("FindOnlyHomeCallMenu"), QStringLiteral("Find only home call"), false, this);
    MainPopupMenu->addAction(AutoShowHideMenu);
    MainPopupMenu->addAction(FindOnlyHomeCallMenu);
    BindViewKey(AutoShowHideMenu, QStringLiteral("AutoShowHideMenu_Checked"));
    BindViewKey(FindOnlyHomeCallMenu, QStringLiteral("FindOnlyHomeCallMenu_Checked"));
    // Comes after the menu items are created, as their checked states are what is restored.
    // Without a ViewIni hook or ini object this is skipped.
    if (const auto& h = StationHooks().ViewIni; h && h())
        SaveRestoreForm(this, h(), srfCreate, {}, kMemoLookupSavedProps);
    // The copy items are rebuilt at each opening, so they follow the memo's current text.
    connect(MainPopupMenu, &QMenu::aboutToShow, this, [this] { BuildCopyMenu(); });
    for (QWidget* w : {TopPanel, static_cast<QWidget*>(Memo)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { MainPopupMenu->popup(w->mapToGlobal(p)); });
    }
}

TMemoLookupForm::~TMemoLookupForm()
{
    // The child items still exist here; QObject deletes them only after this body has run.
    if (const auto& h = StationHooks().ViewIni; h && h())
        SaveRestoreForm(this, h(), srfDestroy, {}, kMemoLookupSavedProps);
}

// Needs CallEdit, which the derived constructor creates.
void TMemoLookupForm::ClearForm(const QString& outText)
{
    CallEdit->clear();
    SetCaption(ID());
    Memo->setPlainText(outText);
}

void TMemoLookupForm::BuildCopyMenu() { BuildLookupCopyMenu(MainPopupMenu, Memo, {AutoShowHideMenu, FindOnlyHomeCallMenu}); }

void TMemoLookupForm::CopyItemClick(int tag) { LookupCopyItemClick(Memo, tag); }
