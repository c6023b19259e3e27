/*
 * Keeps calls and their managers in an in-memory table with one shared current record. Look-ups go
 * through rowOf, which moves that record, and the callers then read or edit the fields of the row
 * it stopped on. Even the const methods therefore change the table's position.
 */
#include "ManagersTable.h"
#include "tables/VolgaDataset.h"

TManagersTable::TManagersTable() : FTable(std::make_unique<Volga::TVolgaTable>())
{
    using enum Volga::TFieldType;
    FTable->FieldDefs = {{"Call", ftString, 20}, {"Manager", ftString, 20}};
    FTable->Open();
}

// Defined here because the header only forward-declares TVolgaTable, and unique_ptr needs the full
// type to delete it.
TManagersTable::~TManagersTable() = default;

int TManagersTable::Count() const { return FTable->RecordCount(); }

// Compares exactly, including case. On a match the found row stays current.
int TManagersTable::rowOf(const QString& call) const
{
    for (int r = 1; r <= FTable->RecordCount(); ++r) {
        FTable->SetRecNo(r);
        if (FTable->FieldByName(QStringLiteral("Call"))->AsString() == call)
            return r;
    }
    return 0;
}

bool TManagersTable::Has(const QString& call) const { return rowOf(call) > 0; }

void TManagersTable::Add(const QString& call)
{
    if (Has(call))
        return;
    FTable->Append();
    FTable->FieldByName(QStringLiteral("Call"))->SetAsString(call);
    FTable->FieldByName(QStringLiteral("Manager"))->SetAsString(QString());
    FTable->Post();
}

QString TManagersTable::ManagerOf(const QString& call) const
{
    // rowOf must run before the field is read, since it selects the row.
    return rowOf(call) > 0 ? FTable->FieldByName(QStringLiteral("Manager"))->AsString() : QString();
}

void TManagersTable::SetFoundManager(const QString& call, const QString& manager)
{
    if (manager.isEmpty() || rowOf(call) == 0 || !FTable->FieldByName(QStringLiteral("Manager"))->AsString().isEmpty())
        return;
    FTable->Edit();
    FTable->FieldByName(QStringLiteral("Manager"))->SetAsString(manager);
    FTable->Post();
}

QList<QPair<QString, QString>> TManagersTable::FoundManagers() const
{
    QList<QPair<QString, QString>> found;
    for (int r = 1; r <= FTable->RecordCount(); ++r) {
        FTable->SetRecNo(r);
        const QString manager = FTable->FieldByName(QStringLiteral("Manager"))->AsString().trimmed();
        if (!manager.isEmpty())
            found.append({FTable->FieldByName(QStringLiteral("Call"))->AsString(), manager});
    }
    return found;
}

void TManagersTable::DeleteRow(int row)
{
    if (row < 0 || row >= FTable->RecordCount())
        return;
    // Positions count from 0 and records from 1: with three rows, position 2 deletes record 3.
    FTable->SetRecNo(row + 1);
    FTable->Delete();
}
