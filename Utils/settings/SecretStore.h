#pragma once
// Secret store: the clear values of protected settings, held in memory and
// kept by a back end. The settings files keep only references ("keyring:" +
// a random id), so view files, zip backups and mailed archives hold no
// secret. The back end is the system keyring (the program installs one,
// Utils links none) and, when that does not answer, <data folder>/Private/
// secrets (folder 0700, file 0600, owned by this user).
#include <QMap>
#include <QString>
#include <memory>

// Where the values are kept. Load and Save run on the main thread and may
// wait (with the event loop running) for a bounded time.
// Seam. Empty: the file back end alone (TSecretFileBackend).
class TSecretBackend {
public:
    virtual ~TSecretBackend() = default;
    // Every kept value by id; false with the reason when the store does not answer.
    virtual bool Load(QMap<QString, QString>& values, QString& error) = 0;
    virtual bool Save(const QMap<QString, QString>& values, QString& error) = 0;
    // False when the last failure was a time-out: asking again would wait again.
    virtual bool WorthRetrying() const { return true; }
};

// The fallback file: a JSON object of id to value. Refuses a file or folder
// of another owner or a link; widens nothing (the folder is made 0700, the
// file written 0600, looser modes of our own are tightened).
class TSecretFileBackend : public TSecretBackend {
public:
    explicit TSecretFileBackend(QString dataFolder);
    bool Load(QMap<QString, QString>& values, QString& error) override;
    bool Save(const QMap<QString, QString>& values, QString& error) override;
    // Deletes the file (its values have moved into the keyring).
    bool Remove(QString& error);
    const QString& FileName() const { return FFileName; }

private:
    QString FFolder;
    QString FFileName;
};

// The one form both back ends keep: a JSON object of id to value.
QByteArray SecretsToJson(const QMap<QString, QString>& values);
bool SecretsFromJson(const QByteArray& bytes, QMap<QString, QString>& values);  // false: not such an object

QString SecretsFilePath(const QString& dataFolder);  // <data folder>/Private/secrets
bool IsSecretReference(const QString& stored);       // "keyring:" + id
// The notice of the service and e-mail pages while no keyring answers.
QString NoKeyringNotice();

class TSecretStore {
public:
    TSecretStore();
    ~TSecretStore();
    // Reads the values once: the fallback file, then the keyring (null: none).
    // Values still in the file while the keyring answers move into the
    // keyring at the next Flush. Returns false when neither could be read
    // (the store then starts empty and keeps what is written in memory).
    bool Open(const QString& dataFolder, std::unique_ptr<TSecretBackend> keyring);
    void Close();
    bool IsOpen() const { return FOpen; }
    bool KeyringAvailable() const { return FKeyringUp; }

    // The clear value of a stored text: the referenced value (empty when the
    // store does not know the id), or the text itself when it is a plain value.
    QString Decode(const QString& stored) const;
    // The text to store for a clear value: a reference (the previous one when
    // `previous` is a reference, else a new id); an empty value stores empty
    // and forgets the previous id.
    QString Encode(const QString& clear, const QString& previous);
    // Writes changed values to the keyring, else to the fallback file; once the
    // keyring has taken them the fallback file is deleted. False with the
    // reason when the values could be kept by neither (they stay in memory).
    bool Flush(QString& error);
    bool Dirty() const { return FDirty; }

private:
    mutable class QMutex* FLock;
    QMap<QString, QString> FValues;
    std::unique_ptr<TSecretBackend> FKeyring;
    std::unique_ptr<TSecretFileBackend> FFile;
    bool FOpen = false;
    bool FKeyringUp = false;
    bool FFileHolds = false;  // the fallback file exists and holds values
    bool FDirty = false;
    quint64 FGeneration = 0;  // counts changes, so a save knows what it wrote
};

// The program's one store.
TSecretStore& SecretStore();
// Installs SecretStore() as the protected values' decoder and encoder
// (Utils_ProtectedValue.h); `Uninstall` empties both.
void InstallSecretStoreCoders();
void UninstallSecretStoreCoders();
