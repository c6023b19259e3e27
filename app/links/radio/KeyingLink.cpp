/*
 * Supplies the keying and macro code with what it needs from the rest of the program.
 * InstallKeyingLink sets up the CW server's start and stop, the keying ports and the hot keys' way
 * into the CAT macros. InstallKeyingWindowLink lets those macros read and drive the QSO entry and
 * contest windows, and opens the WinKey2 setup. The windows are looked up at the moment of each
 * call, so the hooks can be installed before the windows exist.
 */
#include "KeyingLink.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "contest/ContestMainForm.h"
#include "controls/Language.h"
#include "log/LogFields.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/window/RadioSetupForms.h"
#include "radio/RadioFailure.h"
#include "radio/cwserver/CWServerLink.h"
#include "radio/keying/CWPTTPorts.h"
#include "radio/keying/WinKey2SetupForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace {
// The text of the visible QSO entry field whose log field name in upper
// case is `upperName`; false when no such field is shown.
bool entryFieldText(const QString& upperName, QString& text)
{
    // `upperName` must already be in upper case, because just the field's side is converted: a
    // field "Name" matches "NAME" but not "Name". `text` stays untouched when the answer is false.
    const TQSOEntryForm* form = QSOEntryForm();
    if (!form)
        return false;
    QStringList fields;
    form->GetVisibleLogFields(fields);
    for (const QString& field : fields)
        if (field.toUpper() == upperName) {
            // The index is looked up by the field's own spelling, not by the upper-case name.
            text = form->GetTextFromEditForLogField(IndexOfLogField(field));
            return true;
        }
    return false;
}

// The contest window's raw value of a macro field; false for any other word.
bool contestFieldValue(const QString& field, QString& value)
{
    // The words are compared exactly, in upper case. An empty edit still answers true with an
    // empty value; false is kept for no window or an unknown word, and `value` is then unchanged.
    const TContestMainForm* w = TContestMainForm::Instance();
    if (!w)
        return false;
    if (field == QLatin1String("MYCALL")) {
        // A contest without a station call sends the station's own.
        const TZrIniFile* setup = w->ContestSetupFile();
        // The station's own call serves both as the default for a missing entry and as the value
        // when there is no setup file.
        const QString own = MyData().GetCallsign();
        value = setup ? setup->ReadString(QStringLiteral("StationSetup"), QStringLiteral("Call"), own) : own;
    } else if (field == QLatin1String("CALL")) {
        value = w->CallContestEdit->text();
    } else if (field == QLatin1String("NRSEND")) {
        value = w->GetSendNrStr();
    } else if (field == QLatin1String("NRRCV")) {
        value = w->RcvN1ContestEdit->text();
    } else if (field == QLatin1String("NRRCV2")) {
        value = w->RcvN2ContestEdit->text();
    } else if (field == QLatin1String("RSTR")) {
        value = w->RSTRContestEdit->text();
    } else if (field == QLatin1String("RSTS")) {
        value = w->RSTSContestEdit->text();
    } else if (field == QLatin1String("NUMBERQSO")) {
        // The plain count as digits, 7 giving "7"; NRSEND above takes the window's own text for
        // the number instead.
        value = QString::number(w->QSONumber());
    } else {
        return false;
    }
    return true;
}

void openWinKey2Setup(int trxNumber)
{
    // An open modal dialog has to own this one, or the new dialog could end up behind it;
    // otherwise the main window does. Any radio number but 2 means radio 1.
    QWidget* owner = QApplication::activeModalWidget();
    TWinKey2SetupForm dialog(owner ? owner : MainFormWindow(), trxNumber == 2 ? 2 : 1);
    const QString language = LanguageFilePath();
    if (!language.isEmpty())
        TranslateComponent(&dialog, language, true);
    dialog.exec();
}
}  // namespace

void InstallKeyingLink()
{
    TMainFormHooks& main = MainFormHooks();
    // Brantor from the program's own folder; a start that fails is shown and
    // the start-up goes on (its commands wait unread).
    main.LoadCWServer = [] {
        const QString error =
            LoadCWServer(QCoreApplication::applicationDirPath(), ShowingFailuresOf(TBackEndSource::CWServer));
        if (!error.isEmpty())
            MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    };
    main.DeinitCwServer = [] { DeinitCwServer(); };
    // Runs at once, while the server's load and shutdown around it are just stored for later
    // calls.
    InstallKeyingPorts();
    // A hot key's bracketed word other than RX and TX.
    MainCommandHooks().RunCATMacro = [](const QString& macro) {
        // The word arrives without its brackets and the macro code expects them, so ABC becomes
        // [ABC]. Position 0 is the opening bracket; `pos`, `name` and `args` are required by the
        // call and not read afterwards.
        int pos = 0;
        QString name, args;
        ExecuteCatMacroCommand(u'[' + macro + u']', pos, name, args);
    };
}

void InstallKeyingWindowLink(TMainForm&)
{
    TCatMacroHooks& h = CatMacroHooks();
    h.QSOEntryExists = [] { return QSOEntryForm() != nullptr; };
    h.QSOEntryCall = [] { return QSOEntryForm() ? QSOEntryForm()->CallEdit->Text() : QString(); };
    h.QSOEntryNextCall = [] { return QSOEntryForm() ? QSOEntryForm()->NextCallEdit->Text() : QString(); };
    h.QSOEntryFieldText = entryFieldText;
    // The window's wipe key: the key left of 1.
    h.QSOEntryWipe = [] {
        // Goes through the window's own key handler, so a macro wipes exactly as the key does.
        if (TQSOEntryForm* f = QSOEntryForm())
            f->FormKeyDown(Qt::Key_QuoteLeft, Qt::NoModifier);
    };
    h.QSOEntrySave = [] {
        // Saving needs both the open window and an installed SaveQSO hook; otherwise the macro
        // does nothing.
        if (QSOEntryForm() && QSOEntryHooks().SaveQSO)
            QSOEntryHooks().SaveQSO();
    };
    h.ClearQSOEntryCall = [] {
        TQSOEntryForm* f = QSOEntryForm();
        if (!f)
            return;
        // The window is brought up and the field focused before it is emptied, so the user can
        // type the next call straight away.
        f->activateWindow();
        f->raise();
        f->CallEdit->setFocus();
        f->EmptyCallEdit();
    };
    // Two separate questions: whether the contest window exists, and whether a contest is open.
    h.ContestWindowOpen = [] { return TContestMainForm::Instance() != nullptr; };
    h.ContestRunning = [] { return IsContestOpen(); };
    h.ContestSave = [] {
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->AppendQSOInLog();
    };
    h.ContestField = contestFieldValue;
    h.SetNumberFormat = [](const QString& text) {
        const TContestMainForm* w = TContestMainForm::Instance();
        // Without a contest window the text comes back unchanged.
        return w ? w->SetNumberFormat(text) : text;
    };
    // Borrowed pointers, null without a main window. The CW window's SetMacrosFile hook replaces
    // the CW file object, so fetch it anew for each use.
    h.CWMacrosFile = []() -> TZrIniFile* { return MainFormWindow() ? MainFormWindow()->CWMacrosIni.get() : nullptr; };
    h.DigitalMacrosFile = []() -> TZrIniFile* {
        return MainFormWindow() ? MainFormWindow()->DigitalMacrosIni.get() : nullptr;
    };
    h.CurrentCall = [] { return ActiveCall() ? ActiveCall()->Call() : QString(); };
    RadioSetupHooks().WinKey2Setup = openWinKey2Setup;
}
