#pragma once
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <functional>

class QImage;
class QKeyEvent;
class QWidget;
class TZrConnection;

// What the call look-ups need of the windows above them: the program's
// window factory, the current call, the QSO entry window, the manual QSO
// editor, the contest window, the picture viewer and "Lock windows".
// A program installs one with SetCallbookHost (Kavro3 in its start-up
// wiring); tests install a fake.
// Every member has a harmless default: no window, empty text, false.
// Called on the main thread only.
class TCallbookHost {
public:
    virtual ~TCallbookHost() = default;

    // CreateAndShowForm under a window name ("QRZCOM", "HamQTH") with the
    // flags translate and caption bar, no focus when asked, close action
    // none: an open window is only shown. The window, or null.
    virtual QWidget* CreateAndShowForm(const QString& windowName, bool noFocus);

    // The current call (TActiveCall) and whether it belongs to the QSO
    // entry or the contest window (IsQSOEntryForm).
    virtual QString ActiveCall() { return {}; }
    virtual bool ActiveCallIsQSOEntryForm() { return false; }
    virtual bool ContestWindowOpen() { return false; }

    // The QSO entry window: exists, its call edit, a log field's edit, and
    // SetTextForEditForLogField (the edit's change handler stays attached).
    virtual bool QSOEntryExists() { return false; }
    virtual QString QSOEntryCall() { return {}; }
    virtual QString QSOEntryFieldText(int logField) { (void)logField; return {}; }
    virtual void SetQSOEntryFieldText(int logField, const QString& text) { (void)logField; (void)text; }
    virtual bool QSOEntryIsPortableCall() { return false; }
    // Log fields shown in the QSO entry window: (log field index, name).
    virtual QList<QPair<int, QString>> QSOEntryVisibleLogFields() { return {}; }
    virtual int IndexOfLogField(const QString& name) { (void)name; return -1; }

    // The manual QSO editor: open, its call edit, its own edit of a log
    // field (by name), and a direct write of the log record's field (the
    // data set put into edit mode unless it is being edited).
    virtual bool ManualEditorOpen() { return false; }
    virtual QString ManualEditorCall() { return {}; }
    virtual QString ManualEditorFieldText(const QString& field) { (void)field; return {}; }
    virtual void WriteManualEditorLogField(const QString& field, const QString& value) { (void)field; (void)value; }

    // The log data set's current record, when its Call is `call`: put into
    // edit mode, the field set and the record stored.
    virtual void SetCurrentLogRecordField(const QString& call, const QString& field, const QString& value)
    {
        (void)call; (void)field; (void)value;
    }

    // The log database's connection and the active log table (null and
    // empty while no log is open), and the log data set reopened and
    // sorted with its current record kept.
    virtual TZrConnection* LogConnection() { return nullptr; }
    virtual QString ActiveLogTable() { return {}; }
    virtual void LogDataSetOpenAndSort() {}

    // The main window's "Lock windows" item is checked.
    virtual bool LockWindows() { return false; }
    // Keys a look-up window does not handle (TMainForm.FormKeyDown).
    virtual void MainFormKeyDown(QKeyEvent* event) { (void)event; }
    // The picture viewer (TViewPictureForm): the picture, its bounds, and
    // its save dialog's folder and file name.
    virtual void ShowPictureViewer(const QImage& picture, const QRect& bounds, bool resizePicture,
                                   const QString& saveFolder, const QString& fileName)
    {
        (void)picture; (void)bounds; (void)resizePicture; (void)saveFolder; (void)fileName;
    }
    // The timer's last step: the open DX information windows get the call.
    virtual void HandCallToDXInfoWindows(const QString& call) { (void)call; }
    // The browser opener; only http and https addresses reach it.
    virtual void OpenURL(const QString& url);
};

// The installed host; a default host (every member harmless) when none is.
TCallbookHost& CallbookHost();
// Not owned; null restores the default.
// Seam. Empty: the default host: every member harmless, links open in the system browser.
void SetCallbookHost(TCallbookHost* host);
