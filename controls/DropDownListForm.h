#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;

// Where the list opens: under the edit (or above it), as wide as the edit.
// `screen` is the whole screen and `taskBar` the task bar on it (empty when
// there is none). A task bar whose top lies below the middle of the screen
// is at the bottom; then the list opens upwards when it would reach below
// the bar's top. Otherwise it opens downwards when the bar is at the bottom
// or the list fits on the screen, else upwards. Rectangles are Qt's (the
// bottom edge of the edit is top + height).
QRect PlaceDropDownList(const QRect& editRect, int listHeight, const QRect& screen, const QRect& taskBar);

// The task bar of a screen as the space its work area leaves at the
// bottom; empty when the work area reaches the screen's bottom.
QRect BottomTaskBar(const QRect& screen, const QRect& availableGeometry);

// A borderless pop-up list under an edit. Enter or a double click picks
// the selected entry; Escape, a click elsewhere, another window taking the
// focus or the program losing it cancel.
class TDropDownListForm : public QWidget {
    Q_OBJECT
public:
    enum TResult { drNone, drOk, drCancel };

    explicit TDropDownListForm(QWidget* parent = nullptr);
    ~TDropDownListForm() override;

    QListWidget* ListBox = nullptr;
    TResult Result() const { return FResult; }
    // The first result counts; the window closes.
    void SetResult(TResult result);

signals:
    void ResultSet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TResult FResult = drNone;
};

// The open list, or none.
TDropDownListForm* DropDownListForm();

// Shows the list at the edit's rectangle (screen coordinates) and waits
// for the pick while events keep flowing. With items the entry equal to
// the current text (any case) is selected, else the first. The result is
// the picked entry on OK, else the current text; true when an entry was
// picked. Main thread only.
bool ShowDropDownList(const QRect& editRect, int listHeight, const QString& currentText, QString& resultText,
                      const QStringList* items);
