#pragma once
#include "radio/drivers/RigParam.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

class QProcess;
class TTrxData;
class TZrIniFile;

// A data folder in a temporary folder with INI/kavro.ini, a view
// "Test" (INI/Views/GeneralViews/Test/kavro_view.ini) installed in the
// station hooks, and the band plan loaded (20 m: CW, FT8, SSB USB; 40 m:
// CW, SSB LSB; 10 m SSB USB; 2 m FM).
struct TRadioTestEnv {
    TRadioTestEnv();
    ~TRadioTestEnv();
    QString IniFolder() const { return Dir.path() + "/INI/"; }
    QString ViewFolder() const { return Dir.path() + "/INI/Views/GeneralViews/Test/"; }
    // Writes the back end's settings file of radio 1 in INI/CAT/.
    void WriteCATFile(const QString& kind, const QByteArray& text, int radio = 1) const;
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> MainIni, ViewIni;
};

// Every notification of a radio: its mask and the radio's state then.
struct TNotice {
    uint32_t Mask;
    uint64_t FreqRx, FreqTx;
    uint32_t ModeTrx;
    bool TxOn;
};
struct TNoticeLog {
    explicit TNoticeLog(TTrxData& trx);
    std::vector<TNotice> Notices;
    uint32_t AllBits() const;  // or of every mask since the last Clear
    void Clear() { Notices.clear(); }
};

// A port nobody listens on now.
uint16_t FreeLocalPort();
// True when something accepts connections on 127.0.0.1:port.
bool LocalPortAnswers(uint16_t port);
// A child process the test started; killed and reaped when it goes.
struct TKillProcess {
    void operator()(QProcess* process) const;
};
using TTestProcess = std::unique_ptr<QProcess, TKillProcess>;
// rigctld -m 1 -P RIG -T 127.0.0.1 -t port; listening when it returns (no
// connection has been made to it yet).
TTestProcess StartDummyRigctld(uint16_t port);
bool ProcessAlive(int64_t pid);

// A pseudo-terminal pair from `socat -d -d pty,raw,echo=0 pty,raw,echo=0`:
// what is written to one end is read from the other. The paths are taken
// from socat's stderr; that child alone is ended when the pair goes.
struct TPtyPair {
    TPtyPair();
    bool Ok() const { return !PathA.isEmpty() && !PathB.isEmpty(); }
    QString PathA, PathB;
    TTestProcess Socat;
};
