#pragma once
// Topics: copying the missing rows of ClubMembers, QSLManagers, Locators and
//         RDA between the reference database and the user database, and
//         the window "Synchronize User and Log DataBases".
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;
class QPushButton;
class TZrConnection;

struct TSynchResult {
    int New = 0, Edited = 0;
    QString Error;  // the failure that ended the copy; empty: none
};
// `step` after each source row; false (Break) ends the copy. Each copy is
// one transaction of the target, committed also after a Break or an error:
// the rows written stay.
using TSynchStep = std::function<bool()>;

// Members missing in the target (same call, club and number); an empty
// club copies every club.
TSynchResult SynchClubMembers(TZrConnection& source, TZrConnection& target, const QString& club, const TSynchStep& step = {});
// A new (DX call, manager) pair is added; a source period that ends later
// than the pair's latest target period extends that period's end.
TSynchResult SynchQSLManagers(TZrConnection& source, TZrConnection& target, const TSynchStep& step = {});
// Calls missing in the target's `table` ("Locators" or "RDA") with their
// value column; a call already there keeps its value.
TSynchResult SynchCallValueTable(TZrConnection& source, TZrConnection& target, const QString& table, const QString& column,
                                 const TSynchStep& step = {});

class TSynchUserDatabaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TSynchUserDatabaseForm(QWidget* parent = nullptr);
    // The modifier keys held now (GetModifierKeysState's bits). Empty:
    // GetModifierKeysState. Ctrl copies from the user database into the
    // reference database.
    std::function<uint16_t()> ModifierKeys;
    bool Reversed() const;
    // The buttons' work; the result is shown and returned.
    TSynchResult SynchClubButtonClick();
    TSynchResult SynchManagerButtonClick();
    TSynchResult SynchTableButtonClick(QPushButton* button);
    void RefillClubNames();

    QComboBox* ClubNameComboBox = nullptr;
    QPushButton *SynchRDAButton = nullptr, *SynchLocatorButton = nullptr, *SynchManagerButton = nullptr, *SynchClubButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Source and target by the direction; false without the databases.
    bool Databases(TZrConnection*& source, TZrConnection*& target) const;
    // The wait window counted over the source table's rows, the copy, the
    // wait window closed.
    TSynchResult Run(const QString& sourceTable, const QString& progressText,
                     const std::function<TSynchResult(TZrConnection&, TZrConnection&, const TSynchStep&)>& copy);
};
