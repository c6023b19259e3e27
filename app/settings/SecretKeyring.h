#pragma once
// The system keyring (the desktop's Secret Service, through QtKeychain) as
// the secret store's back end. All protected values of one data folder are
// one keyring item (service "Kavro", key "secrets:" + the data folder), a
// JSON object of id to value, read once at start-up.
#include "Utils/settings/SecretStore.h"

class TKeychainBackend : public TSecretBackend {
public:
    // `timeoutMs`: how long one call waits for the keyring (the event loop
    // runs meanwhile); a bus that is there but does not answer costs no more.
    explicit TKeychainBackend(const QString& dataFolder, int timeoutMs = 3000);
    bool Load(QMap<QString, QString>& values, QString& error) override;
    bool Save(const QMap<QString, QString>& values, QString& error) override;
    bool WorthRetrying() const override { return !FTimedOut; }
    const QString& Key() const { return FKey; }

private:
    QString FKey;
    int FTimeoutMs;
    bool FTimedOut = false;
};

// Start-up: opens SecretStore() on the keyring (probed once, at most 3 s)
// and the fallback file of `dataFolder`, and installs the protected values'
// decoder and encoder. A failure is written to the debug log only.
void InstallSecretKeyring(const QString& dataFolder);
// The OK pass of a settings dialog: keeps the changed values; a failure is
// shown ("Can not keep passwords: ..."), the values stay in memory.
void FlushSecrets();
