/*
 * Connects radios to OmniRig servers and drives a rig through them. Each generation has one server
 * object shared by both radios; a bit mask records its users, and the server is freed when the
 * last one leaves. OmniRigConnect has to succeed before a TOmniRig is built, whose destructor
 * gives up the connection. Commands go from TOmniRig to the server's rig object, while a
 * ParamsChange event finds the live TOmniRig by radio number and makes it read all parameters
 * again and publish them.
 */
#include "OmniRig.h"
#include "radio/drivers/BackEnd.h"
#include "Utils/core/ZrException.h"

namespace {

// This platform has no automation servers: nothing is registered.
class TNoOmniRigFactory : public TOmniRigServerFactory {
public:
    bool IsLocalServerRegistered(bool) override { return false; }
    std::unique_ptr<TOmniRigServerIntf> Create(bool) override { return nullptr; }
};

// Not owned: whoever sets a factory must keep it alive while it is set.
TOmniRigServerFactory* gOmniRigFactory = nullptr;
// Index 0 is radio 1, index 1 radio 2. TOmniRig's constructor and destructor maintain the entries,
// which do not own the objects.
TOmniRig* gLiveOmniRig[2] = {nullptr, nullptr};

TOmniRigServerFactory& factory()
{
    static TNoOmniRigFactory none;
    return gOmniRigFactory ? *gOmniRigFactory : none;
}

QString versionText(bool version2) { return version2 ? QStringLiteral("2.X") : QStringLiteral("1.X"); }

uint8_t radioBit(int trxNumber) { return trxNumber == 2 ? 2 : 1; }

}  // namespace

void SetOmniRigServerFactory(TOmniRigServerFactory* f) { gOmniRigFactory = f; }

TOmniRigConnections& OmniRigConnections()
{
    static TOmniRigConnections connections;
    return connections;
}

bool OmniRigConnect(int trxNumber, bool version2, const TBackEndFailureEvent& onFailure)
{
    TOmniRigConnections& c = OmniRigConnections();
    // Checked on every call, even when the other radio already has this server running.
    if (!factory().IsLocalServerRegistered(version2)) {
        ReportBackEndFailure(onFailure, TFailureKind::NotInstalled,
                             QStringLiteral("OmniRig version %1 is not installed!").arg(versionText(version2)));
        return false;
    }
    std::unique_ptr<TOmniRigServerIntf>& server = version2 ? c.Ver2 : c.Ver1;
    // A second radio on the same generation reuses the server and only adds its bit to the mask.
    if (!server) {
        try {
            // A null result is thrown, so that it shares the cleanup and the report of a failed
            // Connect.
            server = factory().Create(version2);
            if (!server)
                throw EZrException(QStringLiteral("no server object"));
            server->Connect();
            // The event runs on the main thread; a rig whose radio is not on
            // this generation's OmniRig is ignored.
            server->OnParamsChange = [version2](int rigNumber, int32_t) {
                TOmniRig* rig = TOmniRig::Of(rigNumber);
                if (rig && rig->Version2() == version2)
                    rig->ReadAllParams();
            };
        } catch (const std::exception&) {
            // Leaves no half-connected server behind, so the next call creates a new one. The
            // radio's bit has not been set yet.
            server.reset();
            ReportBackEndFailure(onFailure, TFailureKind::CannotOpen,
                                 QStringLiteral("Error connect to OmniRig version %1!").arg(versionText(version2)));
            return false;
        }
    }
    (version2 ? c.Ver2Mask : c.Ver1Mask) |= radioBit(trxNumber);
    return true;
}

void OmniRigDisconnect(int trxNumber, bool version2)
{
    TOmniRigConnections& c = OmniRigConnections();
    uint8_t& mask = version2 ? c.Ver2Mask : c.Ver1Mask;
    // With both radios on, the mask is 3. Removing radio 1 leaves 2 and the server stays; removing
    // radio 2 then gives 0 and frees it.
    mask &= uint8_t(~radioBit(trxNumber));
    std::unique_ptr<TOmniRigServerIntf>& server = version2 ? c.Ver2 : c.Ver1;
    if (mask == 0 && server) {
        try {
            server->Disconnect();
        } catch (const std::exception&) {
            // The server is freed whatever it answers.
        }
        server.reset();
    }
}

bool OmniRigInstalled(bool version2) { return factory().IsLocalServerRegistered(version2); }

bool OmniRigShowDialog(bool version2)
{
    TOmniRigConnections& c = OmniRigConnections();
    TOmniRigServerIntf* server = version2 ? c.Ver2.get() : c.Ver1.get();
    if (!server)
        return false;
    server->SetDialogVisible(true);
    return true;
}

// The pointer belongs to the server and is lost when OmniRigDisconnect frees it, so TOmniRig
// fetches it anew for each operation instead of storing it.
TOmniRigRigIntf* OmniRigRigOf(int trxNumber, bool version2)
{
    TOmniRigConnections& c = OmniRigConnections();
    TOmniRigServerIntf* server = version2 ? c.Ver2.get() : c.Ver1.get();
    return server ? server->Rig(trxNumber == 1 ? 1 : 2) : nullptr;
}

QByteArray OmniRigCustomCommandBytes(const QString& command, bool& isText)
{
    isText = !command.startsWith('$');
    if (isText)
        return command.toLatin1();
    // "$FE.FE.58" loses its "$" and dots, and "FEFE58" becomes the three bytes FE, FE and 58
    // (hex).
    QString hex = command.mid(1);
    hex.remove('.');
    hex.remove(' ');
    return QByteArray::fromHex(hex.toLatin1());
}

// --- TOmniRig -------------------------------------------------------------------

TOmniRig::TOmniRig(int trxNumber, bool version2, QObject* target)
    : TRadioDriver(target, 0x0400 + 502, trxNumber), FVersion2(version2)
{
    // Registered first, so that events can find this object; the read then fills the snapshot
    // without waiting for an event.
    gLiveOmniRig[trxNumber == 2 ? 1 : 0] = this;
    ReadAllParams();
}

TOmniRig::~TOmniRig()
{
    // Unregistered before disconnecting, so an event raised meanwhile no longer finds this object.
    gLiveOmniRig[TrxNumber() == 2 ? 1 : 0] = nullptr;
    OmniRigDisconnect(TrxNumber(), FVersion2);
}

TOmniRig* TOmniRig::Of(int trxNumber)
{
    return trxNumber == 1 || trxNumber == 2 ? gLiveOmniRig[trxNumber - 1] : nullptr;
}

int32_t TOmniRig::ReadableParams() const
{
    TOmniRigRigIntf* rig = Rig();
    return rig ? rig->ReadableParams() : 0;
}

int32_t TOmniRig::WriteableParams() const
{
    TOmniRigRigIntf* rig = Rig();
    return rig ? rig->WriteableParams() : 0;
}

int32_t TOmniRig::GetParam(TOmniRigParam param) const
{
    TOmniRigRigIntf* rig = Rig();
    if (!rig)
        return param == TOmniRigParam::Rit || param == TOmniRigParam::Xit ? 0x1 : 0;
    return rig->Get(param);
}

void TOmniRig::SetParam(TOmniRigParam param, int32_t value)
{
    if (TOmniRigRigIntf* rig = Rig())
        rig->Set(param, value);
}

void TOmniRig::SetDTR(bool on)
{
    if (TOmniRigRigIntf* rig = Rig())
        rig->SetDTR(on);
}

void TOmniRig::SetRTS(bool on)
{
    if (TOmniRigRigIntf* rig = Rig())
        rig->SetRTS(on);
}

void TOmniRig::ShowSetupDialog() { OmniRigShowDialog(FVersion2); }

void TOmniRig::SendCustomCommand(const QString& command, int32_t replyLength, const QString& replyEnd)
{
    TOmniRigRigIntf* rig = Rig();
    if (command.isEmpty() || !rig)
        return;
    // Overwritten by the conversion, which tells the rig whether the bytes came from text or from
    // hex.
    bool isText = true;
    const QByteArray bytes = OmniRigCustomCommandBytes(command, isText);
    rig->SendCustomCommand(bytes, isText, replyLength, replyEnd);
}

void TOmniRig::ReadAllParams()
{
    // The index is cast to the enum, so the order of TOmniRigParam fixes the meaning of each p[n]
    // below. A new or moved parameter needs both places and OmniRigParamCount changed.
    for (int i = 0; i < OmniRigParamCount; ++i)
        RigParams[size_t(i)] = GetParam(TOmniRigParam(i));
    const auto& p = RigParams;
    Publish([&p](TRadioSnapshot& s) {
        s.Freq = uint32_t(p[0]);
        s.FreqA = uint32_t(p[1]);
        s.FreqB = uint32_t(p[2]);
        s.ModeTrx = uint32_t(p[3]);
        s.TxOn = uint32_t(p[4]);
        s.RitOn = uint32_t(p[5]);
        s.XitOn = uint32_t(p[6]);
        s.SplitOn = uint32_t(p[7]);
        s.Vfo = uint32_t(p[8]);
        s.RitOffset = p[9];
        // The ten parameters include no XIT offset, so the snapshot gets a fixed 0.
        s.XitOffset = 0;
    });
}

uint32_t TOmniRig::ReadableFreqs() const { return uint32_t(ReadableParams()) & (pmFreq | pmFreqA | pmFreqB); }

uint32_t TOmniRig::WriteableFreqs() const { return uint32_t(WriteableParams()) & (pmFreq | pmFreqA | pmFreqB); }

void TOmniRig::SetFrequency(uint32_t param, uint64_t hz)
{
    // Any param other than pmFreqA or pmFreqB sets the plain Freq parameter.
    const TOmniRigParam p = param == pmFreqA ? TOmniRigParam::FreqA
                            : param == pmFreqB ? TOmniRigParam::FreqB
                                               : TOmniRigParam::Freq;
    // The interface carries signed 32-bit values, so 2400000000 Hz travels as -1894967296. The
    // uint32_t casts in ReadAllParams turn it back. hz must fit in 32 bits.
    SetParam(p, int32_t(uint32_t(hz)));
}

void TOmniRig::SetVfo(uint32_t vfo)
{
    const uint32_t writeable = uint32_t(WriteableParams());
    // Rigs that cannot write these two operations get them through the frequencies. Equal copies A
    // to B.
    if (vfo == pmVfoEqual && !(writeable & pmVfoEqual)) {
        SetParam(TOmniRigParam::FreqB, GetParam(TOmniRigParam::FreqA));
    } else if (vfo == pmVfoSwap && !(writeable & pmVfoSwap)) {
        // A is saved before it is overwritten: with A 14025000 and B 14030000, A becomes 14030000
        // and B gets the saved 14025000.
        const int32_t a = GetParam(TOmniRigParam::FreqA);
        SetParam(TOmniRigParam::FreqA, GetParam(TOmniRigParam::FreqB));
        SetParam(TOmniRigParam::FreqB, a);
    } else {
        SetParam(TOmniRigParam::Vfo, int32_t(vfo));
    }
}

bool TOmniRig::SetSplitFreq(int64_t offset)
{
    // The offset counts from VFO A: with A at 14025000, an offset of 1000 sets B to 14026000.
    // Split itself is not switched here.
    SetParam(TOmniRigParam::FreqB, int32_t(offset + GetParam(TOmniRigParam::FreqA)));
    return true;
}
