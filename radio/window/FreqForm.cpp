/*
 * Shows the active radio's frequency, mode, split, RIT/XIT and VFO in a small frameless window,
 * and turns clicks and wheel steps on it into commands for that radio. GlobalCatProc() pulls the
 * state from the radio and redraws; the digit labels, menus and buttons go the other way through
 * the radio object, or through the shared frequency lock when it is on. Colours and digit counts
 * come from the view settings, button captions and macros from the macro file. The digit labels
 * must exist before the first refresh, so the constructor builds them just ahead of it.
 */
#include "FreqForm.h"
#include "controls/VirtualKeys.h"
#include "Utils/station/ProgramServices.h"
#include "LedLabel.h"
#include "radio/RadioHooks.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/settings/Utils_Forms.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QColorDialog>
#include <QInputDialog>
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kFreqForm = QStringLiteral("FreqForm");
const QString kNoSection;

// Splits a number with red in the lowest byte, then green, then blue: 255 gives pure red, and
// 12632256 (0xC0C0C0) gives the grey 192, 192, 192.
QColor fromSystemColour(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QLabel* labelOf(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// One shared set of hooks, made on first use. A hook left unset is tested before each call here,
// and the feature is then skipped or replaced by a Qt dialog.
TFreqFormHooks& FreqFormHooks()
{
    static TFreqFormHooks hooks;
    return hooks;
}

// The form owns the macro file but only borrows viewIni, which must outlive it because the
// destructor still uses it. Either may be null: settings then take their defaults, and macro
// buttons do nothing.
TFreqForm::TFreqForm(TZrIniFile* viewIni, std::unique_ptr<TZrIniFile> macroFile, QWidget* parent)
    : QWidget(parent), FViewIni(viewIni), FMacroFile(std::move(macroFile))
{
    setObjectName(QStringLiteral("FreqForm"));
    // A tool window of its own even when the main window owns it.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FreqPanel = new QWidget(this);
    FreqPanel->setObjectName(QStringLiteral("FreqPanel"));
    auto* freqLayout = new QVBoxLayout(FreqPanel);
    freqLayout->setContentsMargins(2, 2, 2, 2);
    freqLayout->setSpacing(1);
    auto* info = new QHBoxLayout;
    ModeLabel = labelOf(this, "ModeLabel");
    SplitLabel = labelOf(this, "SplitLabel");
    RitXitValueLabel = labelOf(this, "RitXitValueLabel");
    VfoLabel = labelOf(this, "VfoLabel");
    RitOnLabel = labelOf(this, "RitOnLabel", QStringLiteral("Rit"));
    XitOnLabel = labelOf(this, "XitOnLabel", QStringLiteral("Xit"));
    RxMark = labelOf(this, "RxShape");
    TxMark = labelOf(this, "TxShape");
    RxMark->setStyleSheet(QStringLiteral("background-color: #00c000"));
    TxMark->setStyleSheet(QStringLiteral("background-color: #ff0000"));
    RxMark->setFixedSize(10, 10);
    TxMark->setFixedSize(10, 10);
    KLabel = labelOf(this, "KLabel", QStringLiteral("K"));
    LLabel = labelOf(this, "LLabel", QStringLiteral("L"));
    LLabel->setToolTip(QStringLiteral("Lock RX Freq"));
    for (QWidget* w : std::initializer_list<QWidget*>{ModeLabel, SplitLabel, RitXitValueLabel, VfoLabel, RitOnLabel,
                                                      XitOnLabel, RxMark, TxMark, KLabel, LLabel})
        info->addWidget(w);
    auto* menuButton = new QPushButton(QStringLiteral("MENU"), this);
    menuButton->setObjectName(QStringLiteral("MenuPanel"));
    menuButton->setFlat(true);
    info->addStretch();
    info->addWidget(menuButton);
    freqLayout->addLayout(info);
    layout->addWidget(FreqPanel, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ModesBox = new QGroupBox(QStringLiteral("Modes"), ButtonPanel);
    BandsBox = new QGroupBox(QStringLiteral("Bands"), ButtonPanel);
    MacrosBox = new QGroupBox(QStringLiteral("Macros"), ButtonPanel);
    static const char* const modeCaptions[] = {"CW", "SSB", "RTTY", "JT65", "SSTV", "BM"};
    static const char* const bandCaptions[] = {"160M", "80M", "40M", "30M", "20M", "17M",
                                               "15M", "12M", "10M", "2M", "70CM", "23CM"};
    auto makeButton = [this](QGroupBox* box, const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, box);
        b->setObjectName(name);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        // A right click edits the button's macro under its object name. The file is saved and
        // every button recaptioned at once, since the editor may have changed what this button
        // shows.
        connect(b, &QPushButton::customContextMenuRequested, this, [this, name] {
            if (FreqFormHooks().MacroButtonEditor && FMacroFile) {
                FreqFormHooks().MacroButtonEditor(name, *FMacroFile);
                FMacroFile->SaveIfChanged();
                CaptionButtons();
            }
        });
        return b;
    };
    // Object names count from 1 and array indexes from 0, so index 0 is "ModeButton_1". The names
    // are also the keys in the macro file, so renumbering would detach the stored macros.
    for (int i = 0; i < 6; ++i) {
        ModeButtons[i] = makeButton(ModesBox, QStringLiteral("ModeButton_%1").arg(i + 1), modeCaptions[i]);
        connect(ModeButtons[i], &QPushButton::clicked, this, [this, i] { ModeButtonClick(i); });
    }
    for (int i = 0; i < 12; ++i) {
        BandButtons[i] = makeButton(BandsBox, QStringLiteral("BandButton_%1").arg(i + 1), bandCaptions[i]);
        connect(BandButtons[i], &QPushButton::clicked, this, [this, i] { BandButtonClick(i); });
    }
    for (int i = 0; i < 18; ++i) {
        MacrosButtons[i] = makeButton(MacrosBox, QStringLiteral("MacrosButton_%1").arg(i + 1), QString());
        connect(MacrosButtons[i], &QPushButton::clicked, this, [this, i] { MacroButtonClick(i); });
    }
    layout->addWidget(ButtonPanel, 1);

    FPopup = new QMenu(this);
    ModePanelVisible = FPopup->addAction(QStringLiteral("Mode panel visible"));
    BandPanelVisible = FPopup->addAction(QStringLiteral("Band panel visible"));
    MacrosPanelVisible = FPopup->addAction(QStringLiteral("Macros button panel visible"));
    FPopup->addSeparator();
    ShowButtonHint = FPopup->addAction(QStringLiteral("Show button hint"));
    InverseMouseButtons =
        FPopup->addAction(QStringLiteral("Left mouse button - Freq down, Right mouse button - Freq up"));
    for (QAction* a : {ModePanelVisible, BandPanelVisible, MacrosPanelVisible, ShowButtonHint, InverseMouseButtons})
        a->setCheckable(true);
    ShowButtonHint->setChecked(true);
    FPopup->addSeparator();
    // Row 0 is the receive label and row 1 the transmit label. ShowInvisible, ChooseLedColour()
    // and AskDigitCount() use the same numbering.
    for (int r = 0; r < 2; ++r) {
        const QString p = r == 0 ? QStringLiteral("RXFreq: ") : QStringLiteral("TXFreq: ");
        static const char* const colourItems[] = {"Visible segments color", "Invisible segments color", "Back color"};
        for (int which = 0; which < 3; ++which)
            connect(FPopup->addAction(p + QLatin1String(colourItems[which])), &QAction::triggered, this,
                    [this, r, which] { ChooseLedColour(r, which); });
        ShowInvisible[r] = new QAction(p + QStringLiteral("Show invisible segments"), this);
        ShowInvisible[r]->setCheckable(true);
        FPopup->addAction(ShowInvisible[r]);
        // ApplyLedSettings() reads this check mark, so a rebuild with the same row count is enough
        // to bring the change onto the labels.
        connect(ShowInvisible[r], &QAction::toggled, this, [this] { RebuildLedRows(FLedRows); });
        connect(FPopup->addAction(p + QStringLiteral("Number of digits in Freq (8..10)")), &QAction::triggered, this,
                [this, r] { AskDigitCount(r); });
    }
    for (QAction* a : {ModePanelVisible, BandPanelVisible, MacrosPanelVisible})
        connect(a, &QAction::toggled, this, [this] { PanelsChanged(); });
    connect(menuButton, &QPushButton::clicked, this,
            [this, menuButton] { FPopup->exec(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });

    // The order matters: the buttons and actions must exist by now, and RebuildLedRows(1) must
    // come before GlobalCatProc(), which writes to RXFreqLabel without a null check and makes rows
    // itself only when their number changes.
    CaptionButtons();
    PanelsChanged();
    RebuildLedRows(1);
    GlobalCatProc();
    // The form hook keeps the window's state and adds "Stay on top".
    FPopup->setObjectName(QStringLiteral("MainPopupMenu"));
    // Called last, when the popup has its name and all its actions. The destructor makes the
    // matching srfDestroy call.
    SaveRestoreForm(this, FViewIni, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); });
}

TFreqForm::~TFreqForm()
{
    SaveRestoreForm(this, FViewIni, srfDestroy);
    if (FMacroFile)
        FMacroFile->SaveIfChanged();
}

// Looked up anew on each use and not stored, so a command goes to the radio active at that moment.
// Callers must expect null.
TTrxData* TFreqForm::Radio() const { return Trx() ? &Trx()->Active() : nullptr; }

// A stored count outside 8 to 10 is clamped, so 12 reads as 10. Without a settings file or a
// stored value the count is 9.
int TFreqForm::Digits(const QString& prefix) const
{
    return FViewIni ? qBound(8, FViewIni->ReadInteger(kFreqForm, prefix + QStringLiteral("NumCount"), 9, false), 10) : 9;
}

// The prefix "RX" or "TX" selects both the settings keys and the ShowInvisible action. The
// defaults are red for lit segments, light grey for unlit ones and black for the background; they
// must match those in ChooseLedColour().
void TFreqForm::ApplyLedSettings(TLedLabel* label, const QString& prefix)
{
    auto colour = [this, &prefix](const char* key, int32_t def) {
        return fromSystemColour(FViewIni ? FViewIni->ReadInteger(kFreqForm, prefix + QLatin1String(key), def, false) : def);
    };
    label->VisibleColor = colour("VisibleSegColor", 255);
    label->InvisibleColor = colour("UnvisibleSegColor", 12632256);
    label->BackColor = colour("BackColor", 0);
    label->ShowInvisible = ShowInvisible[prefix == QLatin1String("TX") ? 1 : 0]->isChecked();
    label->update();
}

// The row and which arguments pick the settings key, for example 1 and 2 give "TXBackColor".
// Without a settings file nothing is asked, as the choice could not be kept.
void TFreqForm::ChooseLedColour(int row, int which)
{
    static const char* const keys[] = {"VisibleSegColor", "UnvisibleSegColor", "BackColor"};
    static const int32_t defaults[] = {255, 12632256, 0};
    if (row < 0 || row > 1 || which < 0 || which > 2 || !FViewIni)
        return;
    const QString key = (row == 0 ? QStringLiteral("RX") : QStringLiteral("TX")) + QLatin1String(keys[which]);
    QColor colour = fromSystemColour(FViewIni->ReadInteger(kFreqForm, key, defaults[which], false));
    bool ok = false;
    if (FreqFormHooks().ChooseColour) {
        ok = FreqFormHooks().ChooseColour(colour);
    } else {
        const QColor chosen = QColorDialog::getColor(colour, this);
        ok = chosen.isValid();
        colour = chosen;
    }
    // A cancelled dialog leaves the stored colour alone.
    if (!ok || !colour.isValid())
        return;
    // Packs the bytes in the order that fromSystemColour() reads: red 255, green 165, blue 0 is
    // stored as 255 + 165 * 256 = 42495.
    FViewIni->WriteInteger(kFreqForm, key, int32_t(colour.red() | (colour.green() << 8) | (colour.blue() << 16)));
    if (which == 1)
        ShowInvisible[row]->setChecked(false);  // rebuilds the rows
    // The labels hold copies of their colours, so they must read the settings again. This call is
    // needed even when the check mark above did not change, as no toggled signal is sent then.
    RebuildLedRows(FLedRows);
}

void TFreqForm::AskDigitCount(int row)
{
    if (row < 0 || row > 1 || !FViewIni)
        return;
    const QString prefix = row == 0 ? QStringLiteral("RX") : QStringLiteral("TX");
    int value = Digits(prefix);
    const QString caption = QStringLiteral("Segment thick");
    const QString prompt = QStringLiteral("Number of digits in Freq (8..10)");
    bool ok = false;
    if (ProgramServices().InputNumber)
        ok = ProgramServices().InputNumber(caption, prompt, 8, 10, value);
    else
        value = QInputDialog::getInt(this, caption, prompt, value, 8, 10, 1, &ok);
    // The range is checked again because the number may come from a hook, not from the Qt dialog
    // that enforces it.
    if (!ok || value < 8 || value > 10)
        return;
    FViewIni->WriteInteger(kFreqForm, prefix + QStringLiteral("NumCount"), value);
    // A refresh is enough here: it reads the digit count again while formatting the text.
    GlobalCatProc();
}

// Makes missing labels, gives existing ones the current settings and removes the transmit label
// unless two rows are wanted. Calling it with the present row count therefore just reapplies the
// settings.
void TFreqForm::RebuildLedRows(int rows)
{
    auto* freqLayout = static_cast<QVBoxLayout*>(FreqPanel->layout());
    // The pointer is taken by reference so that a new label lands in the member. Handlers are
    // attached only on creation, so repeated rebuilds do not add more.
    auto make = [this, freqLayout](TLedLabel*& label, const char* name, bool tx) {
        if (!label) {
            label = new TLedLabel(FreqPanel);
            label->setObjectName(QLatin1String(name));
            label->setMinimumHeight(20);
            label->OnPress = [this, tx](int x, Qt::MouseButton b) {
                if (b != Qt::LeftButton && b != Qt::RightButton)
                    return;
                // Left steps up and right steps down; with the inverse option checked the
                // comparison flips, and left steps down. Other buttons were dropped above.
                TuneAt(tx, x, (b == Qt::LeftButton) != InverseMouseButtons->isChecked());
            };
            label->OnWheel = [this, tx](int x, int delta) {
                if (delta != 0)
                    TuneAt(tx, x, delta > 0);
            };
            label->OnDoubleClick = [this] { ToggleLock(); };
            // Receive goes in at place 0 and transmit at place 1, which keeps both above the row
            // of small indicators.
            freqLayout->insertWidget(tx ? 1 : 0, label, 1);
        }
        ApplyLedSettings(label, tx ? QStringLiteral("TX") : QStringLiteral("RX"));
    };
    make(RXFreqLabel, "RXFreqLabel", false);
    if (rows == 2) {
        make(TXFreqLabel, "TXFreqLabel", true);
    } else if (TXFreqLabel) {
        delete TXFreqLabel;
        // Cleared so that GlobalCatProc() and TuneAt() skip the label and a later two-row state
        // makes a new one.
        TXFreqLabel = nullptr;
    }
    FLedRows = rows;
}

// Redraws everything from the active radio. Without one the frequencies count as 0, the receive
// mark shows, split reads off, and the mode and VFO texts are empty.
void TFreqForm::GlobalCatProc()
{
    TTrxData* radio = Radio();
    const uint64_t rx = radio ? radio->TrxFreqRx() : 0, tx = radio ? radio->TrxFreqTx() : 0;
    // The row count is settled before any text is written, because the rebuild may create or
    // delete TXFreqLabel.
    const int rows = FreqLedRows(rx, tx);
    if (rows != FLedRows)
        RebuildLedRows(rows);
    ModeChangeProc();
    RXFreqLabel->SetText(FreqLedText(rx, Digits(QStringLiteral("RX"))));
    if (TXFreqLabel)
        TXFreqLabel->SetText(FreqLedText(tx, Digits(QStringLiteral("TX"))));
    const bool transmitting = radio && radio->TxOn();
    TxMark->setVisible(transmitting);
    RxMark->setVisible(!transmitting);
    const bool split = radio && radio->SplitOn();
    SplitLabel->setText(split ? QStringLiteral("Split on") : QStringLiteral("Split off"));
    SplitLabel->setStyleSheet(split ? QStringLiteral("color: red") : QStringLiteral("color: yellow"));
    const bool rit = radio && radio->RitOn(), xit = radio && radio->XitOn();
    RitOnLabel->setVisible(rit);
    XitOnLabel->setVisible(xit);
    RitXitValueLabel->setVisible(rit || xit);
    // Offsets are divided by 1000 and shown with two decimals, RIT first. With both on, 250 and
    // -1200 read "0.25/-1.20"; with one on there is no slash.
    QStringList offsets;
    if (rit)
        offsets << QString::number(radio->RitOffset() / 1000.0, 'f', 2);
    if (xit)
        offsets << QString::number(radio->XitOffset() / 1000.0, 'f', 2);
    RitXitValueLabel->setText(offsets.join('/'));
    QString vfo;
    // A value without a case leaves the text empty, and the label is then hidden.
    switch (radio ? radio->Vfo() : pmNone) {
    case pmVfoAA: vfo = QStringLiteral("A=A"); break;
    case pmVfoAB: vfo = QStringLiteral("A=B"); break;
    case pmVfoBA: vfo = QStringLiteral("B=A"); break;
    case pmVfoBB: vfo = QStringLiteral("B=B"); break;
    case pmVfoA: vfo = QStringLiteral("A"); break;
    case pmVfoB: vfo = QStringLiteral("B"); break;
    default: break;
    }
    VfoLabel->setText(vfo);
    VfoLabel->setVisible(!vfo.isEmpty());
    LLabel->setVisible(LockedFreq().Locked);
    KLabel->setVisible(FreqFormHooks().KeyboardTuning && FreqFormHooks().KeyboardTuning());
}

// Writes two lines: the mode name, with reversed CW shown as "CW R", and below it the detailed
// name or "UNKNOWN".
void TFreqForm::ModeChangeProc()
{
    TTrxData* radio = Radio();
    if (!radio) {
        ModeLabel->setText(QString());
        return;
    }
    const QString name = radio->CWReverse() ? QStringLiteral("CW R") : radio->TrxModeName();
    QString detail = DetailedModeNameOfBit(radio->TrxMode());
    // Only the leading four letters are exchanged, so a detail such as "RTTY-L" would show as
    // "DIG-L".
    if (detail.startsWith(QLatin1String("RTTY")))
        detail.replace(0, 4, QStringLiteral("DIG"));
    ModeLabel->setText(name + '\n' + (detail.isEmpty() ? QStringLiteral("UNKNOWN") : detail));
}

// Turns a click or wheel move at x into one step of the digit under it. The position gives the
// step size, and SteppedFreq() gives either the new frequency or nothing, in which case the radio
// is left alone.
void TFreqForm::TuneAt(bool transmitLabel, int x, bool up)
{
    TTrxData* radio = Radio();
    TLedLabel* label = transmitLabel ? TXFreqLabel : RXFreqLabel;
    if (!radio || !label)
        return;
    // A negative position means that no digit was hit.
    const int position = FreqDigitAt(x, label->width(), label->DigitCount());
    if (position < 0)
        return;
    const uint64_t step = FreqDigitStep(position);
    // The transmit frequency is stepped without regard to the lock, which concerns only the
    // receive path below.
    if (transmitLabel) {
        if (auto f = SteppedFreq(radio->TrxFreqTx(), step, up))
            radio->SetTrxFreqTx(*f);
        return;
    }
    const auto f = SteppedFreq(radio->TrxFreqRx(), step, up);
    if (!f)
        return;
    TLockedFreq& lock = LockedFreq();
    if (!lock.Locked) {
        radio->SetTrxFreqRx(*f);
        return;
    }
    if (auto* tci = dynamic_cast<TTCI*>(radio->Driver())) {
        const TTCIData d = tci->Data();
        // With the lock on, a TCI radio is tuned by its DDS centre while the IF offset stays:
        // 14100000 stepped up by 1000 becomes 14101000. The value is unsigned, so a step down that
        // is not smaller than the DDS leaves it unchanged instead of wrapping round.
        const uint64_t dds = up ? d.DDS + step : (step < d.DDS ? d.DDS - step : d.DDS);
        lock.LockTCIFreq(d.IFOffset0, dds);
        tci->SetDDS(dds);
    } else {
        // The lock takes the new frequency before the radio is tuned to it, so the lock moves
        // along with the user's step. The TCI branch keeps the same order.
        lock.LockRigFreq(*f);
        radio->SetTrxFreqRx(*f);
    }
}

// Unlocking needs no radio, but locking does, since the values to hold come from it. With neither
// a lock nor a radio the call changes nothing.
void TFreqForm::ToggleLock()
{
    TLockedFreq& lock = LockedFreq();
    TTrxData* radio = Radio();
    if (lock.Locked) {
        lock.SetLocked(false);
    } else if (radio) {
        // A TCI radio is locked by its IF offset and DDS together, any other by its receive
        // frequency. The values are stored before the lock is switched on.
        if (auto* tci = dynamic_cast<TTCI*>(radio->Driver())) {
            const TTCIData d = tci->Data();
            lock.LockTCIFreq(d.IFOffset0, d.DDS);
        } else {
            lock.LockRigFreq(radio->TrxFreqRx());
        }
        lock.SetLocked(true);
    }
    LLabel->setVisible(lock.Locked);
}

// Fills the menu afresh each time, so the check marks follow the radio's present state. Without a
// radio the items appear unchecked, and ChooseMode() ignores the choice.
void TFreqForm::BuildModeMenu(QMenu& menu)
{
    menu.clear();
    TTrxData* radio = Radio();
    QAction* bandMap = menu.addAction(QStringLiteral("Band Map"));
    bandMap->setCheckable(true);
    bandMap->setChecked(radio && radio->ModeFrom() == TModeFrom::mfBandMap);
    menu.addSeparator();
    QStringList modes;
    FillModeList(modes, true);
    // Keeps the first of equal names, so one mode does not appear, or get checked, twice.
    modes.removeDuplicates();
    for (const QString& m : modes) {
        QAction* a = menu.addAction(m);
        a->setCheckable(true);
        a->setChecked(radio && radio->TrxModeName() == m);
    }
    // Each item passes its own text to ChooseMode(), so the "Band Map" caption must stay the same
    // in both places.
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, a] { ChooseMode(a->text()); });
}

void TFreqForm::ChooseMode(const QString& caption)
{
    TTrxData* radio = Radio();
    if (!radio)
        return;
    // Manual is set first for every choice; the band map branch replaces it once the mode has been
    // found.
    radio->SetModeFrom(TModeFrom::mfManual);
    if (caption == QLatin1String("Band Map")) {
        QString mode;
        uint32_t bit = pmNone;
        const QStringList contest = RadioHooks().ContestModes ? RadioHooks().ContestModes() : QStringList();
        // The mode is looked up by transmit frequency in MHz, so 14074000 Hz is passed as 14.074.
        // An empty contest list is passed as null.
        GetModeDataFromFreq(mode, bit, contest.isEmpty() ? nullptr : &contest, double(radio->TrxFreqTx()) / 1e6);
        radio->SetModeFrom(TModeFrom::mfBandMap);
        radio->SetTrxMode(bit);
    } else {
        radio->SetModeName(caption, radio->TrxFreqTx());
    }
}

// The button's current text in lower case is the lookup key, "20M" becoming "20m". The radio is
// tuned only when a frequency above 0 comes back.
void TFreqForm::BandButtonClick(int index)
{
    TTrxData* radio = Radio();
    if (!radio || index < 0 || index >= 12)
        return;
    uint64_t hz = 0;
    QString mode;
    GetLastFreqMode(BandButtons[index]->text().toLower(), hz, mode, true);
    if (hz > 0)
        radio->SetTrxFreqRx(hz);
}

// "BM" is a short caption for the menu's "Band Map" choice and takes the same path; any other
// caption is used as the mode name itself.
void TFreqForm::ModeButtonClick(int index)
{
    TTrxData* radio = Radio();
    if (!radio || index < 0 || index >= 6)
        return;
    if (ModeButtons[index]->text() == QLatin1String("BM")) {
        ChooseMode(QStringLiteral("Band Map"));
        return;
    }
    radio->SetModeName(ModeButtons[index]->text(), radio->TrxFreqTx());
}

// Runs the button's stored lines. A two-state button alternates between the lines under its own
// name and those under the name with "_Off".
void TFreqForm::MacroButtonClick(int index)
{
    if (!FMacroFile || index < 0 || index >= 18)
        return;
    const QString name = MacrosButtons[index]->objectName();
    const bool twoState = FMacroFile->ReadBool(kNoSection, name + QStringLiteral("_OnOffButton"), false);
    QStringList lines;
    if (!twoState) {
        ReadMacroTextToLines(*FMacroFile, kNoSection, name, lines, 0);
    } else {
        const bool down = FMacroDown[index];
        ReadMacroTextToLines(*FMacroFile, kNoSection, down ? name : name + QStringLiteral("_Off"), lines, 0);
        QString caption;
        // The caption is taken from the name that was not run now, so the button shows what the
        // next press will do.
        const QString shown = down ? name + QStringLiteral("_Off") : name;
        ReadMacroCaption(*FMacroFile, kNoSection, shown, caption, QString(), 0);
        MacrosButtons[index]->setText(caption);
        FMacroDown[index] = !down;
    }
    TTrxData* radio = Radio();
    for (const QString& line : lines) {
        // A line in brackets goes to the key command hook and works without a radio; any other
        // line is sent to the radio as Latin-1 bytes and skipped when there is none.
        if (line.startsWith('[')) {
            if (FreqFormHooks().RunKeyCommand)
                FreqFormHooks().RunKeyCommand(line);
        } else if (radio) {
            radio->SendCustomCommand(line.toLatin1(), "|");
        }
    }
}

void TFreqForm::CaptionButtons()
{
    if (!FMacroFile)
        return;
    auto caption = [this](QPushButton* b) {
        QString text;
        ReadMacroCaption(*FMacroFile, kNoSection, b->objectName(), text, b->text(), 0);
        b->setText(text);
        const QColor c = ReadMacroColor(*FMacroFile, kNoSection, b->objectName(), 0);
        if (c.isValid())
            b->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
    };
    for (QPushButton* b : ModeButtons)
        caption(b);
    for (QPushButton* b : BandButtons)
        caption(b);
    for (QPushButton* b : MacrosButtons)
        caption(b);
}

// Shows or hides the three button groups by their menu check marks. LayoutButtons() comes last
// because it asks the boxes whether they are visible.
void TFreqForm::PanelsChanged()
{
    const bool m = ModePanelVisible->isChecked(), b = BandPanelVisible->isChecked(),
               x = MacrosPanelVisible->isChecked();
    // The whole panel goes when no group is left, which frees its share of the height for the
    // digits.
    ButtonPanel->setVisible(m || b || x);
    ModesBox->setVisible(m);
    BandsBox->setVisible(b);
    MacrosBox->setVisible(x);
    setMinimumSize(200, FreqFormMinHeight(m, b, x));
    LayoutButtons();
}

void TFreqForm::LayoutButtons()
{
    const TFreqButtonLayout l = FreqButtonLayout(ButtonPanel->width(), ButtonPanel->height(), ModesBox->isVisible(),
                                                 BandsBox->isVisible(), MacrosBox->isVisible());
    // A group with an empty rectangle is passed over, so its buttons keep their old places.
    auto place = [&l](QGroupBox* box, const QRect& rect, QPushButton* const* buttons, int count, int rows) {
        if (rect.isEmpty())
            return;
        box->setGeometry(rect);
        for (int i = 0; i < count; ++i)
            buttons[i]->setGeometry(FreqButtonRect(l, rect, rows, i));
    };
    // The counts and row numbers give six buttons to a row in each group: 6 in 1, 12 in 2 and 18
    // in 3.
    place(ModesBox, l.Modes, ModeButtons, 6, 1);
    place(BandsBox, l.Bands, BandButtons, 12, 2);
    place(MacrosBox, l.Macros, MacrosButtons, 18, 3);
}

void TFreqForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutButtons();
}

// With the hook set, keys are handed to the main window's handler and the default handling is
// skipped.
void TFreqForm::keyPressEvent(QKeyEvent* event)
{
    if (const auto& mainKeyDown = ProgramServices().MainKeyDown) {
        uint16_t key = 0;
        TShiftState shift;
        KeyEventToVirtualKey(event, key, shift);
        mainKeyDown(this, key, shift);
    } else {
        QWidget::keyPressEvent(event);
    }
}

// Labels ignore presses by default, so Qt passes those on the indicators up to the form. A right
// click on the mode text opens the mode menu, elsewhere it calls the band and mode hook.
void TFreqForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The layout has moved ModeLabel into FreqPanel, so its geometry is in the panel's
        // coordinates and the click must be mapped there first.
        if (ModeLabel->geometry().contains(ModeLabel->parentWidget()->mapFrom(this, event->position().toPoint()))) {
            QMenu menu(this);
            BuildModeMenu(menu);
            menu.exec(event->globalPosition().toPoint());
        } else if (FreqFormHooks().BandModeSelect) {
            FreqFormHooks().BandModeSelect();
        }
        return;
    }
    // Left or middle button on the body drags the captionless window.
    FDragStart = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TFreqForm::mouseMoveEvent(QMouseEvent* event)
{
    // FDragStart is the cursor's offset inside the window: a press at (130, 60) on a window at
    // (100, 50) stores (30, 10), and moving to (200, 90) puts the window at (170, 80).
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
        move(event->globalPosition().toPoint() - FDragStart);
}

// Covers double clicks that reach the form itself; the digit labels call ToggleLock() through
// their own handler.
void TFreqForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    (void)event;
    ToggleLock();
}
