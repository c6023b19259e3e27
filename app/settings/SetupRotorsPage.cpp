// The Rotors page: the program's rotors (read-only list), their setup
// dialog and reload through SetupPagesHooks(), and Delete, which renumbers
// the sections of Rotors.ini at once.
#include "SetupPage.h"
#include "SetupRules.h"
#include "SetupStatusPage.h"

#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds the rotor table with its buttons, and keeps the table in step with what the hooks report.
// Edits and deletions end in reload(), which has the rotors loaded again before FillRotorsTable()
// redraws the rows. The LinkToViews flag in the main ini is shared state: the checkbox writes it,
// and deletion reads it to choose which folder's Rotors.ini to change. Create() must run before
// the other methods, since it sets the pointers they use.
class TRotorsPage : public TSetupPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        // Kept without ownership for the later Delete click, so the context must outlive the
        // page's buttons.
        FContext = &context;
        auto* column = new QVBoxLayout(sheet);
        Grid = new QTableWidget(0, 5);
        Grid->setObjectName("RotorsGrid");
        Grid->setHorizontalHeaderLabels({QString::fromUtf8("\u2116"), "Bands", "RotorType", "Radio", "Connected"});
        Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        Grid->setSelectionMode(QAbstractItemView::SingleSelection);
        Grid->horizontalHeader()->setStretchLastSection(true);
        column->addWidget(Grid, 1);
        auto* row = new QHBoxLayout;
        auto* add = new QPushButton("Add");
        add->setObjectName("AddRotorButton");
        auto* edit = new QPushButton("Edit");
        edit->setObjectName("EditRotorButton");
        auto* del = new QPushButton("Delete");
        del->setObjectName("DeleteRotorButton");
        Link = new QCheckBox("Link to Views");
        Link->setObjectName("RotorLinkToViewsCheckBox");
        row->addWidget(add);
        row->addWidget(edit);
        row->addWidget(del);
        row->addWidget(Link);
        row->addStretch(1);
        column->addLayout(row);
        QObject::connect(add, &QPushButton::clicked, add, [this] {
            // Proposes the section after the last row: with three rows it passes "Rotor4". This
            // relies on the sections being numbered without gaps.
            editRotor(QStringLiteral("Rotor%1").arg(Grid->rowCount() + 1));
        });
        QObject::connect(edit, &QPushButton::clicked, edit, [this] {
            // With no current row, currentRow() is -1 and item() would return null.
            if (Grid->currentRow() >= 0)
                editRotor(Grid->item(Grid->currentRow(), 0)->text());
        });
        QObject::connect(del, &QPushButton::clicked, del, [this] { DeleteRotorButtonClick(); });
        FillRotorsTable();
    }
    void Load(TSetupContext& context) override
    {
        Link->setChecked(context.MainIni().ReadBool("Rotors", "LinkToViews", false));
    }
    void AttachImmediate(TSetupContext& context) override
    {
        // clicked fires for user clicks but not for setChecked(), so Load() can set the box
        // without writing the ini or reloading.
        QObject::connect(Link, &QCheckBox::clicked, Link, [this, &context](bool on) {
            // The flag is written before the reload, so code that reads it while loading sees the
            // new choice.
            writeLink(context, on);
            reload();
        });
    }
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        if (step == TSetupStoreStep::RotorLink)
            writeLink(context, Link->isChecked());
    }

    // The rotors read the key as a number: 1 or 0 (a file of "True" or
    // "False" reads as well).
    static void writeLink(TSetupContext& context, bool on)
    {
        context.MainIni().WriteInteger("Rotors", "LinkToViews", on ? 1 : 0);
    }

    // Rebuilds the table from nothing; without a RotorsList hook it stays empty. Any earlier
    // selection is lost and the first row becomes current.
    void FillRotorsTable()
    {
        Grid->setRowCount(0);
        if (!SetupPagesHooks().RotorsList)
            return;
        for (const TSetupRotorRow& r : SetupPagesHooks().RotorsList()) {
            const int i = Grid->rowCount();
            Grid->insertRow(i);
            Grid->setItem(i, 0, new QTableWidgetItem(r.Section));
            Grid->setItem(i, 1, new QTableWidgetItem(r.Bands.join(',')));
            Grid->setItem(i, 2, new QTableWidgetItem(r.RotorType));
            // Radio number 0 shows as "Both"; another value, such as 2, shows as "2".
            Grid->setItem(i, 3, new QTableWidgetItem(r.RadioNumber == 0 ? QStringLiteral("Both")
                                                                        : QString::number(r.RadioNumber)));
            auto* connected = new QTableWidgetItem;
            connected->setCheckState(r.Connected ? Qt::Checked : Qt::Unchecked);
            Grid->setItem(i, 4, connected);
        }
        if (Grid->rowCount())
            Grid->setCurrentCell(0, 0);
    }
    void reload()
    {
        if (SetupPagesHooks().LoadRotors)
            SetupPagesHooks().LoadRotors();
        FillRotorsTable();
    }
    void editRotor(const QString& section)
    {
        // The table is reloaded only when the hook returns true; a missing hook does nothing.
        if (SetupPagesHooks().EditRotor && SetupPagesHooks().EditRotor(section))
            reload();
    }
    void DeleteRotorButtonClick()
    {
        const int row = Grid->currentRow();
        if (row < 0)
            return;
        bool ok = false;
        // Skips the five letters of "Rotor", so "Rotor12" gives 12. A name with no number after
        // them leaves ok false and nothing is deleted.
        const int number = Grid->item(row, 0)->text().mid(5).toInt(&ok);
        if (!ok)
            return;
        const bool linked = FContext->MainIni().ReadBool("Rotors", "LinkToViews", false);
        // "INI/" is appended directly, so DataFolder() has to end with a separator, and so does
        // the view path before the file name.
        const QString folder = linked ? CurrentView().PathUseView(true, {}) : FContext->DataFolder() + "INI/";
        TZrIniFile rotors(folder + QStringLiteral("Rotors.ini"));
        DeleteRotorSection(rotors, number);
        if (!rotors.SaveAnyWay())
            MSG("Can not save " + rotors.FileName(), "Error!", MB_OK | MB_ICONERROR);
        // Runs even after a failed save, once the message is closed, so the rows come from the
        // hooks again rather than from the attempted deletion.
        reload();
    }

    TSetupContext* FContext = nullptr;
    QTableWidget* Grid = nullptr;
    QCheckBox* Link = nullptr;
};

}  // namespace

void RegisterRotorsSetupPage()
{
    RegisterSetupPage("RotorsTabSheet", [] { return std::make_unique<TRotorsPage>(); });
}
