#pragma once
#include <QString>
#include <cstdint>
#include <functional>

// Message-box style bits and results, with the platform's values, mapped
// once here for the whole program.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONERROR = 0x10;        // also MB_ICONSTOP, MB_ICONHAND
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;      // also MB_ICONEXCLAMATION
constexpr uint32_t MB_ICONINFORMATION = 0x40;  // also MB_ICONASTERISK
constexpr uint32_t MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;     // 4096
constexpr uint32_t MB_SETFOREGROUND = 0x10000;  // 65536
constexpr uint32_t MB_TOPMOST = 0x40000;        // 262144

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box from any thread. On the main thread at once; from a
// worker with `wait` it runs on the main thread while the worker waits (in
// program state 2 only, else 0); from a worker without `wait` it is queued
// and 0 is returned at once. The text shown begins with the program's path.
int MSG(const QString& text, const QString& caption = QString(), uint32_t flags = MB_OK, bool wait = true);

// "<program path>:" CR LF CR LF <text>
QString ComposeMsgText(const QString& text);

// Who shows the box. The default shows a QMessageBox when a widget
// application runs and otherwise writes to standard error and answers with
// the box's default button. Tests install their own to see what is shown.
using TMsgPresenter = std::function<int(const QString& text, const QString& caption, uint32_t flags)>;
// Seam. Empty: QMessageBox in a widget application, else standard error.
void SetMsgPresenter(TMsgPresenter presenter);  // empty: back to the default

// A program nobody answers any more (a shut-down by a signal, as at a
// logout): while a sink is set, MSG shows no box from any thread; the sink
// gets the text and the caption, and the box's default button is the answer
// (with `asCancel` its Cancel, as CancelButtonResult). The sink may be called
// on any thread. Empty: boxes are shown again.
using TMsgSink = std::function<void(const QString& text, const QString& caption)>;
void SetMsgUnattended(TMsgSink sink, bool asCancel = false);

// The answer a box gives when its default button is taken (Enter).
int DefaultButtonResult(uint32_t flags);
// The answer of a box closed without its buttons (Esc): Cancel where it has
// one, else No, else Abort, else OK.
int CancelButtonResult(uint32_t flags);
