/*
 * Lets the user send one spot, made of a call, a frequency and a comment, either into the local
 * spots or as a DX command over one of three telnet connections. Each time the form is shown it
 * takes call and frequency from the active call, and the comment from the text kept at the last
 * close or from a macro template. Those two sources exclude each other through their check boxes.
 * The form's options are read from the view settings in the constructor and written in the
 * destructor, while the comment goes to the main settings on every close.
 */
#include "SendSpotForm.h"
#include "ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogDataModule.h"
#include "Utils/db/LogFieldIds.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Serves both as the settings section and as the object name of the form.
const QString kSendSpotSection = QStringLiteral("SendSpotForm");
constexpr int lfInfoField = 13;  // the log field Info

// Reads one field of the current log record. No log, a closed data set and an empty one all give
// an empty string, so callers need no checks of their own.
QString LogRecordText(const char* field)
{
    TLogDataModule* log = LogModule();
    if (!log || !log->LogDataSet || !log->LogDataSet->Active() || log->LogDataSet->IsEmpty())
        return QString();
    try {
        return log->LogDataSet->Value(QLatin1String(field)).toString();
    } catch (const std::exception&) {
        // A failed lookup gives the same empty text, so a macro expands to nothing instead of the
        // exception leaving the form's event handler.
        return QString();
    }
}

QString EntryField(int field) { return StationHooks().QSOEntryFieldText ? StationHooks().QSOEntryFieldText(field) : QString(); }

}  // namespace

// Expands the macros one after another in the order of the table, matching case. With Mode "CW"
// and RSTS "599", "[MODE] [RSTS]" becomes "CW 599". An empty value removes the macro but keeps the
// spaces around it, and an unknown macro stays as typed. Inserted text is scanned by the later
// macros: "[INFO]" inside a mode would be expanded, while "[MODE]" inside the info stays.
QString ApplySendSpotMacros(const QString& templateText, const TSendSpotMacroValues& v)
{
    QString r = templateText;
    const std::pair<const char*, const QString*> macros[] = {
        {"[MODE]", &v.Mode},   {"[SUBMODE]", &v.SubMode}, {"[WWLOC]", &v.WWLoc}, {"[MYLOC]", &v.MyLoc},
        {"[PROPMODE]", &v.PropMode}, {"[RSTR]", &v.RSTR}, {"[RSTS]", &v.RSTS},   {"[INFO]", &v.Info},
    };
    for (const auto& [macro, value] : macros)
        r.replace(QLatin1String(macro), *value);
    return r;
}

// The source of the values depends on which kind of window owns the active call. Whatever a branch
// doesn't set stays empty, and with no active call or owner everything does.
TSendSpotMacroValues CurrentSendSpotMacroValues()
{
    TSendSpotMacroValues v;
    TActiveCall* call = ActiveCall();
    TActiveCallOwner* owner = call ? call->Form() : nullptr;
    if (!owner)
        return v;
    switch (owner->OwnerKind()) {
    // The grid case reads the log's current record, and it is the only one that fills SubMode.
    case TActiveCallOwnerKind::Grid:
        v.Mode = LogRecordText("Mode");
        v.SubMode = LogRecordText("SubMode");
        v.WWLoc = LogRecordText("WWLoc");
        v.MyLoc = LogRecordText("MyLocator");
        v.PropMode = LogRecordText("PropagationMode");
        v.RSTR = LogRecordText("RSTR");
        v.RSTS = LogRecordText("RSTS");
        v.Info = LogRecordText("Info");
        break;
    case TActiveCallOwnerKind::QSOEntry:
        v.Mode = call->Mode();
        v.WWLoc = EntryField(lfWWLoc);
        // The station's own locator comes from the station data here, not from an entry field.
        v.MyLoc = MyData().GetLocator();
        v.PropMode = EntryField(lfPropagationMode);
        v.RSTR = EntryField(lfRSTR);
        v.RSTS = EntryField(lfRSTS);
        v.Info = EntryField(lfInfoField);
        break;
    // Contest entry supplies just mode, own locator and a note from the hook; the reports, the
    // other locator and the propagation mode expand to nothing.
    case TActiveCallOwnerKind::ContestEntry:
        v.Mode = call->Mode();
        v.MyLoc = MyData().GetLocator();
        v.Info = ClusterHooks().ContestNote ? ClusterHooks().ContestNote() : QString();
        break;
    default:
        break;
    }
    return v;
}

// Reduces the text to one line without control or formatting characters. They are dropped and not
// replaced by a space, so "AB", a tab and "CD" become "ABCD".
QString CleanSpotText(const QString& text)
{
    QString r;
    r.reserve(text.size());
    for (QChar c : text)
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format &&
            c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            r += c;
    // Trimming comes last because removing an invisible character at either end can expose a space
    // behind it.
    return r.trimmed();
}

// Expects hertz and leaves the conversion to kHz to the helper. An empty comment leaves a space
// after the call.
QString SendSpotClusterLine(uint64_t freqHz, const QString& call, const QString& comment)
{
    return QStringLiteral("DX ") + FreqHzToKHzStr(freqHz) + u' ' + call + u' ' + comment;
}

// Either settings pointer may be null, in which case MainIni and ViewIni ask the station hooks.
// The stored options are read at the end, once the widgets they go into exist.
TSendSpotForm::TSendSpotForm(TNorwickForm& norwick, QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni)
    : TCaptionPanelForm(owner, Qt::Tool), FNorwick(norwick), FMainIni(mainIni), FViewIni(viewIni)
{
    setObjectName(kSendSpotSection);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Send spot via"), this);
    group->setObjectName(QStringLiteral("SendViaRadioGroup"));
    auto* groupLayout = new QHBoxLayout(group);
    const char* items[] = {"Local spot", "Telnet", "Telnet2", "Telnet3"};
    // The button index is the route number used throughout the form: 0 is local, and 1 to 3 are
    // the telnet connection numbers handed to SendCommandToTelnet.
    for (int i = 0; i < 4; ++i) {
        SendVia[size_t(i)] = new QRadioButton(QString::fromLatin1(items[i]), group);
        SendVia[size_t(i)]->setObjectName(QStringLiteral("SendVia%1").arg(i));
        groupLayout->addWidget(SendVia[size_t(i)]);
        connect(SendVia[size_t(i)], &QRadioButton::toggled, this, [this](bool on) {
            // Changing the route fires toggled for the button going off as well; only the one
            // going on sets the caption.
            if (on)
                SetCaption(SendVia[size_t(SendViaIndex())]->text());
        });
    }
    layout->addWidget(group);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Call:"), this), 0, 0);
    CallEdit = new QLineEdit(this);
    CallEdit->setObjectName(QStringLiteral("CallEdit"));
    CallEdit->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText, so the replacement below
    // doesn't call this handler again. setText also moves the cursor to the end, which is why its
    // position is put back.
    connect(CallEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int pos = CallEdit->cursorPosition();
            CallEdit->setText(t.toUpper());
            CallEdit->setCursorPosition(pos);
        }
    });
    fields->addWidget(CallEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Freq (like 14125.1)"), this), 1, 0);
    FreqEdit = new QDoubleSpinBox(this);
    FreqEdit->setObjectName(QStringLiteral("FreqEdit"));
    // One decimal of a kHz makes the finest step 100 Hz. The C locale below fixes the decimal
    // separator as a point whatever the system language.
    FreqEdit->setDecimals(1);
    FreqEdit->setRange(0, 99999999.9);
    FreqEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FreqEdit->setLocale(QLocale::c());
    fields->addWidget(FreqEdit, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Info:"), this), 2, 0);
    InfoEdit = new QLineEdit(this);
    InfoEdit->setObjectName(QStringLiteral("InfoEdit"));
    fields->addWidget(InfoEdit, 2, 1);
    layout->addLayout(fields);
    CloseWindowCheckBox = new QCheckBox(QStringLiteral("Close window after send"), this);
    CloseWindowCheckBox->setObjectName(QStringLiteral("CloseWindowCheckBox"));
    SaveInfoCheckBox = new QCheckBox(QStringLiteral("Save \"Info\""), this);
    SaveInfoCheckBox->setObjectName(QStringLiteral("SaveInfoCheckBox"));
    MacrosToInfoCheckBox = new QCheckBox(QStringLiteral("Insert macros in Info"), this);
    MacrosToInfoCheckBox->setObjectName(QStringLiteral("MacrosToInfoCheckBox"));
    MactosToInfoEdit = new QLineEdit(this);
    MactosToInfoEdit->setObjectName(QStringLiteral("MactosToInfoEdit"));
    MactosToInfoEdit->setToolTip(QStringLiteral("[MODE]\n[WWLOC]\n[MYLOC]\n[PROPMODE]\n[RSTR]\n[RSTS]\n[INFO]"));
    layout->addWidget(CloseWindowCheckBox);
    layout->addWidget(SaveInfoCheckBox);
    auto* macroRow = new QHBoxLayout;
    macroRow->addWidget(MacrosToInfoCheckBox);
    macroRow->addWidget(MactosToInfoEdit, 1);
    layout->addLayout(macroRow);
    auto* buttons = new QHBoxLayout;
    SendButton = new QPushButton(QStringLiteral("Send"), this);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(SendButton, &QPushButton::clicked, this, [this] { Send(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Uses clicked and not toggled, so the template is applied when the user clicks the box but
    // not when code changes it, as the constructor and the next handler do.
    connect(MacrosToInfoCheckBox, &QCheckBox::clicked, this, [this] { ApplyTemplate(); });
    // One half of the exclusion; ApplyTemplate does the other by clearing this box. Only switching
    // on acts here, so the two can't set each other off in a loop.
    connect(SaveInfoCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            MacrosToInfoCheckBox->setChecked(false);
    });

    int via = 1;
    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfCreate);
        SaveInfoCheckBox->setChecked(view->ReadBool(kSendSpotSection, QStringLiteral("SaveInfoCheckBox.Checked"), false));
        CloseWindowCheckBox->setChecked(view->ReadBool(kSendSpotSection, QStringLiteral("CloseWindowCheckBox.Checked"), false));
        via = view->ReadInteger(kSendSpotSection, QStringLiteral("SendViaRadioGroup.ItemIndex"), 1);
        MacrosToInfoCheckBox->setChecked(
            view->ReadBool(kSendSpotSection, QStringLiteral("MacrosToInfoCheckBox.Checked"), false));
        MactosToInfoEdit->setText(view->ReadString(kSendSpotSection, QStringLiteral("MactosToInfoEdit.Text"), QStringLiteral("[MODE]")));
    } else {
        MactosToInfoEdit->setText(QStringLiteral("[MODE]"));
    }
    SetSendVia(via);
    resize(qMax(sizeHint().width(), 420), sizeHint().height());
}

// The child widgets can still be read here, since Qt deletes them later in the base destructors.
// The settings object must still exist as well.
TSendSpotForm::~TSendSpotForm()
{
    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfDestroy);
        view->WriteBool(kSendSpotSection, QStringLiteral("SaveInfoCheckBox.Checked"), SaveInfoCheckBox->isChecked());
        view->WriteBool(kSendSpotSection, QStringLiteral("CloseWindowCheckBox.Checked"), CloseWindowCheckBox->isChecked());
        view->WriteInteger(kSendSpotSection, QStringLiteral("SendViaRadioGroup.ItemIndex"), SendViaIndex());
        view->WriteBool(kSendSpotSection, QStringLiteral("MacrosToInfoCheckBox.Checked"), MacrosToInfoCheckBox->isChecked());
        view->WriteString(kSendSpotSection, QStringLiteral("MactosToInfoEdit.Text"), MactosToInfoEdit->text());
    }
}

TZrIniFile* TSendSpotForm::MainIni() const
{
    if (FMainIni)
        return FMainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TSendSpotForm::ViewIni() const
{
    if (FViewIni)
        return FViewIni;
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

// Falls back to 1, the first telnet connection, when no button is checked; the constructor uses
// the same default.
int TSendSpotForm::SendViaIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (SendVia[size_t(i)]->isChecked())
            return i;
    return 1;
}

void TSendSpotForm::SetSendVia(int index)
{
    // An index outside 0 to 3 selects 1, so a stored 7 becomes "Telnet".
    SendVia[size_t(index >= 0 && index <= 3 ? index : 1)]->setChecked(true);
    // Checking a button that is already checked emits no signal, so the caption is also set
    // directly.
    SetCaption(SendVia[size_t(SendViaIndex())]->text());
}

// The box rounds to one decimal, so 14025.04 becomes 14025.0. Showing the form overwrites the
// value whenever there is an active call, so set a frequency after the show.
void TSendSpotForm::SetFreqKhz(double khz) { FreqEdit->setValue(khz); }

// Replaces the whole comment, including anything typed by hand, and does nothing while the macro
// box is off.
void TSendSpotForm::ApplyTemplate()
{
    if (!MacrosToInfoCheckBox->isChecked())
        return;
    InfoEdit->setText(ApplySendSpotMacros(MactosToInfoEdit->text(), CurrentSendSpotMacroValues()));
    SaveInfoCheckBox->setChecked(false);
}

void TSendSpotForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    if (TZrIniFile* view = ViewIni())
        RestoreFormStateAndStyle(this, view);
    SetCaption(SendVia[size_t(SendViaIndex())]->text());
    // Drops the connection made by the previous show. Without this each show would add one more,
    // and a single template edit would run ApplyTemplate several times.
    disconnect(MactosToInfoEdit, &QLineEdit::textChanged, this, nullptr);
    if (TActiveCall* call = ActiveCall()) {
        CallEdit->setText(call->Call());
        // The active call holds hertz and the box kHz: 14025000 becomes 14025.0.
        FreqEdit->setValue(double(call->Freq()) / 1000.0);
    }
    // With both boxes off the comment simply stays empty.
    InfoEdit->clear();
    if (SaveInfoCheckBox->isChecked()) {
        if (TZrIniFile* main = MainIni())
            InfoEdit->setText(main->ReadString(QStringLiteral("SpotInfo"), QStringLiteral("Info"), QString()));
    } else {
        ApplyTemplate();
    }
    // Connected last, so template edits rebuild the comment only from here on.
    connect(MactosToInfoEdit, &QLineEdit::textChanged, this, [this] { ApplyTemplate(); });
}

// The comment is stored whether or not the save box is ticked; the box decides only whether the
// next show reads it back.
void TSendSpotForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    if (TZrIniFile* main = MainIni())
        main->WriteString(QStringLiteral("SpotInfo"), QStringLiteral("Info"), InfoEdit->text());
    TCaptionPanelForm::closeEvent(event);
}

// Returns false after a warning and leaves the form as it was. True means the spot was handed on,
// not that a cluster accepted it.
bool TSendSpotForm::Send()
{
    const QString call = CleanSpotText(CallEdit->text()).toUpper();
    const QString info = CleanSpotText(InfoEdit->text());
    // Rounds because a decimal such as 14025.1 has no exact binary form; cutting off the fraction
    // could lose 1 Hz.
    const auto freqHz = uint64_t(std::llround(FreqEdit->value() * 1000.0));
    // Cleaning trims only the ends, so a space left inside, as in "K1 ABC", is caught here; in the
    // DX line it would split the call into two words.
    if (call.isEmpty() || call.contains(u' ')) {
        MSG(QStringLiteral("Enter the call of the spot!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (freqHz == 0) {
        MSG(QStringLiteral("Enter the frequency of the spot!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
        return false;
    }
    const int via = SendViaIndex();
    if (via == 0)
        FNorwick.InsertToSpot(call, QString(), 5, info, QStringLiteral("Local spot"), freqHz);
    else
        FNorwick.SendCommandToTelnet(SendSpotClusterLine(freqHz, call, info), via);
    // Closing goes through closeEvent, which stores the comment just sent.
    if (CloseWindowCheckBox->isChecked())
        close();
    return true;
}

void TSendSpotForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Send();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Clicking the button gives Escape the same path as the mouse.
        CloseButton->click();
        return;
    }
    // Space goes straight to the base class and is never offered to the main form's key hook.
    if (event->key() == Qt::Key_Space)
        return TCaptionPanelForm::keyPressEvent(event);
    // The hook returns true when it has used the key; otherwise the base class handles it.
    if (ClusterHooks().MainFormKeyDown && ClusterHooks().MainFormKeyDown(event->key(), event->modifiers()))
        return;
    TCaptionPanelForm::keyPressEvent(event);
}

bool TSendSpotForm::eventFilter(QObject* watched, QEvent* event)
{
    // The call edit types Latin letters whatever the keyboard layout.
    if (watched == CallEdit && event->type() == QEvent::KeyPress && ExchangeHooks().CallSignKeyTranslation) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only presses that produce a single letter are translated; digits and editing keys go on
        // to the edit unchanged.
        if (key->text().size() == 1 && key->text()[0].isLetter()) {
            const QChar c = ExchangeHooks().CallSignKeyTranslation(key->key(), int(key->modifiers()), key->text()[0]);
            if (c != key->text()[0]) {
                CallEdit->insert(QString(c).toUpper());
                // Returning true swallows the key press, otherwise the edit would add the
                // untranslated letter as well. A letter the hook leaves unchanged falls through to
                // normal typing.
                return true;
            }
        }
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}
