// The grid's search panel glue, look items and bookmarks.
#include "GridColumns.h"
#include "GridForm.h"
#include "GridSearchPanel.h"
#include "LogGridPaint.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>

namespace {

// Builds the grid's look and bookmark menus, carries out their clicks and passes search requests
// on to the search panel. Look items work on the program-wide GridLookSettings(): a change is
// stored there, written to the view settings when there are any, and followed by a repaint of the
// windows. Bookmarks go to the main settings instead, each as a QSO key with the database and log
// it belongs to, so that GoToBookMark can turn down one from another log. Both settings come
// through station hooks and may be null, which the code checks before use.
TZrIniFile* MainIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }
TZrIniFile* ViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

const QString BookMarks = QStringLiteral("BookMarks");
// Bookmark 3 has the key "BookMark3"; its database and log stand beside it as "BookMark3_Base" and
// "BookMark3_Log".
QString BookMarkKey(int n) { return QStringLiteral("BookMark%1").arg(n); }

// The same database file, however the path was written.
bool SameFile(const QString& a, const QString& b)
{
    // canonicalFilePath() resolves links and relative parts but is empty for a file that does not
    // exist. So when `a` is missing the absolute paths are compared, and when only `b` is missing
    // the two differ.
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() ? ca == cb : QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

struct TLookColorItem {
    const char* Name;
    const char* Caption;
    // A pointer to member says which setting the item works on, not its value, so one handler
    // serves all colour items and reads the setting as it is at the click.
    QColor TGridLookSettings::*Color;
};
struct TLookSwitchItem {
    const char* Name;
    const char* Caption;
    bool TGridLookSettings::*Flag;
};

}  // namespace

// isHidden() asks for the panel's own state; isVisible() would also be false while the grid window
// around it is hidden.
bool TGridForm::SearchPanelVisible() const { return FSearchPanel && !FSearchPanel->isHidden(); }

void TGridForm::ShowSearchPanel()
{
    FSearchPanel->ShowPanel();
    // The panel can take typed text only when its window is the active one.
    activateWindow();
}

void TGridForm::SearchFor(const QString& call, const QDateTime& fromUtc, const QDateTime& toUtc)
{
    FSearchPanel->SearchFor(call, fromUtc, toUtc);
}

void TGridForm::SetDateTimeFormat() { FSearchPanel->SetDateTimeFormat(FModule.LogEditDateFormat); }

void TGridForm::BuildLookMenu(QMenu* setup)
{
    AddItem(setup, QStringLiteral("GridFontMenu"), QStringLiteral("Grid font"), false, [this] { SelectGridFont(*FGrid); });
    AddItem(setup, QStringLiteral("GridColorMenu"), QStringLiteral("Grid color"), false, [this] { SelectGridColor(*FGrid); });
    // A colour item: the dialog preset with the colour; on OK the colour of
    // every grid changes and is written at once.
    auto colorItem = [this](QMenu* menu, const TLookColorItem& c) {
        QColor TGridLookSettings::*member = c.Color;
        // Captures the member pointer by value: `c` is a temporary of the build and is gone when
        // the item is clicked.
        AddItem(menu, QLatin1String(c.Name), QLatin1String(c.Caption), false, [this, member] {
            QColor color = GridLookSettings().*member;
            // Cancel and an invalid colour both leave the setting, the file and the windows as
            // they were.
            if (!PickColor(color) || !color.isValid())
                return;
            GridLookSettings().*member = color;
            if (TZrIniFile* view = ViewIni())
                WriteGridLookColors(*view);
            RepaintAllWindows();
        });
    };
    // A switch: the tick, the program-wide flag and its "_Checked" key.
    auto switchItem = [this](QMenu* menu, const TLookSwitchItem& s) {
        bool TGridLookSettings::*member = s.Flag;
        const QString name = QLatin1String(s.Name);
        QAction* a = AddItem(menu, name, QLatin1String(s.Caption), true, nullptr);
        // AddItem got no click handler, because the work hangs on toggled() below, so the item is
        // enabled explicitly.
        a->setEnabled(true);
        a->setChecked(GridLookSettings().*member);
        // Connected after setChecked, so the first tick does not run the handler and write the
        // setting straight back.
        connect(a, &QAction::toggled, this, [member, name](bool on) {
            GridLookSettings().*member = on;
            if (TZrIniFile* view = ViewIni())
                view->WriteBool(QStringLiteral("GridForm"), name + QStringLiteral("_Checked"), on);
            RepaintAllWindows();
        });
    };
    colorItem(setup, {"SelectedQSOColorMenu", "Selected QSO color", &TGridLookSettings::SelectQSOColor});
    switchItem(setup, {"ZebraMenu", "Zebra", &TGridLookSettings::Zebra});
    // "QSO color" (made by the grid) stands here.
    if (QAction* qsoColor = Action(QStringLiteral("QSOColorMenu"))) {
        // Removing and adding puts the existing action at the end of the menu built so far,
        // between Zebra and the QSL state switch. It has to be made before this method runs to be
        // found.
        setup->removeAction(qsoColor);
        setup->addAction(qsoColor);
    }
    switchItem(setup, {"QSLColorMenu", "Color of QSL state", &TGridLookSettings::QSLColor});
    QMenu* states = setup->addMenu(QStringLiteral("Setup color of QSL state"));
    states->setObjectName(QStringLiteral("SetupQSLColorMenu"));
    colorItem(states, {"ReceivedQSLColorMenu", "Received QSL", &TGridLookSettings::RColor});
    colorItem(states, {"SendQSLColorMenu", "Send QSL", &TGridLookSettings::SColor});
    colorItem(states, {"ReceivedSendQSLColorMenu", "Received and send QSL", &TGridLookSettings::RSColor});
    colorItem(states, {"QSLRequestedColorMenu", "QSL Requested", &TGridLookSettings::SQSLRequestColor});
    switchItem(states, {"OnlyPaperQSLColorMenu", "Only Paper QSL Highlight", &TGridLookSettings::OnlyPaperQSLColor});
    colorItem(states, {"QSLNotNeedColorMenu", "QSL not need", &TGridLookSettings::NColor});
    // Each service pairs the switch that turns its colour on with the colour itself; the loop
    // below gives each pair a separator of its own.
    const struct {
        TLookSwitchItem Use;
        TLookColorItem Color;
    } services[] = {
        {{"UseColorLoTWMenu", "Use color for LoTW Cfm", &TGridLookSettings::UseColorLoTW},
         {"ReceivedLoTWColorMenu", "Received LoTW QSL", &TGridLookSettings::R_LoTW_Color}},
        {{"UseColoreQSLMenu", "Use color for eQSL Cfm", &TGridLookSettings::UseColoreQSL},
         {"ReceivedeQSLColorMenu", "Received eQSL QSL", &TGridLookSettings::R_eQSL_Color}},
        {{"UseColorClublogMenu", "Use color for Clublog Cfm", &TGridLookSettings::UseColorClublog},
         {"ReceivedClublogColorMenu", "Received Clublog QSL", &TGridLookSettings::R_Clublog_Color}},
        {{"UseColorHamlogMenu", "Use color for Hamlog Cfm", &TGridLookSettings::UseColorHamlog},
         {"ReceivedHamlogColorMenu", "Received Hamlog QSL", &TGridLookSettings::R_Hamlog_Color}},
    };
    for (const auto& s : services) {
        states->addSeparator();
        switchItem(states, s.Use);
        colorItem(states, s.Color);
    }
    switchItem(setup, {"QSLPictureMenu", "Show picture for QSL status", &TGridLookSettings::QSLPicture});
}

void TGridForm::BuildBookMarkMenu()
{
    QMenu* marks = FMenu->addMenu(QStringLiteral("Set BookMark"));
    marks->setObjectName(QStringLiteral("SetBookMarkMenu"));
    for (int n = 0; n <= 9; ++n) {
        QAction* a = AddItem(marks, QStringLiteral("BookMark%1Menu").arg(n), QStringLiteral("BookMark %1").arg(n), false, [this, n] { SetBookMark(n); });
        a->setProperty("Tag", n);
        // A click sets the bookmark, while the key id is that of going to it: BookMark 3 carries
        // id 103.
        a->setProperty("HotKeyId", 100 + n);  // the go-to key the caption shows
    }
}

// Does nothing without main settings, a current QSO or a number in 0..9. An earlier bookmark of
// the same number is overwritten.
void TGridForm::SetBookMark(int n)
{
    const TZrDataSet& ds = *FModule.LogDataSet;
    TZrIniFile* main = MainIni();
    if (!main || !ds.Active() || ds.IsEmpty() || n < 0 || n > 9)
        return;
    const QString key = BookMarkKey(n);
    // The key is stored, not the row number, because a row number changes with sorting and
    // filtering.
    main->WriteInt64(BookMarks, key, ds.Value(QStringLiteral("KeyField")).toLongLong());
    // A key is only a QSO of its own log.
    main->WriteString(BookMarks, key + QStringLiteral("_Base"), FModule.LogBase.FileName());
    main->WriteString(BookMarks, key + QStringLiteral("_Log"), FModule.LogName());
}

bool TGridForm::GoToBookMark(int n)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    const TZrIniFile* main = MainIni();
    const QString key = BookMarkKey(n);
    // -1 stands for a bookmark that was never set and fails the check below.
    const int64_t keyField = main ? main->ReadInt64(BookMarks, key, -1) : -1;
    const QString base = main ? main->ReadString(BookMarks, key + QStringLiteral("_Base"), QString()) : QString();
    const QString log = main ? main->ReadString(BookMarks, key + QStringLiteral("_Log"), QString()) : QString();
    // A bookmark written before its log was kept beside it is taken as of this log.
    const bool ownLog = (base.isEmpty() || SameFile(base, FModule.LogBase.FileName())) &&
                        (log.isEmpty() || log.compare(FModule.LogName(), Qt::CaseInsensitive) == 0);
    // Locate comes last because it moves the current row: a key from another log could match an
    // unrelated QSO here. It also fails when the QSO is not in the present view.
    if (keyField < 0 || !ownLog || !ds.Active() || !ds.Locate(QVariant(qlonglong(keyField)))) {
        MSG(QStringLiteral("Wrong BookMark!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
