/*
 * Edits one macro button as a working copy of its entries in the macro file. ModifierChange loads
 * the variant of the chosen modifier into the widgets and font and colour fields, the user changes
 * them there, and Apply writes them back under the same modifier and saves the file. Whether a
 * widget is enabled or hidden also decides if its value is loaded and written, so the constructor
 * sets the rules of the button kind before the first load. The catalogue on the right feeds words
 * into the text editor.
 */
#include "MacrosSetupForm.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Indexed by the row of ModifierBox, so the order must match the items added there: None, Ctrl,
// Alt, Shift.
constexpr uint16_t kModifierCodes[4] = {0, mkCtrl, mkAlt, mkShift};

QStringList list(std::initializer_list<const char*> items)
{
    QStringList l;
    for (const char* i : items)
        l << QString::fromUtf8(i);
    return l;
}

// The font button: left click the font, right click the colour.
class TFontButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // When empty, a right click gets the ordinary button handling.
    std::function<void()> OnRightClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The right button is taken on release and not passed on; the left one goes to the base
        // class, which emits clicked and so opens the font dialog.
        if (e->button() == Qt::RightButton && OnRightClick) {
            OnRightClick();
            return;
        }
        QPushButton::mouseReleaseEvent(e);
    }
};
}  // namespace

const std::vector<std::pair<QString, QStringList>>& MacroCatalogue()
{
    // Built once on the first call and kept, so the returned reference stays valid. The category
    // order is also the row order of CategoryList. Each entry needs a dash after its word, since
    // MacroCatalogueWord cuts there and would otherwise insert the description too.
    static const std::vector<std::pair<QString, QStringList>> catalogue = {
        {QStringLiteral("Rig control"),
         list({"[TX] - start transmission", "[TXCLEAR] - start transmission and clear rx window",
               "[TXANDCLEAR] - same as TXCLEAR", "[TXFOCUS] - focus to CW window", "[RX] - end transmission",
               "[RXSAVE] - end transmission and save QSO", "[RXCLEAR] - end transmission and clear send window",
               "[RXANDCLEAR] - same as RXCLEAR", "[TX:C] - same as TXCLEAR", "[TX:F] - same as TXFOCUS",
               "[TX:CF] - same as TX:C+TX:F", "[RX:C] - same as RXCLEAR", "[RX:S] - same as RXSAVE",
               "[RX:F] - RX+focus to QSOEntry window", "[RX:SCF] - same as RX:C+RX:S+RX:F",
               "[RX:SC], [RX:FC] - usable combination S,C,F", "[SETFREQ:set_freq_in_kHz] - set freq for CAT in kHz",
               "[CATCMD:cat_command] - send command to CAT", "[SETMODE:set_mode_for_MMVARI] - set mode for MMVARI",
               "[CATMODE:set_mode_for_cat] - set mode for CAT"})},
        {QStringLiteral("My data macros"),
         list({"[MYCALL] - your callsign", "[MYNAME] - your name", "[MYQTH] - your QTH",
               "[MYLOC] - your WW locator"})},
        {QStringLiteral("DX data macros"),
         list({"[CALL] - callsign of other station", "[NEXTCALL] - callsign from NextCall field (CW)",
               "[NAME] - name of other station operator", "[QTH] - QTH of other station", "[NOTES] - Notes field",
               "[RSTR] - RST Received", "[RSTS] - RST to Send",
               "[field name] - text from QSOEntry window for filed"})},
        {QStringLiteral("AutoCQ"), list({"[AUTOCQ] - start auto CQ, ESC aborts"})},
        {QStringLiteral("CW"), list({"< - increase CW speed 20 cpm", "> - decrease CW speed 20 cpm"})},
        {QStringLiteral("Digital modes"),
         list({"[LF] - send Line Feed symbol", "[DATE] - insert current date", "[TIME] - insert current UTC",
               "[KHZ] - insert current freq in kHz", "[MODE] - insert current mode",
               "[BAND] - insert current band"})},
        {QStringLiteral("Other"), list({"[GD] - insert greeting", "[LASTQSO] - insert last QSO data"})},
        {QStringLiteral("Telnet"),
         list({"[CONNECT] - connect to telnet", "[DISCONNECT] - disconnect from telnet",
               "[CLEAR] - clear telnet window", "DX [KHZ] [CALL] - send spot",
               "REJECT - set a filter to reject something", "REJECT/ANNOUNCE - Set a filter line for announce",
               "SEND [CALL] - send a message to one or more callsigns", "SH/DX/100 - show last 100 spots",
               "SH/DX ON [BAND] - show spost on band", "SH/DX ON HF - show last spots on hf bands",
               "SH/FILTER - show the contents of all the filters you have set"})},
    };
    return catalogue;
}

QString MacroCatalogueWord(const QString& entry)
{
    // Starting at the last "]" keeps a dash inside brackets from cutting the word. In "[TX] -
    // start transmission" the bracket is at 3 and the dash at 5, so the left part "[TX] " loses
    // its blank and gives "[TX]". With no bracket the search starts at 0: "< - increase CW speed
    // 20 cpm" gives "<". An entry without a dash comes back whole.
    const qsizetype close = entry.lastIndexOf(u']');
    const qsizetype dash = entry.indexOf(u'-', close < 0 ? 0 : close);
    QString word = dash < 0 ? entry : entry.left(dash);
    if (word.endsWith(u' '))
        word.chop(1);
    return word;
}

// The file is kept by reference and must outlive the dialog. Widgets are built first, then
// connected, then limited by button kind, and only then filled.
TMacrosSetupForm::TMacrosSetupForm(QWidget* owner, TZrIniFile& file, const QString& section, const QString& ident,
                                   const QString& defCaption, const QString& defMacros, const QFont& defFont,
                                   const QString& showAs)
    : QDialog(owner), FIniFile(file), FSection(section), FIdent(ident), FDefCaption(defCaption),
      FDefMacros(defMacros), FDefFont(defFont)
{
    setObjectName(QStringLiteral("MacrosSetupForm"));
    setWindowTitle(QStringLiteral("Macros setup"));
    // Closing only hides the dialog, so the object and its public fields stay usable until its
    // owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 3);

    auto* captionRow = new QHBoxLayout;
    CaptionLabel = new QLabel(QStringLiteral("Caption:"), this);
    CaptionEdit = new QLineEdit(this);
    CaptionEdit->setObjectName(QStringLiteral("CaptionEdit"));
    captionRow->addWidget(CaptionLabel);
    captionRow->addWidget(CaptionEdit, 1);
    auto* font = new TFontButton(QStringLiteral("Font/Color"), this);
    font->setObjectName(QStringLiteral("FontButton"));
    font->OnRightClick = [this] { ChooseColour(false); };
    FontButton = font;
    captionRow->addWidget(FontButton);
    left->addLayout(captionRow);

    ModifierPanel = new QWidget(this);
    auto* modRow = new QHBoxLayout(ModifierPanel);
    modRow->setContentsMargins(0, 0, 0, 0);
    modRow->addWidget(new QLabel(QStringLiteral("with key"), ModifierPanel));
    ModifierBox = new QComboBox(ModifierPanel);
    ModifierBox->setObjectName(QStringLiteral("ModifierBox"));
    ModifierBox->addItems({QStringLiteral("None"), QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift")});
    modRow->addWidget(ModifierBox, 1);
    left->addWidget(ModifierPanel);

    MacroMemo = new QPlainTextEdit(this);
    MacroMemo->setObjectName(QStringLiteral("MacroMemo"));
    // Replaces the editor's own menu; without this policy the customContextMenuRequested signal
    // connected below would not be sent.
    MacroMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(MacroMemo, 1);

    OnOffCheckBox = new QCheckBox(QStringLiteral("On/Off button"), this);
    OnOffCheckBox->setObjectName(QStringLiteral("OnOffCheckBox"));
    // Hidden means a plain one-state button: ModifierChange and Apply test this flag, and
    // ShowOnOffBox lifts it.
    OnOffCheckBox->hide();
    left->addWidget(OnOffCheckBox);
    OffGroupBox = new QGroupBox(QStringLiteral("Setup for OFF"), this);
    OffGroupBox->setObjectName(QStringLiteral("OffGroupBox"));
    auto* off = new QVBoxLayout(OffGroupBox);
    auto* offRow = new QHBoxLayout;
    OffCaptionEdit = new QLineEdit(OffGroupBox);
    OffCaptionEdit->setObjectName(QStringLiteral("OffCaptionEdit"));
    offRow->addWidget(new QLabel(QStringLiteral("Caption:"), OffGroupBox));
    offRow->addWidget(OffCaptionEdit, 1);
    auto* offFont = new TFontButton(QStringLiteral("Font/Color"), OffGroupBox);
    offFont->setObjectName(QStringLiteral("OffFontButton"));
    offFont->OnRightClick = [this] { ChooseColour(true); };
    OffFontButton = offFont;
    offRow->addWidget(OffFontButton);
    off->addLayout(offRow);
    OffMacroMemo = new QPlainTextEdit(OffGroupBox);
    OffMacroMemo->setObjectName(QStringLiteral("OffMacroMemo"));
    off->addWidget(OffMacroMemo);
    OffGroupBox->hide();
    left->addWidget(OffGroupBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CancelButton);
    left->addLayout(buttons);

    RightPanel = new QWidget(this);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    CategoryList = new QListWidget(RightPanel);
    CategoryList->setObjectName(QStringLiteral("CategoryList"));
    for (const auto& [category, entries] : MacroCatalogue())
        CategoryList->addItem(category);
    // Set before the signal is connected, so the entries are filled by the CategoryChange call at
    // the end of the constructor.
    CategoryList->setCurrentRow(0);
    EntryList = new QListWidget(RightPanel);
    EntryList->setObjectName(QStringLiteral("EntryList"));
    right->addWidget(CategoryList, 1);
    right->addWidget(EntryList, 2);
    top->addWidget(RightPanel, 2);

    connect(ModifierBox, &QComboBox::currentIndexChanged, this, [this] { ModifierChange(); });
    connect(CategoryList, &QListWidget::currentRowChanged, this, [this] { CategoryChange(); });
    connect(EntryList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { InsertWord(i->text()); });
    // Ticking the box reveals the "off" group, and a group that is not hidden is what Apply
    // writes.
    connect(OnOffCheckBox, &QCheckBox::toggled, OffGroupBox, &QWidget::setVisible);
    connect(FontButton, &QPushButton::clicked, this, [this] { ChooseFont(false); });
    connect(OffFontButton, &QPushButton::clicked, this, [this] { ChooseFont(true); });
    // OK is Apply followed by closing; Cancel closes without writing, but what an earlier Apply
    // wrote stays.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { Apply(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(MacroMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu lives only for this call, and exec blocks until it closes; its actions and
        // their connections go with it.
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, MacroMemo, &QPlainTextEdit::copy);
        connect(menu.addAction(QStringLiteral("Paste")), &QAction::triggered, MacroMemo, &QPlainTextEdit::paste);
        connect(menu.addAction(QStringLiteral("Insert filename")), &QAction::triggered, this, [this] {
            const QString name = QFileDialog::getOpenFileName(this);
            // The name is empty when the file dialog is cancelled, and the text is then left
            // alone.
            if (!name.isEmpty())
                MacroMemo->insertPlainText(name);
        });
        menu.exec(MacroMemo->mapToGlobal(p));
    });

    // The show rules of the button kinds.
    const QString kind = showAs.isEmpty() ? ident : showAs;
    // Hiding ModifierPanel fixes the modifier at 0, and disabling a field keeps it out of both
    // loading and saving. An ident such as "F5" with no showAs matches none of these kinds and
    // keeps everything.
    if (kind == QLatin1String("ESC")) {
        ModifierPanel->hide();
    } else if (kind == QLatin1String("Tune") || kind == QLatin1String("Pause")) {
        ModifierPanel->hide();
        RightPanel->hide();
        MacroMemo->setEnabled(false);
    } else if (kind == QLatin1String("TX")) {
        // The caption is fixed: as the edit is disabled, ModifierChange does not overwrite this
        // text and Apply does not store it.
        CaptionEdit->setText(QStringLiteral("TX"));
        CaptionEdit->setEnabled(false);
        ModifierPanel->hide();
        RightPanel->hide();
        MacroMemo->setEnabled(false);
        // With FontOnly set the button colour is neither loaded, offered nor written.
        FontOnly = true;
        FontButton->setText(QStringLiteral("Font"));
    } else if (kind == QLatin1String("CQ")) {
        CaptionEdit->setText(QStringLiteral("CQ"));
        CaptionEdit->setEnabled(false);
        CaptionLabel->setEnabled(false);
        ModifierPanel->hide();
        FontOnly = true;
        FontButton->setText(QStringLiteral("Font"));
    }
    // Must follow the rules above, because the load looks at which widgets are enabled or hidden.
    ModifierChange();
    CategoryChange();
    resize(640, 360);
}

uint16_t TMacrosSetupForm::Modifiers() const
{
    // isHidden is used and not isVisible, since a child of a dialog not yet shown is never visible
    // though nobody has hidden it. The clamp turns the index -1 of an empty choice into 0.
    const int i = ModifierPanel->isHidden() ? 0 : std::clamp(ModifierBox->currentIndex(), 0, 3);
    return kModifierCodes[i];
}

void TMacrosSetupForm::ShowOnOffBox(bool show)
{
    // The "off" state is read only while the box is shown, so a reload has to follow. It also
    // picks up a modifier panel the caller has hidden in the meantime.
    OnOffCheckBox->setVisible(show);
    ModifierChange();
}

void TMacrosSetupForm::ModifierChange()
{
    // Everything below is read again from the file for this modifier, so edits made under the
    // previous one are kept only if Apply has run.
    const uint16_t m = Modifiers();
    if (CaptionEdit->isEnabled()) {
        QString caption;
        ReadMacroCaption(FIniFile, FSection, FIdent, caption, FDefCaption, m);
        CaptionEdit->setText(caption);
    }
    if (MacroMemo->isEnabled()) {
        QStringList lines;
        ReadMacroTextToLines(FIniFile, FSection, FIdent, lines, m);
        // The default stands in when the joined text is empty, which covers no lines as well as
        // one empty line. Two empty lines join to a line break and are shown as they are.
        MacroMemo->setPlainText(lines.join(u'\n').isEmpty() ? FDefMacros : lines.join(u'\n'));
    }
    // The "off" state is stored beside the main one under a longer key: "F5" has "F5_Off". Whether
    // the button has two states is held in "F5_OnOffButton", one flag for all modifiers.
    const QString offKey = FIdent + QStringLiteral("_Off");
    if (!OnOffCheckBox->isHidden()) {
        OnOffCheckBox->setChecked(FIniFile.ReadBool(FSection, FIdent + QStringLiteral("_OnOffButton"), false));
        // Set directly as well, because setChecked sends no toggled signal when the state does not
        // change.
        OffGroupBox->setVisible(OnOffCheckBox->isChecked());
    } else {
        OnOffCheckBox->setChecked(false);
        OffGroupBox->hide();
    }
    // Tested after the block above, which has just shown or hidden the group for this button.
    if (!OffGroupBox->isHidden()) {
        QString caption;
        ReadMacroCaption(FIniFile, FSection, offKey, caption, FDefCaption, m);
        OffCaptionEdit->setText(caption);
        QStringList lines;
        ReadMacroTextToLines(FIniFile, FSection, offKey, lines, m);
        OffMacroMemo->setPlainText(lines.isEmpty() || lines.join(u'\n').isEmpty() ? FDefMacros : lines.join(u'\n'));
        // The default goes in first, so the read starts from it and not from the font of the
        // modifier shown before.
        FOffFont = FDefFont;
        ReadMacroFont(FIniFile, FSection, offKey, FOffFont, m, &FOffFontColor);
        FOffColor = ReadMacroColor(FIniFile, FSection, offKey, m);
    }
    if (FontButton->isEnabled()) {
        FFont = FDefFont;
        ReadMacroFont(FIniFile, FSection, FIdent, FFont, m, &FFontColor);
        // Such a button gets black text whatever the file holds, and Apply writes that black back.
        if (FontOnly)
            FFontColor = Qt::black;
        else
            FColor = ReadMacroColor(FIniFile, FSection, FIdent, m);
    }
}

void TMacrosSetupForm::CategoryChange()
{
    EntryList->clear();
    const int row = CategoryList->currentRow();
    const auto& catalogue = MacroCatalogue();
    // With no row selected currentRow is -1, and the list just stays empty.
    if (row >= 0 && row < int(catalogue.size()))
        EntryList->addItems(catalogue[size_t(row)].second);
}

void TMacrosSetupForm::InsertWord(const QString& entry)
{
    // Does nothing for kinds whose text is disabled, such as "Tune". Otherwise the word goes in at
    // the caret and replaces selected text.
    if (MacroMemo->isEnabled())
        MacroMemo->insertPlainText(MacroCatalogueWord(entry));
}

void TMacrosSetupForm::Apply()
{
    // Writes under the modifier now chosen, with the same conditions as ModifierChange, so a value
    // that was not loaded for this button kind is not written either.
    const uint16_t m = Modifiers();
    if (CaptionEdit->isEnabled())
        WriteMacroCaption(FIniFile, FSection, FIdent, CaptionEdit->text(), m);
    if (MacroMemo->isEnabled()) {
        QStringList lines = MacroMemo->toPlainText().split(u'\n');
        WriteMacroText(FIniFile, FSection, FIdent, lines, m);
        // The list is put back after the write, so a change made to it there shows in the editor.
        // This also resets the caret and the undo history.
        MacroMemo->setPlainText(lines.join(u'\n'));
    }
    if (!OffGroupBox->isHidden()) {
        const QString offKey = FIdent + QStringLiteral("_Off");
        WriteMacroCaption(FIniFile, FSection, offKey, OffCaptionEdit->text(), m);
        QStringList lines = OffMacroMemo->toPlainText().split(u'\n');
        WriteMacroText(FIniFile, FSection, offKey, lines, m);
        WriteMacroFont(FIniFile, FSection, offKey, FOffFont, m, FOffFontColor);
        // An invalid colour means none was stored or chosen, and no colour is written for it.
        if (FOffColor.isValid())
            WriteMacroColor(FIniFile, FSection, offKey, FOffColor, m);
    }
    if (FontButton->isEnabled()) {
        WriteMacroFont(FIniFile, FSection, FIdent, FFont, m, FFontColor);
        if (!FontOnly && FColor.isValid())
            WriteMacroColor(FIniFile, FSection, FIdent, FColor, m);
    }
    // Written for every kind of button; a hidden box counts as false.
    FIniFile.WriteBool(FSection, FIdent + QStringLiteral("_OnOffButton"),
                       !OnOffCheckBox->isHidden() && OnOffCheckBox->isChecked());
    // Comes last, so one save covers all the values set above.
    FIniFile.SaveIfChanged();
}

void TMacrosSetupForm::ChooseFont(bool off)
{
    bool ok = false;
    // Works on the field itself, and the file sees the choice only at Apply. A cancelled dialog
    // leaves ok false and the font as it was.
    QFont& f = off ? FOffFont : FFont;
    const QFont chosen = QFontDialog::getFont(&ok, f, this, QStringLiteral("Font"));
    if (ok)
        f = chosen;
}

void TMacrosSetupForm::ChooseColour(bool off)
{
    if (!off && FontOnly)
        return;
    QColor& c = off ? FOffColor : FColor;
    // With no colour set yet the dialog starts from the palette's button colour. It returns an
    // invalid colour when cancelled, which must not replace the present one.
    const QColor chosen = QColorDialog::getColor(c.isValid() ? c : palette().color(QPalette::Button), this);
    if (chosen.isValid())
        c = chosen;
}
