#pragma once
// Topics: the OmniRig server interface (two generations), the program-wide
//         connection record, and the back end `TOmniRig` (CAT type 2).
//
// OmniRig is an out-of-process automation server of another platform; on
// this one no server is registered, so the real factory finds none and
// CAT type 2 reports "not installed". The interface is what the back end
// uses of a server; tests give it a fake.
#include "RadioDriver.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The ten rig parameters, in the order they are read.
enum class TOmniRigParam { Freq, FreqA, FreqB, Mode, Tx, Rit, Xit, Split, Vfo, RitOffset };
constexpr int OmniRigParamCount = 10;

// One rig of a server (Rig1 or Rig2).
class TOmniRigRigIntf {
public:
    virtual ~TOmniRigRigIntf() = default;
    virtual int32_t ReadableParams() = 0;
    virtual int32_t WriteableParams() = 0;
    virtual int32_t Get(TOmniRigParam param) = 0;
    virtual void Set(TOmniRigParam param, int32_t value) = 0;
    // `command` is bytes for a hex command, else text (isText).
    virtual void SendCustomCommand(const QByteArray& command, bool isText, int32_t replyLength,
                                   const QString& replyEnd) = 0;
    virtual void SetDTR(bool on) = 0;
    virtual void SetRTS(bool on) = 0;
};

// A server object of one generation. Failures are thrown.
class TOmniRigServerIntf {
public:
    virtual ~TOmniRigServerIntf() = default;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual TOmniRigRigIntf* Rig(int rigNumber) = 0;  // 1 or 2
    virtual void SetDialogVisible(bool visible) = 0;
    // Set by the connection routine: the server's ParamsChange event.
    std::function<void(int rigNumber, int32_t params)> OnParamsChange;
};

class TOmniRigServerFactory {
public:
    virtual ~TOmniRigServerFactory() = default;
    virtual bool IsLocalServerRegistered(bool version2) = 0;
    virtual std::unique_ptr<TOmniRigServerIntf> Create(bool version2) = 0;
};
// The factory in use; null restores the platform's (no server registered).
// Seam. Empty: the platform's factory, which registers no server: CAT type 2 reports "not installed".
void SetOmniRigServerFactory(TOmniRigServerFactory* factory);

// Program-wide: which radios use each generation, and its server object.
struct TOmniRigConnections {
    uint8_t Ver1Mask = 0, Ver2Mask = 0;  // bit 0 radio 1, bit 1 radio 2
    std::unique_ptr<TOmniRigServerIntf> Ver1, Ver2;
};
TOmniRigConnections& OmniRigConnections();

// Reports "OmniRig version 1.X is not installed!" (or 2.X; not installed)
// or "Error connect to OmniRig version N.X!" (cannot open) to `onFailure`
// and returns false on failure.
bool OmniRigConnect(int trxNumber, bool version2, const TBackEndFailureEvent& onFailure);
void OmniRigDisconnect(int trxNumber, bool version2);
// Whether a server of that generation is registered on this system.
bool OmniRigInstalled(bool version2);
// Shows the server's settings window (false without a server object).
bool OmniRigShowDialog(bool version2);
// Rig1 for radio 1, else Rig2, of that generation's server; null without one.
TOmniRigRigIntf* OmniRigRigOf(int trxNumber, bool version2);
// "$FE.FE.58" gives bytes (dots and blanks ignored); else the text.
QByteArray OmniRigCustomCommandBytes(const QString& command, bool& isText);

class TOmniRig : public TRadioDriver {
public:
    // The caller has connected (OmniRigConnect) first.
    TOmniRig(int trxNumber, bool version2, QObject* target);
    ~TOmniRig() override;  // disconnects its generation

    bool Active() const override { return Rig() != nullptr; }
    bool Version2() const { return FVersion2; }
    // The parameters as last read, in TOmniRigParam order.
    std::array<int32_t, OmniRigParamCount> RigParams{};

    int32_t ReadableParams() const;
    int32_t WriteableParams() const;
    // Live reads; 0 without a server (Rit and Xit then 0x1).
    int32_t GetParam(TOmniRigParam param) const;
    void SetParam(TOmniRigParam param, int32_t value);
    void SetDTR(bool on);
    void SetRTS(bool on);
    void ShowSetupDialog();
    void SendCustomCommand(const QString& command, int32_t replyLength, const QString& replyEnd);

    // The ParamsChange handler's work: re-read all ten, publish.
    void ReadAllParams();

    // --- Driver -----------------------------------------------------------
    uint32_t ReadableFreqs() const override;
    uint32_t WriteableFreqs() const override;
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override { SetParam(TOmniRigParam::Mode, int32_t(modeBit)); }
    void SetTx(bool on) override { SetParam(TOmniRigParam::Tx, int32_t(on ? pmTx : pmRx)); }
    void SetVfo(uint32_t vfo) override;
    void SetSplit(bool on) override { SetParam(TOmniRigParam::Split, int32_t(on ? pmSplitOn : pmSplitOff)); }
    void SetRit(bool on) override { SetParam(TOmniRigParam::Rit, int32_t(on ? pmRitOn : pmRitOff)); }
    void SetXit(bool on) override { SetParam(TOmniRigParam::Xit, int32_t(on ? pmXitOn : pmXitOff)); }
    bool SetSplitFreq(int64_t offset) override;
    void SendCustomCommand(const QByteArray& command) override
    {
        SendCustomCommand(QString::fromLatin1(command), 0, QString());
    }

    // The live back end of a radio on OmniRig, or null.
    static TOmniRig* Of(int trxNumber);

private:
    TOmniRigRigIntf* Rig() const { return OmniRigRigOf(TrxNumber(), FVersion2); }
    bool FVersion2;
};
