#pragma once
// "Telnet server setup" and "Script for telnet": the server list and the
// login script of one telnet connection, edited in modal windows and saved
// for Norwick, which reads them at its next connection attempt.
#include <QDialog>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class QTableView;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga

class TTelnetAddressForm : public QDialog {
    Q_OBJECT
public:
    // `connectType`: 1 to 3; the files lie under `dataFolder` ("/" at the end).
    TTelnetAddressForm(const QString& dataFolder, int connectType, QWidget* owner = nullptr);
    ~TTelnetAddressForm() override;

    QTableView* Grid = nullptr;
    QListWidget* SelectedHosts = nullptr;
    QPushButton *InsertButton = nullptr, *DeleteButton = nullptr, *CloseButton = nullptr;
    Volga::TVolgaTable& Table() { return *FTable; }

    void FillSelectedHosts();
    void InsertLine();
    // Asks "Are you sure?" first.
    void DeleteLine();
    // Rows added from the file; false when it cannot be read.
    bool LoadCSV(const QString& path);
    bool SaveCSV(const QString& path);
    void ClearList();
    // Posts a pending edit and writes the connection's file.
    void SaveTable();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FPath;
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
};

class TScriptTableForm : public QDialog {
    Q_OBJECT
public:
    // `sendCommand`: where "INITSCRIPT=" goes on close; empty: nowhere.
    TScriptTableForm(const QString& dataFolder, int connectType, std::function<void(const QString&)> sendCommand,
                     QWidget* owner = nullptr);
    ~TScriptTableForm() override;

    QTableView* Grid = nullptr;
    QPushButton *InsertButton = nullptr, *DeleteButton = nullptr, *CloseButton = nullptr;
    Volga::TVolgaTable& Table() { return *FTable; }
    void InsertLine();
    void DeleteLine();
    // Posts a pending edit, writes the file for its owner only and tells Norwick.
    void SaveTable();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FPath;
    int FConnectType;
    std::function<void(const QString&)> FSendCommand;
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
};
