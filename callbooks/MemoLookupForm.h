#pragma once
// The look-up window whose answer is text in a memo: a top row (the
// window's own call edit and buttons), the memo, a status bar and the
// pop-up menu "Automatically show/hide" / "Find only home call", which
// with a selection in the memo offers the copy items instead.
#include "SearchInInternet.h"

class QHBoxLayout;
class QSize;
class QStatusBar;

class TMemoLookupForm : public TSearchInInternetForm {
    Q_OBJECT
public:
    // `memoName`: the memo's object name; `size`: the designed size. The
    // two menu items' states come from the view file (and go back to it
    // when the window is destroyed).
    TMemoLookupForm(uint8_t kind, const QString& memoName, const QSize& size, QWidget* parent = nullptr);
    ~TMemoLookupForm() override;
    // The call edit and the memo emptied, the caption to ID, `outText` in the memo.
    void ClearForm(const QString& outText) override;
    // The pop-up menu as it opens: copy items with a selection, else the own items.
    void BuildCopyMenu();
    // A copy item: tag > 0 writes the trimmed selection into that log field of the QSO entry window.
    void CopyItemClick(int tag);

    QWidget* TopPanel = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QStatusBar* StatusBar = nullptr;
    QMenu* MainPopupMenu = nullptr;

protected:
    // The top panel's row, for the window's own controls (the subclass
    // sets the memo after them in the tab order).
    QHBoxLayout* TopRow = nullptr;
};
