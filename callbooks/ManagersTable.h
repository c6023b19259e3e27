#pragma once
// The Quillbeck window's table of found managers: an in-memory table of
// the table engine (Call, Manager; rows in the order added), lost with the
// window. Its own source file: the table engine's and the log data set's
// headers do not meet in one unit.
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace Volga {
class TVolgaTable;
}

class TManagersTable {
public:
    TManagersTable();
    ~TManagersTable();
    Volga::TVolgaTable& Table() { return *FTable; }
    int Count() const;
    bool Has(const QString& call) const;
    // Adds a row with an empty manager unless the call has one.
    void Add(const QString& call);
    QString ManagerOf(const QString& call) const;
    // Sets the manager only while the call's row has none.
    void SetFoundManager(const QString& call, const QString& manager);
    // The rows with a manager, in table order.
    QList<QPair<QString, QString>> FoundManagers() const;
    // Deletes the row at a position (0-based).
    void DeleteRow(int row);

private:
    int rowOf(const QString& call) const;  // 1-based record number; 0 none
    std::unique_ptr<Volga::TVolgaTable> FTable;
};
