/*
 * Shows the contest score as coloured text and lets a click on a row tune to its band and mode.
 * Each refresh rebuilds the whole text from the contest module's statistic table, and the kind of
 * each line picks its colours. Showing the window and changing the font size both trigger a
 * refresh. The contest window is reached through the hooks in ContestScoreHooks, each of which may
 * be empty. Window state and font go through the view file when the form is created and destroyed.
 */
#include "ContestScoreForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "ContestDataModule.h"
#include "MultsData.h"
#include "controls/EditZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/station/MyData.h"
#include "Utils/db/ZrTable.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QRecursiveMutex>
#include <QVBoxLayout>
#include <array>

namespace {
// Does not own the form; a QPointer turns null by itself when the form is deleted.
QPointer<TContestScoreForm> gScoreForm;
// Must stay in ascending order, as StepFont moves by position in this list.
constexpr std::array<int, 9> kFontSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20};
TZrIniFile* ScoreViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
const QStringList& ScoreFormProperties()
{
    static const QStringList props = {QStringLiteral("ScoreMemo.Font")};
    return props;
}
}  // namespace

TContestScoreHooks& ContestScoreHooks()
{
    static TContestScoreHooks hooks;
    return hooks;
}

TContestScoreForm* ContestScoreForm() { return gScoreForm.data(); }

TContestScoreForm::TContestScoreForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ContestScoreForm"));
    setWindowTitle(QStringLiteral("Score"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScoreMemo = new TEditZr(this, QStringLiteral("ScoreMemo"));
    ScoreMemo->SetColor(clWhite);
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    ScoreMemo->SetFont(font);
    ScoreMemo->SetReadOnly(true);
    layout->addWidget(ScoreMemo);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));  // the form hook adds "Stay on top" to it
    QAction* plus = PopupMenu->addAction(QStringLiteral("+ Font"));
    plus->setObjectName(QStringLiteral("PlusFontMenu"));
    connect(plus, &QAction::triggered, this, [this] { StepFont(1); });
    QAction* minus = PopupMenu->addAction(QStringLiteral("- Font"));
    minus->setObjectName(QStringLiteral("MinusFontMenu"));
    connect(minus, &QAction::triggered, this, [this] { StepFont(-1); });
    ScoreMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ScoreMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(ScoreMemo->mapToGlobal(pos)); });
    // A selection can also change without a click, so it is treated as one only while the mouse is
    // over the text.
    ScoreMemo->OnChangeSelect = [this] {
        if (ScoreMemo->underMouse())
            ScoreMemoClick();
    };
    gScoreForm = this;
    // Position, "Stay on top" and the text's font are kept in the view file.
    SaveRestoreForm(this, ScoreViewIni(), srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, ScoreFormProperties());
}

// ScoreMemo still exists here, since child widgets are deleted later by the QWidget destructor, so
// its font property is still available. The pointer is cleared only if it means this form, so that
// a newer one stays registered.
TContestScoreForm::~TContestScoreForm()
{
    SaveRestoreForm(this, ScoreViewIni(), srfDestroy, {}, ScoreFormProperties());
    if (gScoreForm == this)
        gScoreForm = nullptr;
}

// The stored state is applied on the first show only; a later show keeps the position the user
// gave the window and just refreshes the text.
void TContestScoreForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!FStateRestored) {
        FStateRestored = true;
        RestoreFormStateAndStyle(this, ScoreViewIni());
    }
    UpdateScoreTable();
}

// The main form gets each key first, and a key it takes goes no further.
void TContestScoreForm::keyPressEvent(QKeyEvent* e)
{
    if (ForwardKeyToMainForm(e->key(), e->modifiers()))
        return;
    QWidget::keyPressEvent(e);
}

// Without a contest module or statistic table the old text stays. No return may be added between
// BeginUpdate and EndUpdate, as the two must pair up.
void TContestScoreForm::UpdateScoreTable()
{
    TContestDataModule* module = ContestDataModule();
    if (!module || !module->StatisticTable())
        return;
    const QStringList multNames = ContestMultNames();
    const QString active = ContestScoreHooks().ActiveBandMode ? ContestScoreHooks().ActiveBandMode() : QString();
    const std::vector<TScoreLine> lines = BuildScoreText(*module->StatisticTable(), multNames, active);
    ScoreMemo->BeginUpdate();
    ScoreMemo->ClearAll();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TScoreLine& line = lines[i];
        // The last line gets no break, which would leave an empty line at the end. Comparing i + 1
        // avoids size() - 1, which wraps around for an empty list.
        const QString text = i + 1 < lines.size() ? line.Text + QStringLiteral("\r\n") : line.Text;
        switch (line.Kind) {
        case TScoreLine::Header:
            ScoreMemo->AddString(text, clWindowText, RGBToColor(240, 240, 240), TFontStyle::fsBold, false);
            break;
        case TScoreLine::ActiveRow:
            ScoreMemo->AddString(text, clWhite, clBlue, {}, false);
            break;
        case TScoreLine::Row:
            ScoreMemo->AddString(text, clWindowText, RGBToColor(0, 255, 255), {}, false);
            break;
        case TScoreLine::Score:
            ScoreMemo->AddString(text, clWindowText, clWhite, TFontStyle::fsBold | TFontStyle::fsUnderline, false);
            break;
        default:
            ScoreMemo->AddString(text, false);
            break;
        }
    }
    ScoreMemo->EndUpdate();
}

void TContestScoreForm::ScoreMemoClick()
{
    const int line = ScoreMemo->CaretY();
    if (line > 0) {
        // Splits at every single blank, so band and mode must open the row with one blank between
        // them: "20m CW 12" gives "20m" and "CW". Headers and totals drop out because their first
        // words are not a known band and mode.
        const QStringList items = ScoreMemo->GetStrings(line).split(QLatin1Char(' '));
        if (items.size() > 2 && GetContestBandNumber(items[0]) != -1 && GetContestModeNumber(items[1]) != -1 &&
            ContestScoreHooks().TuneToBandMode)
            ContestScoreHooks().TuneToBandMode(items[0], items[1]);
    }
    // Runs after every click, even one that tuned nothing, so typing can go on in the call field.
    if (ContestScoreHooks().FocusContestCall)
        ContestScoreHooks().FocusContestCall();
}

// Moves one place in kFontSizes: 12 goes up to 14 and down to 11, while 8 and 20 stop at the ends.
// A size not in the list, including the -1 Qt reports for a font set in pixels, is left alone.
void TContestScoreForm::StepFont(int direction)
{
    QFont font = ScoreMemo->Font();
    const auto it = std::find(kFontSizes.begin(), kFontSizes.end(), font.pointSize());
    if (it == kFontSizes.end())
        return;
    const auto index = std::distance(kFontSizes.begin(), it) + direction;
    if (index < 0 || index >= std::ssize(kFontSizes))
        return;
    font.setPointSize(kFontSizes[size_t(index)]);
    ScoreMemo->SetFont(font);
    // Adds the lines again under the new font.
    UpdateScoreTable();
}
