/*
 * Shows which members of a club were worked in the current log, finds the clubs of one call, and
 * offers a dialog to edit the member table. On the left a club name goes to ClubMembersWorked, and
 * the resulting list is also what SaveToFile writes. On the right each search reopens one data
 * set, which a grid pane displays. Database actions of the form ask UserDataBase() again each time
 * and do nothing without a connection. View settings are applied at the end of construction and
 * written back by SaveState or the destructor, which needs the widgets still alive for it.
 */
#include "ClubsMemberForm.h"
#include "ClubMembers.h"
#include "qso/callbook/DataSetGridPane.h"
#include "qso/call/CallSignKey.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/LogGridSql.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The pointer turns null by itself when the form is destroyed, so callers of ClubsMemberForm()
// have to test for null but never get a dangling address.
QPointer<TClubsMemberForm> gClubsForm;

// The sub-items in the order the menu shows them.
const int MemberMenuOrder[] = {0, 1, 2, 4, 3, 5, 6, 7};

// The list text of a worked member ("+" marks a confirmed one).
QString MemberListText(const QListWidgetItem* item) { return item->data(Qt::UserRole).toString(); }

TZrIniFile* ClubsViewIni() { return CallbookViewIni(); }

}  // namespace

TClubsMemberHooks& ClubsMemberHooks()
{
    // One set of hooks serves the whole program; it is built on the first call, and callers
    // install their functions through the returned reference.
    static TClubsMemberHooks hooks;
    return hooks;
}

TClubsMemberForm* ClubsMemberForm() { return gClubsForm.data(); }

TClubsMemberForm::TClubsMemberForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ClubsMemberForm"));
    setWindowTitle(QStringLiteral("Clubs member"));
    gClubsForm = this;
    FNoConnection = std::make_unique<TZrConnection>();
    // The data set takes its connection by reference and so needs one even when no user database
    // is open; the unconnected object fills that place. It must live as long as the data set.
    FCallMemberDataSet = std::make_unique<TZrDataSet>(UserDataBase() ? *UserDataBase() : *FNoConnection);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    ClubGroupBox = new QGroupBox(QStringLiteral("Club name"), this);
    ClubGroupBox->setObjectName(QStringLiteral("ClubGroupBox"));
    auto* left = new QVBoxLayout(ClubGroupBox);
    auto* top = new QHBoxLayout;
    ClubNameEdit = new QComboBox(ClubGroupBox);
    ClubNameEdit->setObjectName(QStringLiteral("ClubNameEdit"));
    ClubNameEdit->setEditable(true);
    // Without this policy, Enter in the edit would add the typed text to the drop-down list, which
    // is filled from the table only.
    ClubNameEdit->setInsertPolicy(QComboBox::NoInsert);
    ClubNameEdit->installEventFilter(this);
    // The popup list is watched separately because its Show event, not one of the combo box
    // itself, triggers the refill of the club names.
    ClubNameEdit->view()->installEventFilter(this);
    top->addWidget(ClubNameEdit, 1);
    WkdCfmButton = new QPushButton(QStringLiteral("Wkd/Cfm"), ClubGroupBox);
    WkdCfmButton->setObjectName(QStringLiteral("WkdCfmButton"));
    top->addWidget(WkdCfmButton);
    DeleteClubButton = new QPushButton(QStringLiteral("Delete club"), ClubGroupBox);
    DeleteClubButton->setObjectName(QStringLiteral("DeleteClubButton"));
    top->addWidget(DeleteClubButton);
    left->addLayout(top);
    CallsListBox = new QListWidget(ClubGroupBox);
    CallsListBox->setObjectName(QStringLiteral("CallsListBox"));
    CallsListBox->installEventFilter(this);
    left->addWidget(CallsListBox, 1);
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("Wkd members:"), ClubGroupBox));
    WkdMembersLabel = new QLabel(QStringLiteral("0"), ClubGroupBox);
    WkdMembersLabel->setObjectName(QStringLiteral("WkdMembersLabel"));
    counts->addWidget(WkdMembersLabel);
    counts->addStretch();
    counts->addWidget(new QLabel(QStringLiteral("Cfm members:"), ClubGroupBox));
    CfmMembersLabel = new QLabel(QStringLiteral("0"), ClubGroupBox);
    CfmMembersLabel->setObjectName(QStringLiteral("CfmMembersLabel"));
    counts->addWidget(CfmMembersLabel);
    left->addLayout(counts);
    layout->addWidget(ClubGroupBox, 1);

    FindClubsGroupBox = new QGroupBox(QStringLiteral("Callsign"), this);
    FindClubsGroupBox->setObjectName(QStringLiteral("FindClubsGroupBox"));
    auto* right = new QVBoxLayout(FindClubsGroupBox);
    auto* callRow = new QHBoxLayout;
    CallEdit = new QLineEdit(FindClubsGroupBox);
    CallEdit->setObjectName(QStringLiteral("CallEdit"));
    InstallCallSignKeyFilter(CallEdit, QStringLiteral("TClubsMemberForm"), cskCall);
    UpperCaseAsTyped(CallEdit);
    callRow->addWidget(CallEdit, 1);
    FindClubsButton = new QPushButton(QStringLiteral("Find clubs"), FindClubsGroupBox);
    FindClubsButton->setObjectName(QStringLiteral("FindClubsButton"));
    callRow->addWidget(FindClubsButton);
    right->addLayout(callRow);
    ClubsGridPane = new TDataSetGridPane(*FCallMemberDataSet, QStringLiteral("ClubsGrid"), FindClubsGroupBox);
    ClubsGridPane->ScrollBar->setObjectName(QStringLiteral("ClubsGridScrollBar"));
    right->addWidget(ClubsGridPane, 1);
    layout->addWidget(FindClubsGroupBox, 1);

    connect(WkdCfmButton, &QPushButton::clicked, this, [this] { ShowClubMembers(ClubNameEdit->currentText()); });
    connect(DeleteClubButton, &QPushButton::clicked, this, &TClubsMemberForm::DeleteClubButtonClick);
    connect(FindClubsButton, &QPushButton::clicked, this, &TClubsMemberForm::FindClubsButtonClick);
    connect(CallEdit, &QLineEdit::returnPressed, this, &TClubsMemberForm::FindClubsButtonClick);
    connect(CallsListBox, &QListWidget::itemActivated, this, [](QListWidgetItem*) {
        // A member's call is taken; nothing further is started with it.
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    FindClubsForCallMenu = PopupMenu->addAction(QStringLiteral("Find clubs for call"));
    FindClubsForCallMenu->setObjectName(QStringLiteral("FindClubsForCallMenu"));
    FindClubsForCallMenu->setCheckable(true);
    FindClubsForCallMenu->setChecked(true);
    // The triggered signal comes from a user's choice and not from setChecked, so
    // SetFindClubsVisible can set the mark without being called again.
    connect(FindClubsForCallMenu, &QAction::triggered, this, [this](bool on) { SetFindClubsVisible(on); });
    QAction* save = PopupMenu->addAction(QStringLiteral("Save to file"));
    save->setObjectName(QStringLiteral("SaveToFileMenu"));
    connect(save, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), StationHooks().DataFolder ? StationHooks().DataFolder() : QString());
        if (!file.isEmpty() && !SaveToFile(file))
            MSG(QStringLiteral("Can not create file: ") + file, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    });
    PopupMenu->addSeparator();
    QMenu* add = PopupMenu->addMenu(QStringLiteral("Add members"));
    add->menuAction()->setObjectName(QStringLiteral("AddMembersMenu"));
    // The value is the layout code, not the position in the menu: the fourth entry is layout 4 and
    // the fifth is layout 3. The lambda copies it, since it runs long after the loop has ended.
    for (int layoutTag : MemberMenuOrder) {
        QAction* a = add->addAction(MemberLayoutCaption(layoutTag));
        a->setObjectName(QStringLiteral("AddMembers%1Menu").arg(layoutTag));
        a->setData(layoutTag);
        connect(a, &QAction::triggered, this, [this, layoutTag] {
            QFileDialog dialog(this, QStringLiteral("Members list file"), StationHooks().DataFolder ? StationHooks().DataFolder() : QString());
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                AddMembers(dialog.selectedFiles().first(), layoutTag);
        });
    }
    QAction* edit = PopupMenu->addAction(QStringLiteral("Edit members base"));
    edit->setObjectName(QStringLiteral("EditMembersBaseMenu"));
    // The editor lives on the stack and exec() blocks until it is closed, so its data set is
    // closed again before this action returns.
    connect(edit, &QAction::triggered, this, [this] {
        TEditMembersBaseForm editor(this);
        editor.exec();
    });
    PopupMenu->addSeparator();
    QAction* font = PopupMenu->addAction(QStringLiteral("Set font"));
    font->setObjectName(QStringLiteral("SetFontMenu"));
    connect(font, &QAction::triggered, this, [this] { SelectGridFont(*ClubsGridPane->Grid); });
    QAction* color = PopupMenu->addAction(QStringLiteral("Set color"));
    color->setObjectName(QStringLiteral("SetColorMenu"));
    connect(color, &QAction::triggered, this, [this] { SelectGridColor(*ClubsGridPane->Grid); });

    // The default size comes first so that it cannot override what SaveRestoreForm sets.
    // RestoreProperties needs the grid, the menu item and the group box, and therefore runs after
    // all of them are built.
    resize(620, 420);
    SaveRestoreForm(this, ClubsViewIni(), srfCreate);
    RestoreProperties();
}

TClubsMemberForm::~TClubsMemberForm()
{
    // Font, colour and visibility are read from the live widgets, so this has to happen before the
    // pane is deleted.
    SaveProperties();
    // The columns are set by the first successful search; a form closed without one has no column
    // layout to save.
    if (FColumnsSet)
        ClubsGridPane->SaveColumns();
    SaveRestoreForm(this, ClubsViewIni(), srfDestroy);
    // The pane was built on a reference to the data set. Left to Qt, it would be freed with the
    // child widgets in the base destructor, after the data set member is already gone.
    delete ClubsGridPane;
    ClubsGridPane = nullptr;
    FCallMemberDataSet->Close();
    // The test keeps a form that goes away late from clearing the pointer of a newer one.
    if (gClubsForm == this)
        gClubsForm = nullptr;
}

// Gives the address of the connection inside DataBaseModule, which keeps ownership. Null covers
// both a missing module and a closed connection, so callers need only one test.
TZrConnection* TClubsMemberForm::UserDataBase() const
{
    return DataBaseModule && DataBaseModule->UserDataBaseConnection.Connected() ? &DataBaseModule->UserDataBaseConnection : nullptr;
}

void TClubsMemberForm::RestoreProperties()
{
    TZrIniFile* view = ClubsViewIni();
    if (!view)
        return;
    const QString s = objectName();
    QTableView* grid = ClubsGridPane->Grid;
    const QString font = view->ReadString(s, QStringLiteral("ClubsGrid.Font"), QString());
    QFont f;
    // A stored text that is no valid font description leaves the grid with the font it has.
    if (!font.isEmpty() && f.fromString(font))
        grid->setFont(f);
    const QString color = view->ReadString(s, QStringLiteral("ClubsGrid.Color"), QString());
    // An empty or unknown colour name makes an invalid QColor, and the palette then stays
    // unchanged.
    if (QColor(color).isValid()) {
        QPalette p = grid->palette();
        p.setColor(QPalette::Base, QColor(color));
        grid->setPalette(p);
    }
    // Both settings must be on for the search side to show; either one stored as false hides it.
    // Missing entries count as true, so a first start shows it.
    const bool on = view->ReadBool(s, QStringLiteral("FindClubsForCallMenu.Checked"), true) &&
                    view->ReadBool(s, QStringLiteral("FindClubsGroupBox.Visible"), true);
    // Mark and box are set directly instead of through SetFindClubsVisible, which would also
    // change the window width that was just restored.
    FindClubsForCallMenu->setChecked(on);
    FindClubsGroupBox->setVisible(on);
}

void TClubsMemberForm::SaveProperties()
{
    TZrIniFile* view = ClubsViewIni();
    if (!view)
        return;
    const QString s = objectName();
    view->WriteString(s, QStringLiteral("ClubsGrid.Font"), ClubsGridPane->Grid->font().toString());
    view->WriteString(s, QStringLiteral("ClubsGrid.Color"), ClubsGridPane->Grid->palette().color(QPalette::Base).name());
    view->WriteBool(s, QStringLiteral("FindClubsForCallMenu.Checked"), FindClubsForCallMenu->isChecked());
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false whenever
    // the whole window is closed, and the box would then be stored as switched off.
    view->WriteBool(s, QStringLiteral("FindClubsGroupBox.Visible"), !FindClubsGroupBox->isHidden());
}

// Stores position, settings and columns while the form stays open, so the state can be kept
// without waiting for the destructor.
void TClubsMemberForm::SaveState()
{
    SaveFormPos(this, ClubsViewIni());
    SaveProperties();
    if (FColumnsSet)
        ClubsGridPane->SaveColumns();
}

void TClubsMemberForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, ClubsViewIni());
}

void TClubsMemberForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    // Qt looks at this attribute after the handler has returned and then deletes the form from the
    // event loop. The form is still valid here, and its destructor saves the settings.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TClubsMemberForm::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a user database the whole menu is withheld, including the font and colour entries.
    // popup() returns at once; the chosen action runs later.
    if (UserDataBase())
        PopupMenu->popup(event->globalPos());
}

// Serves three watched widgets: the club edit, its popup list and the members list. Returning true
// consumes a key, so the widget itself does not see it; other events go on to the base class.
bool TClubsMemberForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return on the main keyboard and Enter on the keypad have different key codes, and both
        // have to work.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == ClubNameEdit && enter) {
            ShowClubMembers(ClubNameEdit->currentText());
            return true;
        }
        if (watched == CallsListBox && key->key() == Qt::Key_Escape) {
            // The log filter is cleared before the form closes. The hook may be empty, and then
            // Escape only closes the window.
            if (ClubsMemberHooks().ClearLogFilter)
                ClubsMemberHooks().ClearLogFilter();
            close();
            return true;
        }
    }
    // The names are read again each time the list opens, so clubs added by an import or in the
    // editor appear without reopening the form. The event is not consumed, and the popup goes on
    // to show.
    if (watched == ClubNameEdit->view() && event->type() == QEvent::Show)
        RefillClubNames();
    return QWidget::eventFilter(watched, event);
}

void TClubsMemberForm::RefillClubNames()
{
    TZrConnection* db = UserDataBase();
    if (!db)
        return;
    try {
        // clear() also empties the edit line, so the typed text is kept and put back after the
        // refill. Signals are blocked meanwhile, so no slot sees the passing empty text.
        const QString text = ClubNameEdit->currentText();
        const QSignalBlocker block(ClubNameEdit);
        ClubNameEdit->clear();
        ClubNameEdit->addItems(ClubNames(*db));
        ClubNameEdit->setCurrentText(text);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TClubsMemberForm::ShowClubMembers(const QString& club)
{
    TZrConnection* db = UserDataBase();
    TLogDataModule* log = LogModule();
    // Emptied before the checks and the query, so a missing log or a failed query leaves an empty
    // list and zero counts instead of the previous club's members.
    CallsListBox->clear();
    WkdMembersLabel->setText(QStringLiteral("0"));
    CfmMembersLabel->setText(QStringLiteral("0"));
    if (!db || !log || log->LogName().isEmpty())
        return;
    try {
        const std::vector<TClubMemberWorked> members = ClubMembersWorked(*db, log->LogBase.FileName(), log->LogName(), club);
        int confirmed = 0;
        for (const TClubMemberWorked& m : members) {
            // Naming the list as parent adds the item to it and hands over ownership, so nothing
            // has to be deleted here.
            auto* item = new QListWidgetItem(m.Call, CallsListBox);
            // The visible text stays the bare call, while the user data holds the form for the
            // file: "+X1ABC" for a confirmed member, "X1ABC" for one only worked.
            item->setData(Qt::UserRole, m.Confirmed ? QStringLiteral("+") + m.Call : m.Call);
            if (m.Confirmed) {
                ++confirmed;
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                item->setForeground(Qt::red);
            } else {
                item->setForeground(Qt::black);
            }
            // The background is fixed together with the text colours, so black text stays readable
            // under a dark desktop palette.
            item->setBackground(Qt::white);
        }
        // The query returns one row for each call, so this counts members and not QSOs; confirmed
        // members are included in it.
        WkdMembersLabel->setText(QString::number(members.size()));
        CfmMembersLabel->setText(QString::number(confirmed));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TClubsMemberForm::FindClubsButtonClick()
{
    TZrConnection* db = UserDataBase();
    // Spaces around the call are dropped because the query compares for equality. A blank call
    // ends the search, and the grid keeps its last result.
    const QString call = CallEdit->text().trimmed();
    if (!db || call.isEmpty())
        return;
    try {
        TZrDataSetParts parts;
        parts.SelectText = QStringLiteral("SELECT * FROM ClubMembers");
        parts.Where = QStringLiteral("Call = :Call");
        parts.Params = {{QStringLiteral("Call"), TFieldType::ftString, call}};
        parts.OrderKeys = {{QStringLiteral("Club"), true}};
        parts.KeyField = QStringLiteral("Id");
        // The one data set is reused: the previous search is closed before it is opened with the
        // new call, and the grid pane stays attached to it.
        FCallMemberDataSet->Close();
        FCallMemberDataSet->Open(parts);
        // Done for the first result only, so later searches keep the column widths the user has
        // set. The flag also tells SaveState and the destructor that there is a layout to store.
        if (!FColumnsSet) {
            ClubsGridPane->SetColumns({{"Club", QString(), 0}, {"ClubNumber", QStringLiteral("№"), 60}});
            FColumnsSet = true;
        }
        ClubsGridPane->FollowCurrentRow();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TClubsMemberForm::DeleteClubButtonClick()
{
    TZrConnection* db = UserDataBase();
    // The text of the edit line counts, not the selected entry, so a typed name works as well. An
    // empty one is refused before the question is asked.
    const QString club = ClubNameEdit->currentText();
    if (!db || club.isEmpty())
        return;
    // Anything but OK, closing the box included, leaves the table untouched.
    if (MSG(QStringLiteral("Are you sure delete ") + club + QStringLiteral(" Club?"), QStringLiteral("Warning!"),
            MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    try {
        db->Execute(QStringLiteral("DELETE * FROM ClubMembers WHERE Club = :Club"), {{QStringLiteral("Club"), club}});
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    ClubNameEdit->setCurrentIndex(-1);
    ClubNameEdit->clearEditText();
    CallsListBox->clear();
}

void TClubsMemberForm::AddMembers(const QString& fileName, int layout)
{
    TZrConnection* db = UserDataBase();
    if (!db)
        return;
    int added = 0;
    QString error;
    ShowWaitForm(QStringLiteral("Add Record : 1"), true);
    try {
        // The two answers have opposite meanings: the import goes on while the step returns true,
        // whereas true from ShowWaitForm is to stop it, hence the negation.
        added = ImportMemberList(*db, fileName, layout, [](int line) {
            return !ShowWaitForm(QStringLiteral("Add Record : ") + QString::number(line), true);
        });
    } catch (const std::exception& e) {
        // The message is only stored here, so the wait form can be closed on success and failure
        // alike before a message box opens.
        error = ExceptionMessage(e);
    }
    CloseWaitForm();
    if (!error.isEmpty())
        MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    MSG(QString::number(added), QStringLiteral("Add new records:"));
}

bool TClubsMemberForm::SaveToFile(const QString& fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A write error
    // is remembered and makes commit() return false, so single writes need no check, and an
    // existing file survives a failure.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Writes the list as shown at the moment, one member to a line in the 8-bit character set;
    // without a preceding Wkd/Cfm query the file is empty.
    for (int i = 0; i < CallsListBox->count(); ++i)
        file.write(StringToAnsi(MemberListText(CallsListBox->item(i)) + QStringLiteral("\r\n")));
    return file.commit();
}

void TClubsMemberForm::SetFindClubsVisible(bool visible)
{
    FindClubsForCallMenu->setChecked(visible);
    // When the box already has the wanted state the width must stay, or each repeated call would
    // make the window wider or narrower once more.
    if (visible == !FindClubsGroupBox->isHidden())
        return;
    // The width is taken before the box changes, and the window shrinks or grows by it: a window
    // of 620 with a box of 300 becomes 320 when the box is hidden.
    const int width = FindClubsGroupBox->width();
    FindClubsGroupBox->setVisible(visible);
    resize(this->width() + (visible ? width : -width), height());
}

// --- The members-base editor ------------------------------------------------------------

TEditMembersBaseForm::TEditMembersBaseForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditMembersBaseForm"));
    setWindowTitle(QStringLiteral("Edit members base"));
    FNoConnection = std::make_unique<TZrConnection>();
    const bool have = DataBaseModule && DataBaseModule->DataBaseConnection.Connected();
    // As in the form above, the data set needs some connection to refer to; OpenSorted returns
    // early while there is no real one.
    FDataSet = std::make_unique<TZrDataSet>(have ? DataBaseModule->DataBaseConnection : *FNoConnection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    ClubsMemberGridPane = new TDataSetGridPane(*FDataSet, QStringLiteral("ClubsMemberGrid"), this);
    ClubsMemberGridPane->ScrollBar->setObjectName(QStringLiteral("ClubsMemberScrollBar"));
    ClubsMemberGridPane->SetEditable();
    // The call: letters as Latin capitals, "-", "/" and "?" pass. Club names
    // and numbers are typed as they are (spaces and lower case kept).
    ClubsMemberGridPane->SetCallSignEditors({QStringLiteral("Call")}, QStringLiteral("TEditMembersBaseForm"), cskState);
    ClubsMemberGridPane->Grid->installEventFilter(this);
    // Clicking a header sorts by reopening the data set in the order of that field. The column
    // number is used as a field index, hence the range check, which also covers a closed set
    // without fields.
    connect(ClubsMemberGridPane->Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column < FDataSet->FieldCount())
            OpenSorted(FDataSet->Field(column).FieldName);
    });
    layout->addWidget(ClubsMemberGridPane);
    resize(480, 480);
}

TEditMembersBaseForm::~TEditMembersBaseForm()
{
    // Not watched while it is freed: the filter would read the half-freed pane.
    ClubsMemberGridPane->Grid->removeEventFilter(this);
    // Deleted by hand for the same reason as the pane of the form: as a child widget it would
    // outlive the data set it refers to.
    delete ClubsMemberGridPane;
    ClubsMemberGridPane = nullptr;
    FDataSet->Close();
}

void TEditMembersBaseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The data set is opened at the first show and sorted by call. A later show finds it active
    // and keeps the order chosen since.
    if (!FDataSet->Active())
        OpenSorted(QStringLiteral("Call"));
}

void TEditMembersBaseForm::OpenSorted(const QString& fieldName)
{
    if (!DataBaseModule || !DataBaseModule->DataBaseConnection.Connected())
        return;
    try {
        TZrDataSetParts parts;
        parts.SelectText = QStringLiteral("SELECT * FROM ClubMembers");
        // The field name comes from the data set's own fields or from the fixed "Call", not from
        // typed text.
        parts.OrderKeys = {{fieldName, true}};
        parts.KeyField = QStringLiteral("Id");
        FDataSet->Close();
        FDataSet->Open(parts);
        // Set once, so that sorting by a header click does not throw away the column widths.
        if (!FColumnsSet) {
            ClubsMemberGridPane->SetColumns({{"Call", QStringLiteral("Callsign"), 100}, {"Club", QString(), 160}, {"ClubNumber", QString(), 80}});
            FColumnsSet = true;
        }
        ClubsMemberGridPane->FollowCurrentRow();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

bool TEditMembersBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ClubsMemberGridPane->Grid && event->type() == QEvent::KeyPress && FDataSet->Active()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        // Qt's key codes for A to Z and 0 to 9 equal the character codes, so QChar(k) below turns
        // Ctrl+K into the search text "K", whatever the state of Shift.
        const bool letterOrDigit = (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9);
        // Ctrl is required because plain letters belong to the cell editors of this editable grid.
        // The key is consumed, so Ctrl+C searches for "C" here and does not reach the grid as a
        // copy command.
        if ((key->modifiers() & Qt::ControlModifier) && letterOrDigit) {
            FindFirstByFilter(*FDataSet, QStringLiteral("Call"), QString(QChar(k)), true);
            ClubsMemberGridPane->FollowCurrentRow();
            return true;
        }
        // Plain Delete is left to the grid; only with Ctrl does it remove a record, and only when
        // there is one.
        if ((key->modifiers() & Qt::ControlModifier) && k == Qt::Key_Delete && !FDataSet->IsEmpty()) {
            if (MSG(QStringLiteral("Delete record?"), QStringLiteral("Confirm"), MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
                try {
                    FDataSet->Delete();
                } catch (const std::exception& e) {
                    MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
                }
                // Runs after a failed deletion too, so the grid is brought in line with the data
                // set in either case.
                ClubsMemberGridPane->FollowCurrentRow();
            }
            // Consumed even when the question is answered with Cancel, so the grid does not act on
            // the key afterwards.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
