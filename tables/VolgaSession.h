#pragma once
#include "VolgaDataset.h"
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Volga {

class TVolgaDatabase;

// Asked for a password: true with the answer when one was given.
using TPasswordEvent = std::function<bool(QString& newPassw)>;
// Told of a wrong answer; tryAgain says whether the user is asked again.
using TInvalidPasswordEvent = std::function<void(const QString& wrongPassw, bool& tryAgain)>;

// The one table-engine session of the process: the known table passwords
// and the question for a new one, and the databases in existence.
class TVolgaSession {
public:
    TVolgaSession();
    TVolgaSession(const TVolgaSession&) = delete;
    TVolgaSession& operator=(const TVolgaSession&) = delete;

    int DatabaseCount() const { return int(Databases().size()); }
    TVolgaDatabase* GetDatabase(int index) const;  // null outside the range
    // Every database in existence (they register themselves, also before the session is made).
    const std::vector<TVolgaDatabase*>& Databases() const;

    // Known passwords, sorted, without duplicates; held in memory only.
    void AddPassword(const QString& passw);  // ignores an empty one and one already listed
    void DeletePassword(const QString& passw);
    void ClearPasswords() { FPasswords.clear(); }
    const QStringList& Passwords() const { return FPasswords; }

    // True when a table stream's header and field layout read without
    // error; the stream's position is kept.
    bool CheckStreamHeader(QIODevice& stream) const;
    // Adds the names of the folder's entries matching pattern, cut before
    // the first "." unless extensions; the list is not cleared first.
    void GetTableNames(const QString& databasePath, const QString& pattern, bool extensions, QStringList& list) const;
    void GetTableNames(const TVolgaDatabase& database, const QString& pattern, bool extensions, QStringList& list) const;

    // The search for a protected table's password: the table's own, the
    // known ones in list order, then up to TryCount questions.
    bool FindPassword(const QString& tablePassword, const TVolgaFits& fits);
    // Makes the table loader use FindPassword (done when the session is made).
    void InstallPasswordFinder();

    int TryCount = 3;  // below 1 counts as 3
    TPasswordEvent OnPassword;
    TInvalidPasswordEvent OnInvalidPassword;
    // The question without OnPassword; the built-in dialog unless replaced.
    std::function<bool(QString& password)> Prompt;

private:
    QStringList FPasswords;
};

// The session of the process, made on first use (the program makes it at
// start-up); null from VolgaSessionIfMade until then, so that the engine
// works without it.
TVolgaSession& VolgaSession();
TVolgaSession* VolgaSessionIfMade();

// The built-in password question.
class TVolgaPasswordDialog : public QDialog {
public:
    explicit TVolgaPasswordDialog(const QString& lastAnswer, QWidget* parent = nullptr);
    QString Password() const;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
// Shows the dialog; true with the answer on OK.
bool AskVolgaPassword(QString& password);

// One line of a restructure list.
struct TDefFld {
    QString NewName, OldName;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;
};
// Reads "NewName=OldName,TypeName,Size"; throws on a bad line.
TDefFld ParseRestructureLine(const QString& line);

// A group of tables in one folder, with the list of those with pending changes.
class TVolgaDatabase {
public:
    TVolgaDatabase();
    ~TVolgaDatabase();  // closes its open data sets, which forget it
    TVolgaDatabase(const TVolgaDatabase&) = delete;
    TVolgaDatabase& operator=(const TVolgaDatabase&) = delete;

    QString Name;
    QString DatabasePath() const { return FDatabasePath; }
    void SetDatabasePath(const QString& path);  // a "/" is appended when missing

    int DataSetCount() const { return int(FDataSets.size()); }
    TVolgaDataset* GetDataSet(int index) const;  // null outside the range
    int UpdatedCount() const { return int(FUpdated.size()); }
    TVolgaDataset* GetUpdatedDataSet(int index) const;
    const std::vector<TVolgaDataset*>& DataSets() const { return FDataSets; }
    const std::vector<TVolgaDataset*>& UpdatedDataSets() const { return FUpdated; }

    QString DateFormat = QStringLiteral("mm/dd/yyyy");
    QChar DateQuot = QLatin1Char('"');

    // An empty list means every updated data set.
    void ApplyUpdates(const std::vector<TVolgaDataset*>& dataSets = {});
    void CancelUpdates(const std::vector<TVolgaDataset*>& dataSets = {});
    // Rewrites a table file of the folder with a new field list, keeping its records.
    void Restructure(const QString& tableName, const QStringList& list);

private:
    friend class TVolgaDataset;
    void Attach(TVolgaDataset* ds);
    void Detach(TVolgaDataset* ds);
    void Register(TVolgaDataset* ds);
    void Unregister(TVolgaDataset* ds);
    void SetUpdated(TVolgaDataset* ds, bool updated);
    void CheckMember(TVolgaDataset* ds) const;

    QString FDatabasePath;
    std::vector<TVolgaDataset*> FMembers;   // every data set whose Database this is
    std::vector<TVolgaDataset*> FDataSets;  // the open ones
    std::vector<TVolgaDataset*> FUpdated;   // those with pending changes
};

}  // namespace Volga
