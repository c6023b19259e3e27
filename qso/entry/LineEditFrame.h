#pragma once
// One field line of the QSO entry window: a frame of up to two edits, each
// bound to a log field by identifier, with captions in front of them (the
// call line has the save button instead).
#include "controls/EditZr.h"
#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class TQSOEntryForm;

// An edit of a field line with the attributes the window keeps per edit.
class TEntryEdit : public TEditZr {
public:
    TEntryEdit(QWidget* parent, const QString& name);
    int Tag = 0;          // the log field identifier (-1 the next-call edit)
    int Tags = 0;         // tab-order number
    bool TabStop = true;  // reached by Tab, arrows and Enter
    int ClearField = 0;   // 0: reset when a new call starts, 1: kept
    std::function<void()> OnEnter, OnExit, OnDblClick;
    std::function<void(QMouseEvent*)> OnMouseDown;
    // The call-sign key filter now installed on the edit; null for none.
    QObject* KeyFilter = nullptr;
    // Shown within its frame (the window itself may be hidden).
    bool Shown() const { return !isHidden(); }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

enum TQSOEditFrameType { qefEditFrame = 0, qefCallFrame = 1 };

class TLineEditFrame : public QFrame {
public:
    TLineEditFrame(QWidget* owner, int lineNumber, TQSOEditFrameType frameType, TQSOEntryForm* form);

    TQSOEditFrameType FQSOEditFrameType;
    int FrameNumber;
    TEntryEdit* Dop1Edit = nullptr;
    TEntryEdit* Dop2Edit = nullptr;
    QLabel* Dop1Label = nullptr;
    QLabel* Dop2Label = nullptr;
    QToolButton* SaveButton = nullptr;
    int Label1Width = 0;
    int Label2Width = 0;

    void DoResize();

protected:
    void resizeEvent(QResizeEvent* e) override;
};
