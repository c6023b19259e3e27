/*
 * A modal dialog edits the log network's stations and listener settings on a working copy: an
 * in-memory table feeds a read-only grid, and the edit fields hold one row at a time. Showing the
 * dialog loads the station file and the settings; the Add, Edit and Delete buttons change only the
 * table; OK writes the station file first and then the settings. RowToEdits keeps the table
 * cursor, the grid selection and the edit fields in step. The menu command at the end restarts the
 * log network after an accepted dialog.
 */
#include "NetSetupForm.h"
#include "LogNetwork.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "controls/IPEdit.h"
#include "controls/SaveRestoreFormUnit.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Null when no ViewIni hook is set.
TZrIniFile* NetSetupViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

}  // namespace

// The table is opened empty here and filled in FormShow, so constructing the dialog reads neither
// the station file nor the listener keys.
TNetSetupForm::TNetSetupForm(TZrIniFile& mainIni, const QString& dataFolder, QWidget* parent)
    : QDialog(parent), FMainIni(mainIni), FDataFolder(dataFolder), FTable(std::make_unique<Volga::TVolgaTable>())
{
    using enum Volga::TFieldType;
    setObjectName(QStringLiteral("NetSetupForm"));
    setWindowTitle(QStringLiteral("Net setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    FTable->FieldDefs = {{QStringLiteral("Address"), ftString, 100}, {QStringLiteral("Port"), ftInteger, 0}, {QStringLiteral("CommonBase"), ftBoolean, 0}};
    FTable->Open();
    // RowToEdits uses the widgets created below, so no row may be added or moved before they
    // exist; the first rows arrive in FormShow.
    FTable->AfterScroll = [this](Volga::TVolgaDataset&) { RowToEdits(); };

    auto* layout = new QVBoxLayout(this);
    auto* send = new QGroupBox(QStringLiteral("Send message to another logs"), this);
    send->setObjectName(QStringLiteral("SendGroupBox"));
    auto* sl = new QVBoxLayout(send);
    Grid = new QTableView(send);
    Grid->setObjectName(QStringLiteral("NetClientsGrid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    Grid->setModel(FModel);
    // Grid rows count from 0 and RecNo from 1, so grid row 2 is record 3. The comparison stops the
    // echo when RowToEdits has just moved the selection to the record the table is already on.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() + 1 != FTable->RecNo())
            FTable->SetRecNo(current.row() + 1);
    });
    sl->addWidget(Grid);
    auto* form = new QFormLayout;
    auto* address = new QHBoxLayout;
    IPCheckBox = new QCheckBox(QStringLiteral("IP"), send);
    IPCheckBox->setObjectName(QStringLiteral("IPCheckBox"));
    IPCheckBox->setChecked(true);
    IPEdit = new TIPEdit(send);
    IPEdit->setObjectName(QStringLiteral("IPEdit"));
    IPEdit->SetText(QStringLiteral("127.0.0.1"));
    HostEdit = new QLineEdit(send);
    HostEdit->setObjectName(QStringLiteral("HostEdit"));
    HostEdit->hide();
    address->addWidget(IPCheckBox);
    address->addWidget(IPEdit);
    address->addWidget(HostEdit);
    form->addRow(QStringLiteral("Address:"), address);
    PortEdit = new QSpinBox(send);
    PortEdit->setObjectName(QStringLiteral("PortEdit"));
    PortEdit->setRange(0, 65535);
    PortEdit->setValue(3701);
    form->addRow(QStringLiteral("Port:"), PortEdit);
    CommonBaseCheckBox = new QCheckBox(QStringLiteral("Use common log base (not recommended)"), send);
    CommonBaseCheckBox->setObjectName(QStringLiteral("CommonBaseCheckBox"));
    form->addRow(CommonBaseCheckBox);
    sl->addLayout(form);
    auto* rowButtons = new QHBoxLayout;
    AddButton = new QPushButton(QStringLiteral("Add new record"), send);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    EditButton = new QPushButton(QStringLiteral("Edit current record"), send);
    EditButton->setObjectName(QStringLiteral("EditButton"));
    DeleteButton = new QPushButton(QStringLiteral("Delete record"), send);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    for (QPushButton* b : {AddButton, EditButton, DeleteButton})
        rowButtons->addWidget(b);
    sl->addLayout(rowButtons);
    layout->addWidget(send);

    auto* net = new QGroupBox(QStringLiteral("Use Kavro network"), this);
    net->setObjectName(QStringLiteral("NetGroupBox"));
    auto* nl = new QFormLayout(net);
    GetMessagesCheckBox = new QCheckBox(QStringLiteral("Receive messages from another logs"), net);
    GetMessagesCheckBox->setObjectName(QStringLiteral("GetMessagesCheckBox"));
    nl->addRow(GetMessagesCheckBox);
    GetPortEdit = new QSpinBox(net);
    GetPortEdit->setObjectName(QStringLiteral("GetPortEdit"));
    GetPortEdit->setRange(0, 65535);
    nl->addRow(QStringLiteral("Port:"), GetPortEdit);
    InterfaceBox = new QComboBox(net);
    InterfaceBox->setObjectName(QStringLiteral("InterfaceBox"));
    nl->addRow(QStringLiteral("Interface"), InterfaceBox);
    layout->addWidget(net);

    // The button runs OKButtonClick before accept(), because the Accepted result is what makes the
    // menu command reload the network.
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok =
                                                        [this] {
                                                            if (OKButtonClick())
                                                                accept();
                                                        },
                                                    .OkDefault = false});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addLayout(buttons.Row);

    // clicked is emitted for the user's clicks but not for setChecked, so RowToEdits has to call
    // IPCheckBoxClick itself.
    connect(IPCheckBox, &QCheckBox::clicked, this, &TNetSetupForm::IPCheckBoxClick);
    connect(AddButton, &QPushButton::clicked, this, &TNetSetupForm::AddButtonClick);
    connect(EditButton, &QPushButton::clicked, this, &TNetSetupForm::EditButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TNetSetupForm::DeleteButtonClick);
    SaveRestoreForm(this, NetSetupViewIni(), srfCreate);
}

TNetSetupForm::~TNetSetupForm()
{
    SaveRestoreForm(this, NetSetupViewIni(), srfDestroy);
    // The callback captures this and touches the widgets, so it is cleared before they are torn
    // down.
    FTable->AfterScroll = nullptr;
    // The model is a child of the dialog and would otherwise be deleted by the QObject base, after
    // the member FTable it points to is already gone.
    delete FModel;
    FModel = nullptr;
}

void TNetSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TNetSetupForm::FormShow()
{
    // Emptied first, since the dialog can be shown more than once and the stations would otherwise
    // be listed twice.
    FTable->EmptyTable();
    // Lines the reader skips never become rows, and OK writes the list from the rows, so such
    // lines are gone from the file after the next OK.
    for (const TLogNetworkClient& c : ReadNetClientsFile(NetClientsFileName(FDataFolder))) {
        FTable->Append();
        FTable->SetFieldValue(QStringLiteral("Address"), c.Address);
        FTable->SetFieldValue(QStringLiteral("Port"), c.Port);
        FTable->SetFieldValue(QStringLiteral("CommonBase"), c.CommonBase);
        FTable->Post();
    }
    FTable->First();
    // Called outright, so the fields match the first record without relying on First() to report a
    // scroll.
    RowToEdits();
    const TLogNetListenSettings s = ReadLogNetListenSettings(FMainIni);
    GetMessagesCheckBox->setChecked(s.GetMessages);
    GetPortEdit->setValue(s.GetPort);
    InterfaceBox->clear();
    // The item order is the stored value of Network/Interface: 0 any, 1 this computer, 2 Ethernet.
    // Changing the order would change the meaning of saved settings.
    InterfaceBox->addItems({QStringLiteral("Any"), QStringLiteral("This computer only (127.0.0.1)"),
                            QStringLiteral("Ethernet (") + GetLocalIPAddress() + u')'});
    // A value outside the three items is pulled to the nearest one: -1 selects 0 and 7 selects 2.
    // The upper limit has to follow the number of items.
    InterfaceBox->setCurrentIndex(std::clamp(s.Interface, 0, 2));
}

void TNetSetupForm::IPCheckBoxClick()
{
    IPEdit->setVisible(IPCheckBox->isChecked());
    HostEdit->setVisible(!IPCheckBox->isChecked());
}

// With an empty table the fields stay as they are, so after the last station is deleted its values
// can still be added again.
void TNetSetupForm::RowToEdits()
{
    if (FTable->IsEmpty())
        return;
    const QString address = FTable->GetFieldValue(QStringLiteral("Address")).toString();
    IPCheckBox->setChecked(IsValidIPv4(address));
    if (IPCheckBox->isChecked())
        IPEdit->SetText(address);
    else
        HostEdit->setText(address);
    IPCheckBoxClick();
    // The spin box limits what it shows: a stored port of 70000 appears as 65535, while the row
    // keeps 70000 until "Edit current record" writes the field back.
    PortEdit->setValue(FTable->GetFieldValue(QStringLiteral("Port")).toInt());
    CommonBaseCheckBox->setChecked(FTable->GetFieldValue(QStringLiteral("CommonBase")).toBool());
    // The other half of the link between grid and table: record 3 selects grid row 2, and only
    // when that row is not current yet, so the two handlers do not keep calling each other.
    if (FTable->RecNo() > 0 && Grid->currentIndex().row() != FTable->RecNo() - 1)
        Grid->setCurrentIndex(FModel->index(FTable->RecNo() - 1, 0));
}

// Needs a row that is being added or edited: the callers run Append() or Edit() first, and Post()
// here completes the change.
void TNetSetupForm::EditsToRow()
{
    // An empty host name is accepted as it is; in the station list an empty address means
    // broadcast.
    FTable->SetFieldValue(QStringLiteral("Address"), IPCheckBox->isChecked() ? IPEdit->Text() : HostEdit->text().trimmed());
    FTable->SetFieldValue(QStringLiteral("Port"), PortEdit->value());
    FTable->SetFieldValue(QStringLiteral("CommonBase"), CommonBaseCheckBox->isChecked());
    FTable->Post();
}

void TNetSetupForm::AddButtonClick()
{
    // The new row is not compared with the others, so the same station can be listed twice.
    FTable->Append();
    EditsToRow();
    RowToEdits();
}

void TNetSetupForm::EditButtonClick()
{
    if (FTable->IsEmpty())
        return;
    FTable->Edit();
    EditsToRow();
}

void TNetSetupForm::DeleteButtonClick()
{
    if (FTable->IsEmpty())
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        FTable->Delete();
        // The cursor now stands on another record or on none, so the fields are filled again.
        RowToEdits();
    }
}

// Only rows stored with the Add or Edit button are written; text merely typed into the fields is
// not.
bool TNetSetupForm::OKButtonClick()
{
    TLogNetworkClients clients;
    FTable->First();
    while (!FTable->Eof()) {
        clients.push_back({FTable->GetFieldValue(QStringLiteral("Address")).toString(), FTable->GetFieldValue(QStringLiteral("Port")).toInt(),
                           FTable->GetFieldValue(QStringLiteral("CommonBase")).toBool()});
        FTable->Next();
    }
    // The station file goes first because its failure is the one caught here; no listener key has
    // been written by then, so the settings stay as they were.
    try {
        WriteNetClientsFile(NetClientsFileName(FDataFolder), clients);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_ICONERROR);
        return false;
    }
    FMainIni.WriteBool(QStringLiteral("Network"), QStringLiteral("GetMessages"), GetMessagesCheckBox->isChecked());
    FMainIni.WriteInteger(QStringLiteral("Network"), QStringLiteral("GetPort"), GetPortEdit->value());
    FMainIni.WriteInteger(QStringLiteral("Network"), QStringLiteral("Interface"), InterfaceBox->currentIndex());
    FMainIni.SaveAnyWay();
    return true;
}

void InstallNetSetupCommand(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    // The pointer is captured, so the main window must outlive the registered command. MainIni is
    // tested at each click, before the dialog takes a reference to it.
    RegisterMainMenuCommand(QStringLiteral("NetSetupMenu"), [main](QAction*) {
        if (!main->MainIni)
            return;
        TNetSetupForm form(*main->MainIni, main->DataFolder(), main);
        // LoadLogNetwork ends the running receiver and senders before it starts anew, so Cancel
        // must not reach it.
        if (form.exec() == QDialog::Accepted)
            LogNetwork().LoadLogNetwork(*main->MainIni, main->DataFolder(), main->LogDataModule.get());
    });
}
