/*
 * Lays a matrix of macro buttons on a panel and ties each button to the macro file by its index
 * alone. Checking a layout action rebuilds the matrix in CreateForLayout, which ends by labelling
 * it in SetButtonCaption. Clicks, hints and edits turn the button pointer back into an index with
 * IndexOf and read the file at that moment, so no macro text is cached here. File() may give null;
 * buttons then show default captions and a press sends an empty text. FCaptionModifiers holds the
 * modifier state the captions were last drawn for.
 */
#include "DigitalMacroButtons.h"
#include "DigitalAutoCQ.h"
#include "DigitalMacrosHost.h"
#include "controls/ColorButtonZr.h"
#include "controls/Language.h"
#include "radio/cw/MacrosSetupForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

QString DigitalMacroKey(int index)
{
    // Index 11 gives "F12"; index 12 gives 12 / 12 + 1 = 2 and 12 % 12 + 1 = 1, so "F2_1"; index
    // 35 gives "F3_12".
    if (index < 12)
        return QStringLiteral("F%1").arg(index + 1);
    return QStringLiteral("F%1_%2").arg(index / 12 + 1).arg(index % 12 + 1);
}

QString DigitalMacroButtonName(int index)
{
    // mid(1) drops the leading "F", so "F2_1" becomes "MacrosButton_2_1".
    return QStringLiteral("MacrosButton_") + DigitalMacroKey(index).mid(1);
}

// CreateForLayout is not run from here: the first layout is checked before its signal is
// connected. The owner must call MacrosButton_Create, which also leaves time to set the MacrosFile
// and ModifierKeys hooks.
TDigitalMacroButtons::TDigitalMacroButtons(TDigitalMacrosHost& host, QWidget* macrosPanel, TDigitalAutoCQ& autoCQ)
    : QObject(macrosPanel), FHost(host), FPanel(macrosPanel), FAutoCQ(autoCQ)
{
    setObjectName(QStringLiteral("DigitalMacroButtons"));
    FButtons = new TColorButtonsZr(FPanel);
    PopupMenu = new QMenu(FPanel);
    PopupMenu->setObjectName(QStringLiteral("MacrosPanelPopupMenu"));
    FLayouts = new QActionGroup(this);
    auto layout = [this](const char* name, const char* caption) {
        QAction* a = PopupMenu->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        FLayouts->addAction(a);
        // No action is checked when the first one arrives, so it becomes the default; the later
        // ones find it checked and stay off.
        a->setChecked(FLayouts->checkedAction() == nullptr);  // the first, "12 Buttons"
        // A restored or chosen layout rebuilds the matrix (the group may
        // still hold the previous item checked while this one toggles).
        connect(a, &QAction::toggled, this, [this, a](bool on) {
            // The item being switched off emits toggled too; ignoring it keeps a change of layout
            // to one rebuild.
            if (on)
                CreateForLayout(a);
        });
        return a;
    };
    Buttons12_Menu = layout("Buttons12_Menu", "12 Buttons");
    Buttons36_Menu = layout("Buttons36_Menu", "36 buttons");
    Buttons120_3_Menu = layout("Buttons120_3_Menu", "120 Buttons (3 Row)");
    Buttons120_4_Menu = layout("Buttons120_4_Menu", "120 Buttons (4 Row)");
    Buttons120_5_Menu = layout("Buttons120_5_Menu", "120 Buttons (5 Row)");
    PopupMenu->addSeparator();
    ShowButtonHintMenu = PopupMenu->addAction(QStringLiteral("Show button hint"));
    ShowButtonHintMenu->setObjectName(QStringLiteral("ShowButtonHintMenu"));
    ShowButtonHintMenu->setCheckable(true);
    ShowButtonHintMenu->setChecked(true);
    // Qt emits customContextMenuRequested only under this policy, and gives the position in panel
    // coordinates.
    FPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(FPanel->mapToGlobal(p)); });
    // Captions follow Ctrl, Alt and Shift while they are held.
    new TModifierKeysWatch(this, [this](uint16_t held) {
        // Relabelling reads the file for each button, so it is skipped while the panel is hidden
        // or the captions already match.
        if (FPanel->isVisible() && held != FCaptionModifiers)
            SetButtonCaption(held);
    });
}

TDigitalMacroButtons::~TDigitalMacroButtons() { delete FButtons; }

// The object's own hook wins over the program-wide one. Either may give null, so callers check the
// result.
TZrIniFile* TDigitalMacroButtons::File() const
{
    if (MacrosFile)
        return MacrosFile();
    return CatMacroHooks().DigitalMacrosFile ? CatMacroHooks().DigitalMacrosFile() : nullptr;
}

uint16_t TDigitalMacroButtons::HeldModifiers() const
{
    return ModifierKeys ? ModifierKeys() : GetModifierKeysState(false);
}

void TDigitalMacroButtons::MacrosButton_Create() { CreateForLayout(FLayouts->checkedAction()); }

// Rows is what is created, visible what the panel shows at once: the 120-button layouts make 10
// rows of 12 and differ only in showing 3, 4 or 5. An action not named here, "12 Buttons"
// included, gets the single row.
void TDigitalMacroButtons::CreateForLayout(const QAction* layout)
{
    int rows = 1, visible = 1;
    if (layout == Buttons36_Menu)
        rows = visible = 3;
    else if (layout == Buttons120_3_Menu)
        rows = 10, visible = 3;
    else if (layout == Buttons120_4_Menu)
        rows = 10, visible = 4;
    else if (layout == Buttons120_5_Menu)
        rows = 10, visible = 5;
    FButtons->CreateButtons(
        12, rows, visible, 4, [this](TColorButtonZr* b) { MacrosButtonClick(b); },
        [this](TColorButtonZr* b, QMouseEvent* e) {
            if (e->button() == Qt::RightButton)
                EditButton(b);
        });
    for (int i = 0; i < rows * 12; ++i) {
        TColorButtonZr* b = FButtons->GetButton(i);
        b->setObjectName(DigitalMacroButtonName(i));
        // A click must not take the keyboard focus from the widget being typed in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QString());
        b->setProperty("Tag", NoTranslateTag);
        // Sends the buttons' tooltip events through eventFilter.
        b->installEventFilter(this);
    }
    FCaptionModifiers = 0xFFFF;
    SetButtonCaption(0);
}

void TDigitalMacroButtons::SetButtonCaption(uint16_t modifiers)
{
    FCaptionModifiers = modifiers;
    const TZrIniFile* file = File();
    const QString section = DigitalMacrosSection();
    const int count = FButtons->Rows() * FButtons->Columns();
    for (int i = 0; i < count; ++i) {
        TColorButtonZr* b = FButtons->GetButton(i);
        const QString key = DigitalMacroKey(i);
        // Only the first row has a fallback caption, its key name; a button of a later row without
        // an entry stays blank.
        const QString defaultCaption = i < 12 ? key : QString();
        QString caption = defaultCaption;
        QFont font = FPanel->font();
        QColor fontColor = FPanel->palette().color(QPalette::ButtonText);
        QColor color;
        if (file) {
            ReadMacroCaption(*file, section, key, caption, defaultCaption, modifiers);
            // The button's general font is read first, the one for the modifier state second, so
            // the second can override it. For F1 the entries are "F1ButtonFont" and "F1Font" plus
            // the modifier suffix. An empty entry is skipped, which leaves the panel's font in
            // force.
            if (!file->ReadString(section, key + QStringLiteral("ButtonFont"), QString()).isEmpty())
                ReadMacroFont(*file, section, key + QStringLiteral("Button"), font, 0);
            if (!file->ReadString(section, key + QStringLiteral("Font") + MacroModifierSuffix(modifiers), QString()).isEmpty())
                ReadMacroFont(*file, section, key, font, modifiers, &fontColor);
            color = ReadMacroColor(*file, section, key, modifiers);
        }
        b->setText(caption);
        b->setFont(font);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, fontColor);
        b->setPalette(p);
        if (color.isValid()) {
            b->SetColor(color);
            b->SetOnMouseColor(color);
        }
    }
}

// Compares pointers only, so any QObject may be passed; -1 means it is not in the current matrix.
int TDigitalMacroButtons::IndexOf(const QObject* control) const
{
    const int count = FButtons->Rows() * FButtons->Columns();
    for (int i = 0; i < count; ++i)
        if (FButtons->GetButton(i) == control)
            return i;
    return -1;
}

bool TDigitalMacroButtons::IsMacrosButton(const QObject* control) const { return control && IndexOf(control) >= 0; }

void TDigitalMacroButtons::MacrosButtonClick(TColorButtonZr* button)
{
    const int i = IndexOf(button);
    // Checked before the automatic CQ is stopped, so a foreign button changes nothing.
    if (i < 0)
        return;
    FAutoCQ.SetAutoCQ(false);
    QString text;
    if (const TZrIniFile* file = File())
        ReadMacroText(*file, DigitalMacrosSection(), DigitalMacroKey(i), text, HeldModifiers());
    // False appends: text already waiting in the transmit window stays.
    FHost.AddTextToTxWindow(text, false);
}

// Takes the same path as a mouse click, so held modifiers choose the text here too. The GetButton
// test covers a matrix not yet built.
bool TDigitalMacroButtons::FunctionKey(int n)
{
    if (n < 1 || n > 12 || !FButtons->GetButton(n - 1))
        return false;
    MacrosButtonClick(FButtons->GetButton(n - 1));
    return true;
}

void TDigitalMacroButtons::EditButton(TColorButtonZr* button)
{
    const int i = IndexOf(button);
    TZrIniFile* file = File();
    if (i < 0 || !file)
        return;
    // The editor gets the same default caption that SetButtonCaption falls back to.
    const QString key = DigitalMacroKey(i);
    TMacrosSetupForm form(FHost.Window(), *file, DigitalMacrosSection(), key, i < 12 ? key : QString(), QString(),
                          button->font());
    const QString language = LanguageFilePath();
    if (!language.isEmpty())
        TranslateComponent(&form, language, true);
    if (ExecEditor)
        ExecEditor(form);
    else
        form.exec();
    // Saved even when nothing changed, as the other macro editors do.
    file->SaveAnyWay();
    FCaptionModifiers = 0xFFFF;
    SetButtonCaption(0);
}

// On false hintStr is left untouched. The hint is the macro as stored, with its bracket words
// unexpanded.
bool TDigitalMacroButtons::DoShowHint(QString& hintStr, const QObject* control) const
{
    const int i = IndexOf(control);
    if (i < 0 || !ShowButtonHintMenu->isChecked())
        return false;
    QString text;
    if (const TZrIniFile* file = File())
        ReadMacroText(*file, DigitalMacrosSection(), DigitalMacroKey(i), text, HeldModifiers());
    hintStr = text.isEmpty() ? QStringLiteral("nil") : text;
    return true;
}

bool TDigitalMacroButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !IsMacrosButton(watched))
        return QObject::eventFilter(watched, event);
    QString text;
    if (DoShowHint(text, watched)) {
        // This palette belongs to QToolTip as a whole, so the colour also applies to tooltips
        // shown later elsewhere.
        QPalette p = QToolTip::palette();
        p.setColor(QPalette::ToolTipBase, QColor(0, 255, 255));
        QToolTip::setPalette(p);
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           QStringLiteral("<div style=\"max-width:200px\">%1</div>").arg(text.toHtmlEscaped()),
                           static_cast<QWidget*>(watched));
    }
    // The event counts as handled even with hints switched off, so Qt's own tooltip handling does
    // not follow.
    return true;
}

void TDigitalMacroButtons::SetMacrosFileMenuClick()
{
    const TZrIniFile* file = File();
    const QString dataFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    const QString current = file ? QFileInfo(file->FileName()).fileName() : QString();
    const QString name = QFileDialog::getOpenFileName(FHost.Window(), QStringLiteral("Current: ") + current,
                                                      QDir(dataFolder).filePath(QStringLiteral("INI")),
                                                      QStringLiteral("ini files (*.ini)"));
    // A cancelled dialog returns an empty name, and the current file stays.
    if (!name.isEmpty())
        SetMacrosFile(name);
}

bool TDigitalMacroButtons::SetMacrosFile(const QString& fileName)
{
    TZrIniFile* file = File();
    TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    // Both files must be there before anything is written, so a refusal leaves the setting and the
    // captions as they were.
    if (!file || !mainIni || fileName.isEmpty())
        return false;
    const QString dataFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    const QFileInfo chosen(fileName);
    const QString iniFolder = QDir(QDir(dataFolder).filePath(QStringLiteral("INI"))).absolutePath();
    // Only a file directly in the INI folder is stored by bare name: INI/a.ini becomes "a.ini",
    // while INI/sub/a.ini has another absolutePath and keeps its full path.
    const QString stored = chosen.absolutePath() == iniFolder ? chosen.fileName() : chosen.absoluteFilePath();
    mainIni->WriteString(QStringLiteral("MacrosFiles"), QStringLiteral("DigitalMacros"), stored);
    mainIni->SaveIfChanged();
    // The chosen file is read into the object File() returned, not into a new one, and must be
    // loaded before the captions are drawn.
    file->LoadNewIniFile(chosen.absoluteFilePath(), true);
    SetButtonCaption(HeldModifiers());
    return true;
}
