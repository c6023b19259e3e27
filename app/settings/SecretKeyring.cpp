/*
 * Keeps the protected values of a data folder as one JSON text in the desktop keyring. Load and
 * Save each build a QtKeychain job and pass it to RunKeychainJob, which makes the asynchronous
 * call look synchronous, with a time limit. A time-out in either sets FTimedOut, which nothing
 * here clears, so WorthRetrying stays false for that backend.
 */
#include "SecretKeyring.h"
#include "Utils/core/Utils_Msg.h"
#include <QDir>
#include <QEventLoop>
#include <functional>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Kavro");

// Runs a keyring job, waiting at most `timeoutMs` with the event loop
// running. False on a time-out; the job then finishes (and frees itself)
// unwatched.
bool RunKeychainJob(QKeychain::Job* job, int timeoutMs, QKeychain::Error& result, QString& error,
                    const std::function<void(QKeychain::Job*)>& onFinished = {})
{
    QEventLoop loop;
    bool finished = false;
    // The lambda writes to locals by reference. After a time-out the job outlives this call, so
    // destroying the guard must cut the connection before a late finish reaches dead variables.
    QObject guard;  // ends the connection with this call
    QObject::connect(job, &QKeychain::Job::finished, &guard, [&](QKeychain::Job* j) {
        finished = true;
        result = j->error();
        error = j->errorString();
        if (onFinished)
            onFinished(j);
        loop.quit();
    });
    // The loop is the timer's context, so a timer still pending at return dies with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // A job may finish inside start(). Its quit() would then come before exec() and be lost, and
    // the loop would run until the time limit.
    if (!finished)
        loop.exec();
    if (!finished)
        error = QStringLiteral("The system keyring did not answer");
    return finished;
}

bool SessionBusPresent()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

TKeychainBackend::TKeychainBackend(const QString& dataFolder, int timeoutMs)
    : FKey(QStringLiteral("secrets:") + QDir(dataFolder).absolutePath()), FTimeoutMs(timeoutMs)
{
}

bool TKeychainBackend::Load(QMap<QString, QString>& values, QString& error)
{
    values.clear();
    if (!SessionBusPresent()) {
        error = QStringLiteral("No session bus");
        return false;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(FKey);
    QString data;
    QKeychain::Error result = QKeychain::NoError;
    // The text is taken in the callback because the job deletes itself and may be gone afterwards.
    if (!RunKeychainJob(job, FTimeoutMs, result, error,
                        [&data](QKeychain::Job* j) { data = static_cast<QKeychain::ReadPasswordJob*>(j)->textData(); })) {
        FTimedOut = true;
        return false;
    }
    // Nothing saved yet counts as success, with the map left empty.
    if (result == QKeychain::EntryNotFound)
        return true;
    if (result != QKeychain::NoError)
        return false;
    if (!SecretsFromJson(data.toUtf8(), values)) {
        error = QStringLiteral("The keyring item ") + FKey + QStringLiteral(" is damaged");
        return false;
    }
    return true;
}

bool TKeychainBackend::Save(const QMap<QString, QString>& values, QString& error)
{
    if (!SessionBusPresent()) {
        error = QStringLiteral("No session bus");
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(FKey);
    job->setTextData(QString::fromUtf8(SecretsToJson(values)));
    QKeychain::Error result = QKeychain::NoError;
    if (!RunKeychainJob(job, FTimeoutMs, result, error)) {
        FTimedOut = true;
        return false;
    }
    return result == QKeychain::NoError;
}

void InstallSecretKeyring(const QString& dataFolder)
{
    SecretStore().Open(dataFolder, std::make_unique<TKeychainBackend>(dataFolder));
    InstallSecretStoreCoders();
}

void FlushSecrets()
{
    QString error;
    if (!SecretStore().Flush(error))
        MSG(QStringLiteral("Can not keep passwords: ") + error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}
