/*
 * Fills, sends and edits the twelve F-key messages of the contest window, and edits the
 * Enter/Space templates. The mode group and the window's CQ/SP state pick a section of the macro
 * file, and the held modifier keys pick the variant within it. Mouse presses reach the code
 * through an event filter, go to the main form as the matching function key and, when not taken
 * there, are sent to the sink of the mode group. The templates dialog works on a file supplied by
 * a hook and pairs its widgets with the entry table by position.
 */
#include "ContestMacros.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "ContestMainForm.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

TContestMacrosHooks& ContestMacrosHooks()
{
    static TContestMacrosHooks hooks;
    return hooks;
}

// An empty mode group, as ModeGroup gives without a radio, leads to the section "Macros" or
// "MacrosCQ".
QString ContestMacroSection(const QString& modeGroup, bool cqMode)
{
    return modeGroup + QStringLiteral("Macros") + (cqMode ? QStringLiteral("CQ") : QString());
}

namespace {

// An unset hook and a hook that answers with an empty folder are treated alike: both fall back to
// GetDataFolderPath.
QString contestMacrosFileName()
{
    QString d = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (d.isEmpty())
        d = GetDataFolderPath();
    return JoinPath(JoinPath(d, QStringLiteral("INI")), QStringLiteral("ContestMacros.ini"));
}

void warnNoWindow(const char* text)
{
    MSG(QString::fromLatin1(text), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
}

}  // namespace

// The window's buttons must exist already, because the event filter is installed on them here and
// not again later. The window is also the QObject parent and so owns this object.
TContestMacros::TContestMacros(TContestMainForm* window)
    : QObject(window), FWindow(window), FFile(std::make_unique<TZrIniFile>(contestMacrosFileName()))
{
    // ContestMacrosOf finds the object by this name, and the window's destructor deletes it by the
    // same name. Another name here would make each lookup create a further object with its own
    // filter.
    setObjectName(QStringLiteral("ContestMacros"));
    for (QPushButton* b : FWindow->ContestButtons)
        if (b)
            b->installEventFilter(this);
    // Stands in for the main window's modifier-key timer: the captions
    // follow Ctrl, Alt and Shift while they are held.
    new TModifierKeysWatch(this, [this](uint16_t held) {
        // Redraws only when the held keys differ from those last drawn. FCaptionModifiers starts
        // at 0xFFFF, so the first report of no keys held still draws.
        if (FWindow->isVisible() && held != FCaptionModifiers)
            SetButtonCaption(held);
    });
    // The menu belongs to the window and can outlive this object, so an item already there is
    // kept. The slot captures the window and not this object for the same reason.
    if (FWindow->PopupMenu && !FWindow->PopupMenu->findChild<QAction*>(QStringLiteral("SetupESModeMenu"))) {
        QAction* setup = FWindow->PopupMenu->addAction(QStringLiteral("Setup Enter/Space mode"));
        setup->setObjectName(QStringLiteral("SetupESModeMenu"));
        connect(setup, &QAction::triggered, FWindow, [w = FWindow] { ShowEditCWContestModes(w); });
    }
}

TContestMacros::~TContestMacros()
{
    if (FFile)
        FFile->SaveIfChanged();
}

// An active digital window outranks the radio. After it come the hook and then the active radio's
// own mode; without a radio the group is empty, and F_ButtonClick then sends nothing.
QString TContestMacros::ModeGroup() const
{
    const TContestMacrosHooks& h = ContestMacrosHooks();
    if (h.DigitalWindowActive && h.DigitalWindowActive())
        return QStringLiteral("DIGITAL");
    if (h.RadioModeGroup)
        return h.RadioModeGroup();
    return Trx() ? Trx()->Active().TrxDXCCMode() : QString();
}

QString TContestMacros::ActiveSection() const { return ContestMacroSection(ModeGroup(), FWindow->CQMode); }

uint16_t TContestMacros::HeldModifiers() const
{
    return ContestMacrosHooks().ModifierKeys ? ContestMacrosHooks().ModifierKeys() : GetModifierKeysState(false);
}

// Reads captions, fonts and colours for the section that is active now, so it has to run again
// after a change of mode group or CQ/SP state. The modifiers are remembered first, for the
// comparison made by the key watch.
void TContestMacros::SetButtonCaption(uint16_t modifiers)
{
    FCaptionModifiers = modifiers;
    const QString section = ActiveSection();
    for (int n = 1; n <= 12; ++n) {
        QPushButton* button = FWindow->ContestButtons[n - 1];
        if (!button)
            continue;
        const QString key = QStringLiteral("F%1").arg(n);
        QString caption;
        // The key name is also the default caption: a button without a stored caption shows "F3",
        // for example.
        ReadMacroCaption(*FFile, section, key, caption, key, modifiers);
        button->setText(caption);
        QFont font = button->font();
        // Two font entries are applied in turn. The button font is read without modifiers; the
        // font for the held modifiers follows, so it has the last word and also supplies the text
        // colour. An entry that is missing leaves the font as it was.
        if (!FFile->ReadString(section, key + QStringLiteral("ButtonFont"), QString()).isEmpty())
            ReadMacroFont(*FFile, section, key + QStringLiteral("Button"), font, 0);
        QColor fontColor = Qt::black;
        if (!FFile->ReadString(section, key + QStringLiteral("Font") + MacroModifierSuffix(modifiers), QString()).isEmpty())
            ReadMacroFont(*FFile, section, key, font, modifiers, &fontColor);
        button->setFont(font);
        const QColor color = ReadMacroColor(*FFile, section, key, modifiers);
        // The colour under the mouse is the button's colour too.
        button->setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover { background-color: %1; color: %2; }")
                                  .arg(color.name(), fontColor.name()));
    }
}

// Sends the text for the keys held at this moment, which need not be those the captions were last
// drawn for. The mode group decides the sink, and a sink that is not set gives a warning instead.
void TContestMacros::F_ButtonClick(int n)
{
    if (n < 1 || n > 12)
        return;
    QString text;
    ReadMacroText(*FFile, ActiveSection(), QStringLiteral("F%1").arg(n), text, HeldModifiers());
    const TContestMacrosHooks& h = ContestMacrosHooks();
    const QString group = ModeGroup();
    if (group == QLatin1String("CW")) {
        if (h.CWSendText)
            h.CWSendText(text);
        else
            warnNoWindow("For send open CW window!");
    } else if (group == QLatin1String("PHONE")) {
        if (h.VoicePlayFileForMacros)
            h.VoicePlayFileForMacros(text);
        else
            warnNoWindow("For play file open Voice window!");
    } else if (group == QLatin1String("DIGITAL")) {
        if (h.DigitalAddTextToTxWindow)
            h.DigitalAddTextToTxWindow(text, false);
        else
            warnNoWindow("For send open Digital window!");
    }
    // An empty call field goes on as Space there would.
    if (FWindow->CallContestEdit->text().isEmpty() && FWindow->CallContestLabel->text() != QLatin1String("DUPE")) {
        // The key event is sent straight to the call field, so it passes through the window's own
        // event filter there. With the Enter/Space mode off, that moves the cursor to the received
        // number. "DUPE" in the label blocks this step, because it is a status and not a call.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(FWindow->CallContestEdit, &space);
    }
}

QString TContestMacros::ButtonHint(int n, uint16_t modifiers) const
{
    QString text;
    ReadMacroText(*FFile, ActiveSection(), QStringLiteral("F%1").arg(n), text, modifiers);
    return text.isEmpty() ? QStringLiteral("nil") : text;
}

// The range test must come before the index n - 1 is used. After OK the file is saved at once and
// the captions are redrawn for no modifiers; after Cancel nothing is written here.
void TContestMacros::EditButtonMacro(int n)
{
    const QString group = ModeGroup();
    const TContestMacrosHooks& h = ContestMacrosHooks();
    if (group.isEmpty() || !h.EditMacro || n < 1 || n > 12)
        return;
    QPushButton* button = FWindow->ContestButtons[n - 1];
    const QString title = group + QStringLiteral(" Macros") + (FWindow->CQMode ? QStringLiteral(" (CQ mode)") : QString());
    if (h.EditMacro(*FFile, ActiveSection(), QStringLiteral("F%1").arg(n), button->font(), button->text(), title)) {
        FFile->SaveAnyWay();
        SetButtonCaption(0);
    }
}

// Gives 1 to 12 for a button and 0 for any other object, which eventFilter takes as not its
// concern.
int TContestMacros::ButtonNumber(QObject* watched) const
{
    for (int i = 0; i < 12; ++i)
        if (watched == FWindow->ContestButtons[i])
            return i + 1;
    return 0;
}

// Presses and releases are acted on but passed through with false, so the button still draws
// itself pressed. The tooltip event is consumed even when hints are switched off, which keeps Qt
// from showing one of its own.
bool TContestMacros::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    const int n = ButtonNumber(watched);
    if (n == 0)
        return false;
    if (type == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton) {
            // Button 3 becomes Qt::Key_F3, since the F-key codes are consecutive. The main form
            // sees the key first, so a click and the real key follow the same route; F_ButtonClick
            // runs only when it declines.
            const int key = Qt::Key_F1 + n - 1;
            if (!ForwardKeyToMainForm(key, m->modifiers()))
                F_ButtonClick(n);
        }
    } else if (type == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton || m->button() == Qt::MiddleButton)
            EditButtonMacro(n);
    } else if (type == QEvent::ToolTip) {
        const QAction* show = FWindow->findChild<QAction*>(QStringLiteral("ShowButtonHintMenu"));
        if (show && show->isChecked()) {
            QPalette p = QToolTip::palette();
            p.setColor(QPalette::ToolTipBase, QColor(0, 255, 255));
            QToolTip::setPalette(p);
            // The text goes into an HTML block that limits its width, so it is escaped first.
            // Macro texts can contain angle brackets, which would otherwise be read as tags and
            // vanish from the hint.
            const QString text = ButtonHint(n, HeldModifiers()).toHtmlEscaped();
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                               QStringLiteral("<div style=\"max-width:200px\">%1</div>").arg(text), FWindow->ContestButtons[n - 1]);
        }
        return true;
    }
    return false;
}

// Searches direct children only, so an object of the same name deeper in the window is not taken.
// A new object is parented to the window, and the caller must not delete it.
TContestMacros* ContestMacrosOf(TContestMainForm* window)
{
    if (!window)
        return nullptr;
    if (auto* m = window->findChild<TContestMacros*>(QStringLiteral("ContestMacros"), Qt::FindDirectChildrenOnly))
        return m;
    return new TContestMacros(window);
}

// --- Enter/Space templates ------------------------------------------------

const std::vector<TContestTemplateEntry>& ContestTemplateEntries()
{
    // The dialog's own defaults: they only fill the dialog; the CW window
    // sends its own (CWModeTemplates) for keys the file lacks. The dialog
    // has no line for "AGN", which the window alone sends.
    static const std::vector<TContestTemplateEntry> entries = {
        {"ContestCQMode", "MYCALL", "[TX][MYCALL] TEST[RX]", false},
        {"ContestCQMode", "CQ_AND_MYCALL", "[TX]CQ [MYCALL] TEST[RX]", false},
        {"ContestCQMode", "NR", "[TX][CALL] {[RSTS] [NRSEND]}[RX]", false},
        {"ContestCQMode", "TU", "[TX]TU [MYCALL] TEST[RX]", false},
        {"ContestCQMode", "CALL", "[TX][CALL][RX]", false},
        {"ContestSPMode", "QSL", "[TX]TU <<<{[RSTS] [NRSEND]}>>>[RX]", false},
        {"ContestSPMode", "SAVEAFTERENTER", "1", true},
        {"ContestSPMode", "QSL_ALT", "[TX][MYCALL] <<<{[RSTS] [NRSEND]}>>>[RX]", false},
        {"ContestSPMode", "SAVEAFTERENTER_ALT", "0", true},
        {"ContestSPMode", "MYCALL", "[TX][MYCALL][RX]", false},
        {"ContestSPMode", "MYCALL_2", "[TX][MYCALL] [MYCALL][RX]", false},
    };
    return entries;
}

// Builds one widget for each table entry, in table order. The labels array runs parallel to the
// table, so an entry added, removed or moved there needs the same change here.
TEditCWContestModesForm::TEditCWContestModesForm(TZrIniFile& cwMacrosFile, QWidget* parent)
    : QDialog(parent), FFile(cwMacrosFile)
{
    setObjectName(QStringLiteral("EditCWContestModesForm"));
    setWindowTitle(QStringLiteral("Edit CW Contest modes.."));
    setModal(true);
    // The labels before each entry's edit, in the order of the entries.
    static const char* const labels[] = {"First time:", "Second time:", "Send Number:", "End QSO:", "Call edit is NOT empty",
                                         "After ENTER down: ", "Save", "After Alt+ENTER down: ", "Save", "After SPACE down:",
                                         "After Ctrl+SPACE down"};
    auto* top = new QVBoxLayout(this);
    auto* cq = new QGroupBox(QStringLiteral("ContestCQ mode"), this);
    cq->setObjectName(QStringLiteral("ContestCQGroupBox"));
    auto* sp = new QGroupBox(QStringLiteral("ContestSP mode"), this);
    sp->setObjectName(QStringLiteral("ContestSPGroupBox"));
    auto* cqGrid = new QGridLayout(cq);
    auto* spGrid = new QGridLayout(sp);
    cqGrid->addWidget(new QLabel(QStringLiteral("After ENTER down when "), cq), 0, 0);
    cqGrid->addWidget(new QLabel(QStringLiteral("Call edit is empty"), cq), 0, 1);
    const auto& entries = ContestTemplateEntries();
    int cqRow = 1, spRow = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TContestTemplateEntry& t = entries[i];
        const QString section = QLatin1String(t.Section), key = QLatin1String(t.Key);
        const bool isCQ = section == QLatin1String("ContestCQMode");
        QGroupBox* box = isCQ ? cq : sp;
        QGridLayout* grid = isCQ ? cqGrid : spGrid;
        const QString name = section + QLatin1Char('_') + key;
        if (t.IsCheck) {
            auto* check = new QCheckBox(QLatin1String(labels[i]), box);
            // Section and key form the object name, for example "ContestSPMode_SAVEAFTERENTER",
            // which stays unique although both sections have a key MYCALL.
            check->setObjectName(name);
            check->setChecked(FFile.ReadBool(section, key, QLatin1String(t.Default) == QLatin1String("1")));
            Checks.push_back(check);
            // Beside the edit it belongs to.
            grid->addWidget(check, spRow - 1, 2);
            continue;
        }
        auto* edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setText(FFile.ReadString(section, key, QLatin1String(t.Default)));
        Edits.push_back(edit);
        // The heading takes a row of its own before the "NR" edit: the first two CQ edits use rows
        // 1 and 2, the heading row 3, and "NR" row 4.
        if (isCQ && key == QLatin1String("NR"))
            cqGrid->addWidget(new QLabel(QStringLiteral("Call edit is NOT empty"), cq), cqRow++, 1);
        if (isCQ && key == QLatin1String("CALL"))
            cqGrid->addWidget(new QLabel(QStringLiteral("After SPACE down when "), cq), cqRow, 0);
        // A reference, so that the increment below advances the counter of the group the entry
        // belongs to.
        int& row = isCQ ? cqRow : spRow;
        grid->addWidget(new QLabel(QLatin1String(labels[i]), box), row, isCQ ? 1 : 0);
        grid->addWidget(edit, row, isCQ ? 2 : 1);
        ++row;
    }
    top->addWidget(cq);
    top->addWidget(sp);
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }, .OkDefault = false});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    top->addLayout(buttons.Row);
}

// Walks the table again with separate counters for edits and check boxes. The third SP entry,
// "QSL_ALT", is the eighth of the table but the seventh edit, so the table index could not be used
// for either list.
void TEditCWContestModesForm::OKButtonClick()
{
    const auto& entries = ContestTemplateEntries();
    size_t e = 0, c = 0;
    for (const TContestTemplateEntry& t : entries) {
        const QString section = QLatin1String(t.Section), key = QLatin1String(t.Key);
        if (t.IsCheck)
            FFile.WriteBool(section, key, Checks[c++]->isChecked());
        else
            FFile.WriteString(section, key, Edits[e++]->text());
    }
    FFile.SaveIfChanged();
    accept();
}

// The dialog keeps a reference to the file, so the file has to stay open until exec returns.
void ShowEditCWContestModes(QWidget* parent)
{
    TZrIniFile* file = ContestMacrosHooks().CWMacrosFile ? ContestMacrosHooks().CWMacrosFile() : nullptr;
    if (!file) {
        MSG(QStringLiteral("The CW macro file is not open!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
        return;
    }
    TEditCWContestModesForm form(*file, parent);
    form.exec();
}
