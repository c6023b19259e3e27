/*
 * Keeps secrets in a map of id to clear value and hands out references to them for the settings
 * files. Open merges what the fallback file and the keyring hold, Decode and Encode work on the
 * map alone, and Flush writes a changed map to the keyring or, failing that, to the file. FLock
 * guards the map and its flags, but it is released while a back end loads or saves. FDirty says
 * whether Flush has work to do, and FGeneration tells it whether the map changed during the save.
 * Closing discards changes not yet flushed.
 */
#include "SecretStore.h"
#include "Utils_ProtectedValue.h"
#include "Utils/core/Utils_Path.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kReferencePrefix = QStringLiteral("keyring:");

// Reads errno at the moment of the call, so use it directly after the system call that failed.
QString ErrnoText(const QString& what, const QString& path)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Checks (or makes) a path of ours: `folder` a directory, else a regular
// file; never a link, never another user's; modes wider than `mode` are
// narrowed. A missing file is fine (false `exists`).
bool CheckOwnPath(const QString& path, bool folder, mode_t mode, bool& exists, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    exists = false;
    // lstat looks at the link itself rather than its target, so a symbolic link fails the kind
    // test below.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            error = ErrnoText(QStringLiteral("Can not check"), path);
            return false;
        }
        if (!folder)
            return true;
        if (::mkdir(native.constData(), mode) != 0) {
            error = ErrnoText(QStringLiteral("Can not create folder"), path);
            return false;
        }
        // Reads the new folder back, because the kind, owner and mode tests below need its data in
        // `st`.
        if (::lstat(native.constData(), &st) != 0) {
            error = ErrnoText(QStringLiteral("Can not check"), path);
            return false;
        }
    }
    const bool kindOk = folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!kindOk || st.st_uid != ::geteuid()) {
        error = path + QStringLiteral(" is not a ") + (folder ? QStringLiteral("folder") : QStringLiteral("file")) +
                QStringLiteral(" of this user; it is not used");
        return false;
    }
    // Tests only for bits beyond `mode`: a file of 0644 checked against 0600 leaves 0044 and is
    // set to 0600, while one of 0400 leaves nothing and stays as it is.
    if ((st.st_mode & 0777 & ~mode) != 0 && ::chmod(native.constData(), mode) != 0) {
        error = ErrnoText(QStringLiteral("Can not restrict"), path);
        return false;
    }
    exists = true;
    return true;
}

// Four 32-bit words from the system's random source make 16 bytes, written as 32 hex digits. The
// id is not derived from the secret, so a reference tells nothing about the value.
QString NewSecretId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

}  // namespace

QByteArray SecretsToJson(const QMap<QString, QString>& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `values` is emptied first and stays empty on failure. A member that is not a string is read as
// an empty value.
bool SecretsFromJson(const QByteArray& bytes, QMap<QString, QString>& values)
{
    values.clear();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return true;
}

QString SecretsFilePath(const QString& dataFolder)
{
    return JoinPath(JoinPath(dataFolder, QStringLiteral("Private")), QStringLiteral("secrets"));
}

// The prefix alone, without an id, does not count as a reference, so Decode returns such a text
// unchanged.
bool IsSecretReference(const QString& stored)
{
    return stored.startsWith(kReferencePrefix) && stored.size() > kReferencePrefix.size();
}

QString NoKeyringNotice()
{
    return QStringLiteral("No system keyring: passwords are kept in Private/secrets, readable only by you");
}

// ---- fallback file ----

TSecretFileBackend::TSecretFileBackend(QString dataFolder)
    : FFolder(JoinPath(dataFolder, QStringLiteral("Private"))), FFileName(SecretsFilePath(dataFolder))
{
}

// A missing file is a successful load of no values. Even a load creates the Private folder when it
// is not there.
bool TSecretFileBackend::Load(QMap<QString, QString>& values, QString& error)
{
    values.clear();
    bool exists = false;
    // Both checks set `exists`; the file's check runs last, so afterwards the flag speaks of the
    // file and not of the folder.
    if (!CheckOwnPath(FFolder, true, 0700, exists, error) || !CheckOwnPath(FFileName, false, 0600, exists, error))
        return false;
    if (!exists)
        return true;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Can not read ") + FFileName;
        return false;
    }
    if (!SecretsFromJson(file.readAll(), values)) {
        error = FFileName + QStringLiteral(" is damaged");
        return false;
    }
    return true;
}

bool TSecretFileBackend::Save(const QMap<QString, QString>& values, QString& error)
{
    bool exists = false;
    if (!CheckOwnPath(FFolder, true, 0700, exists, error) || !CheckOwnPath(FFileName, false, 0600, exists, error))
        return false;
    // QSaveFile writes to a temporary file and replaces the old one only in commit, so a failed
    // save leaves the previous secrets in place. The permissions are narrowed before any secret is
    // written.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QStringLiteral("Can not create file ") + FFileName;
        return false;
    }
    // The result of write need not be tested here: commit fails when an earlier write did.
    file.write(SecretsToJson(values));
    if (!file.commit()) {
        error = QStringLiteral("Can not create file ") + FFileName;
        return false;
    }
    return CheckOwnPath(FFileName, false, 0600, exists, error);
}

// An absent file counts as removed.
bool TSecretFileBackend::Remove(QString& error)
{
    if (QFile::exists(FFileName) && !QFile::remove(FFileName)) {
        error = QStringLiteral("Can not delete ") + FFileName;
        return false;
    }
    return true;
}

// ---- the store ----

TSecretStore::TSecretStore() : FLock(new QMutex) {}

// FLock is a plain owning pointer because the header only forward-declares QMutex.
TSecretStore::~TSecretStore()
{
    delete FLock;
}

bool TSecretStore::Open(const QString& dataFolder, std::unique_ptr<TSecretBackend> keyring)
{
    // Drops the previous back ends and values, including changes that were not flushed.
    Close();
    // Read outside the lock: the keyring may take its time to answer.
    auto file = std::make_unique<TSecretFileBackend>(dataFolder);
    QString error;
    QMap<QString, QString> fromFile;
    const bool fileRead = file->Load(fromFile, error);
    QMap<QString, QString> fromKeyring;
    const bool keyringUp = keyring && keyring->Load(fromKeyring, error);
    QMutexLocker lock(FLock);
    FFile = std::move(file);
    FKeyring = std::move(keyring);
    FKeyringUp = keyringUp;
    // A value in the file was written while the keyring did not answer: it is
    // the newer one.
    FValues = fromKeyring;
    // Insert overwrites: with a=1 in the file and a=0, b=2 in the keyring, the store starts with
    // a=1, b=2.
    for (auto it = fromFile.begin(); it != fromFile.end(); ++it)
        FValues.insert(it.key(), it.value());
    // A file that exists but could not be read is not counted as holding values, so a keyring save
    // does not delete it.
    FFileHolds = fileRead && QFile::exists(FFile->FileName());
    // Marks the merged values as changed, so that the next Flush moves them to the keyring even if
    // nothing is encoded in between.
    FDirty = FKeyringUp && FFileHolds;
    FOpen = true;
    return fileRead || FKeyringUp;
}

void TSecretStore::Close()
{
    QMutexLocker lock(FLock);
    FValues.clear();
    FKeyring.reset();
    FFile.reset();
    FOpen = FKeyringUp = FFileHolds = FDirty = false;
}

QString TSecretStore::Decode(const QString& stored) const
{
    // Plain text is returned before locking, since it needs nothing from the store.
    if (!IsSecretReference(stored))
        return stored;
    QMutexLocker lock(FLock);
    return FValues.value(stored.mid(kReferencePrefix.size()));
}

QString TSecretStore::Encode(const QString& clear, const QString& previous)
{
    QMutexLocker lock(FLock);
    const QString previousId = IsSecretReference(previous) ? previous.mid(kReferencePrefix.size()) : QString();
    if (clear.isEmpty()) {
        // Forgetting an id that the map does not hold changes nothing, so it causes no save.
        if (!previousId.isEmpty() && FValues.remove(previousId) > 0) {
            FDirty = true;
            ++FGeneration;
        }
        return QString();
    }
    // Keeping the old id leaves the reference in the settings file the same when only the secret
    // changes.
    const QString id = previousId.isEmpty() ? NewSecretId() : previousId;
    auto it = FValues.find(id);
    // Encoding an unchanged value does not mark the store dirty. An id missing from the map is
    // entered again under the same id.
    if (it == FValues.end() || it.value() != clear) {
        FValues.insert(id, clear);
        FDirty = true;
        ++FGeneration;
    }
    return kReferencePrefix + id;
}

bool TSecretStore::Flush(QString& error)
{
    QMap<QString, QString> values;
    quint64 generation = 0;
    bool askKeyring = false;
    {
        QMutexLocker lock(FLock);
        if (!FOpen || !FDirty)
            return true;
        // The copy and its generation are taken under one lock, so the number describes exactly
        // the values being saved.
        values = FValues;
        generation = FGeneration;
        // A keyring that did not answer is asked again, unless it timed out.
        askKeyring = FKeyring && (FKeyringUp || FKeyring->WorthRetrying());
    }
    // Saved outside the lock, so that no reader waits on the keyring.
    QString keyringError;
    // The keyring's reason goes to a separate text, because its failure is not reported when the
    // file can take the values instead.
    const bool keyringTook = askKeyring && FKeyring->Save(values, keyringError);
    bool fileSaved = false;
    if (!keyringTook)
        fileSaved = FFile->Save(values, error);
    QMutexLocker lock(FLock);
    if (askKeyring)
        FKeyringUp = keyringTook;
    if (keyringTook) {
        // The file has to go once the keyring is up to date: Open prefers the file's values, so a
        // leftover one would override newer secrets.
        if (FFileHolds && FFile->Remove(error))
            FFileHolds = false;
    } else if (fileSaved) {
        FFileHolds = true;
    } else {
        return false;
    }
    // If the copy was taken at generation 5 and an Encode during the save made it 6, the store
    // stays dirty and the next Flush writes the newer value.
    if (generation == FGeneration)
        FDirty = false;
    // The result depends on this text, so the caller must pass `error` in empty.
    return error.isEmpty();
}

TSecretStore& SecretStore()
{
    static TSecretStore store;
    return store;
}

void InstallSecretStoreCoders()
{
    // The store is looked up at each call and nothing is captured, so the coders also work across
    // Close and a new Open.
    SetProtectedValueDecoder([](const QString& stored) { return SecretStore().Decode(stored); });
    SetProtectedValueEncoder(
        [](const QString& clear, const QString& previous) { return SecretStore().Encode(clear, previous); });
}

void UninstallSecretStoreCoders()
{
    SetProtectedValueDecoder({});
    SetProtectedValueEncoder({});
}
