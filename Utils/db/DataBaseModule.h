#pragma once
#include "Utils_Access.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

// Which confirmation services a call uses.
struct TUserOf {
    bool LoTW = false;
    bool eQSL = false;
    bool Hamlog = false;
    static TUserOf Create(bool inLoTW, bool ineQSL, bool inHamlog) { return {inLoTW, ineQSL, inHamlog}; }
};

// The program's reference databases, all in the data folder's DATA folder:
// DataBase.mdb (reference data: IOTA, RIC, the master copies of the user
// tables, areas), UserDataBase.mdb (the user's own copies) and
// MasterDat.mdb (known calls). Each is made with its tables when missing;
// one that cannot be opened is moved aside as a dated copy, never deleted,
// and made anew. Also the LoTW, eQSL and Hamlog user lists.
//
// The connections and the prepared look-ups belong to the thread that made
// the module (the main thread). InitUsersList, IsUserOf and the look-ups
// that open a connection of their own hold the module's monitor and may be
// called from any thread.
// Opening at start-up shows its own boxes ("DataBase Error!") for a
// database it cannot open or has to make anew.
class TDataBaseModule {
public:
    // Runs DataModuleCreate. `shippedFolder` holds the DATA/Modes.txt and
    // DATA/SubModes.txt the program comes with (empty: the data folder); an
    // empty SubModes table or outside-program mode map of either database is
    // filled from them.
    explicit TDataBaseModule(const QString& dataFolder, const QString& shippedFolder = QString());
    ~TDataBaseModule();                                    // DataModuleDestroy
    TDataBaseModule(const TDataBaseModule&) = delete;
    TDataBaseModule& operator=(const TDataBaseModule&) = delete;

    int Tag = 0;  // -1 when the databases could not be opened

    TZrConnection DataBaseConnection;
    TZrConnection UserDataBaseConnection;
    TZrConnection MasterDatConnection;

    QString DataBasePath() const { return FDataFolder + QStringLiteral("/DATA/DataBase.mdb"); }
    QString UserDataBasePath() const { return FDataFolder + QStringLiteral("/DATA/UserDataBase.mdb"); }
    QString MasterDatPath() const { return FDataFolder + QStringLiteral("/DATA/MasterDat.mdb"); }
    QString DataFolder() const { return FDataFolder; }

    void InitUsersList();
    void IsUserOf(const QString& call, bool& LoTW, bool& eQSL, bool& Hamlog);
    int UsersCount();

    QString GetIOTADescription(const QString& IOTA);
    QString GetRDA(const QString& call);
    QString GetClubs(const QString& call);
    QString GetModeFromSubmode(const QString& subMode);
    void GetAllModesNameList(QStringList& subModes, bool clearList);
    void GetAllSubModesNameList(QStringList& subModes, bool clearList);
    void GetSubModesFromMode(const QString& mode, QStringList& subModes, bool clearList);

    std::recursive_mutex& Monitor() { return FMonitor; }
    // Every value of every row of a query run, under the monitor, on a
    // connection of its own to the file (any thread).
    QStringList ListOnOwnConnection(const QString& filePath, const QString& jetSql, const QVariantMap& params);

    // The tables of each database as this program makes them (Jet DDL).
    static void CreateReferenceTables(const QString& filePath);
    static void CreateMasterDatTables(const QString& filePath);

private:
    void DataModuleCreate();
    bool OpenOrRecreate(TZrConnection& connection, const QString& filePath, void (*create)(const QString&),
                        const QString& messageHead);
    QString FirstValue(TZrQuery* query, const QString& param, const QString& value);
    void FillEmptyModeTables(TZrConnection& connection);

    QString FDataFolder;
    QString FShippedFolder;
    std::recursive_mutex FMonitor;
    QHash<QByteArray, TUserOf> FUserList;
    std::unique_ptr<TZrQuery> FIOTADataSet, FRDADataSet, FSubModesDataSet, FCallMemberDataSet;
};

// The program-wide module, set by the start-up once it is made.
// Seam. Empty: null until the main window makes the module.
extern TDataBaseModule* DataBaseModule;

// Fills each empty one of name, town and e-mail from the RIC callbook;
// true when the call is there.
bool GetRICInfo(TDataBaseModule& module, const QString& call, QString& name, QString& town, QString& email);
QString GetUserLocatorForCall(TDataBaseModule& module, const QString& call);

// A damaged database file moved aside under a dated name beside it (with
// its write-ahead log); the new path, or empty when it could not be moved.
QString MoveDatabaseAside(const QString& filePath);
