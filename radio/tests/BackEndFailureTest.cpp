// Every failure the back ends report: each reaches the handler its owner
// gives with its kind and text, and is shown as the owners show it: the
// box's text, caption and style, or the messages-window line. Then the
// owners of the radio layer on their own paths: the radio, the view's CAT
// emulation and PTT watch, the radio's CW and PTT ports.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "cwkey/ComPortLines.h"
#include "cwkey/ParallelPort.h"
#include "radio/RadioFailure.h"
#include "radio/RadioHooks.h"
#include "radio/RadioLogCat.h"
#include "radio/TrxData.h"
#include "radio/cwserver/CWServerLink.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/Flrig.h"
#include "radio/drivers/Hamlib.h"
#include "radio/drivers/LogCat.h"
#include "radio/drivers/OmniRig.h"
#include "radio/drivers/TCI.h"
#include "radio/drivers/TciSpot.h"
#include "radio/gps/GPS.h"
#include "radio/keying/CWPTTPorts.h"
#include "radio/keying/WinKey2.h"
#include "radio/rotors/Rotor.h"
#include <QFile>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The default style of an expectation, so an entry that names no flags means an error box. Cases
// with a plain OK box name MB_OK themselves. Check() adds the flags that keep a box on top, so
// they do not belong here.
constexpr uint32_t ErrorBox = MB_OK | MB_ICONERROR;

// How a text is shown: a box with its caption and style, or (no caption)
// a messages-window line. In the text, "…" stands for anything (it begins
// with what stands before and ends with what stands after) and {NAME} for
// the scene's name.
struct TShownAs {
    QString Text;
    // An empty caption is the switch: Check() then looks among the messages-window lines and Flags
    // is not read.
    QString Caption;
    uint32_t Flags = ErrorBox;
};
// One failure as it must come: its kind, its text and how it is shown.
struct TExpected {
    // Compared by the first test only. The test of what is shown takes just As.
    TFailureKind Kind;
    TShownAs As;
};

// What a case needs: a data folder, a radio window, its names and what
// must live until its failures are in.
struct TScene {
    // Declared before the rest so that the folder and the window outlive what is in Keep: the
    // destructor empties Keep first, and the members then go in reverse order.
    TRadioTestEnv Env;
    TZrMessageWindow Window;
    QMap<QString, QString> Names;
    // A shared_ptr<void> keeps the deleter of the type it was made from, so objects of unrelated
    // types can lie in one list and each is still destroyed properly.
    std::vector<std::shared_ptr<void>> Keep;
    QString Path(const QString& name) const { return Env.Dir.path() + "/" + name; }
    template <class T>
    T& Hold(std::shared_ptr<T> object)
    {
        // The scene becomes an owner before the reference is handed out, so the reference is good
        // until Release(), even when the caller passed a temporary.
        Keep.push_back(object);
        return *object;
    }
    // The newest first, as they were made.
    void Release()
    {
        while (!Keep.empty())
            Keep.pop_back();
    }
    // Covers a test left early by an ASSERT. After an explicit Release() the list is empty and
    // nothing is done twice.
    ~TScene() { Release(); }
};

QString Named(const TScene& scene, QString text)
{
    for (auto it = scene.Names.begin(); it != scene.Names.end(); ++it)
        text.replace("{" + it.key() + "}", it.value());
    return text;
}

bool TextMatches(const QString& text, const QString& pattern)
{
    // The ellipsis is one UTF-16 unit, so gap + 1 steps just past it. Only the first one is a gap;
    // a second would have to stand in the text literally.
    const qsizetype gap = pattern.indexOf(QChar(0x2026));
    if (gap < 0)
        return text == pattern;
    const QString head = pattern.left(gap), tail = pattern.mid(gap + 1);
    // The length test keeps head and tail from sharing characters: for the pattern "ab…bc" the
    // text "abc" begins and ends rightly but has 3 characters where 4 are needed, so it does not
    // match. The gap itself may be empty.
    return text.size() >= head.size() + tail.size() && text.startsWith(head) && text.endsWith(tail);
}

TZrIniFile& Ini(TScene& scene, const QByteArray& text)
{
    // Counts on over all scenes, so two ini files of one scene never get the same name.
    static int count = 0;
    const QString path = scene.Path(QStringLiteral("backend%1.ini").arg(++count));
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(WriteTestFile(path, text));
    auto ini = std::make_shared<TZrIniFile>(path);
    ini->SaveWhenExit = false;
    // Held by the scene, so the file object outlives a back end that is held after it.
    return scene.Hold(ini);
}

// rigctld that answers the first connection: "f" well (unless `Junk`),
// then after `Answers` answers it closes (`Close`) or says nothing more.
// Every later connection is closed unanswered: one more attempt of the
// same outage.
struct TRigctldStandIn {
    // What follows the first good answer: Close drops the connection at the second line, Silent
    // reads on without a word, and Junk answers even the first line with something that is no
    // frequency.
    enum TAfter { Close, Silent, Junk };
    explicit TRigctldStandIn(TAfter after) : After(after)
    {
        // Port 0 lets the system pick a free port; Port() then gives the one it chose.
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                // abort() further down emits disconnected from within the socket's own readyRead
                // handler. Deleting the socket right there would pull it away under the running
                // code, so it is left to the event loop.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // Counts refused connections as well. Without the refusal, a reconnecting back end
                // would get a good answer again and could report a second outage where the case
                // expects one.
                if (++Connections > 1) {
                    s->abort();
                    continue;
                }
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // TCP may join or split lines, so only whole ones are taken and a part waits
                    // for the next readyRead.
                    while (s->canReadLine()) {
                        s->readLine();
                        // Traced for a peer that asks "f" and then "m": Junk answers "USB" to
                        // both; Close and Silent answer 14074000 to "f" as Answered goes from 0 to
                        // 1, and at "m" Close aborts while Silent writes nothing, which ends in
                        // the 300 ms time-out.
                        if (After == Junk) {
                            s->write("USB\n");
                        } else if (Answered++ == 0) {
                            s->write("14074000\n");
                        } else if (After == Close) {
                            s->abort();
                            return;
                        }
                    }
                });
            }
        });
    }
    QString Port() const { return QString::number(Server.serverPort()); }
    TAfter After;
    QTcpServer Server;
    int Connections = 0, Answered = 0;
};

THamlib& NetworkHamlib(TScene& scene, TRigctldStandIn::TAfter after, const TBackEndFailureEvent& onFailure)
{
    TRigctldStandIn& peer = scene.Hold(std::make_shared<TRigctldStandIn>(after));
    scene.Names["PORT"] = peer.Port();
    // The short poll interval brings the second question soon, and that is where Close and Silent
    // act. The 300 of Timeout is also in the expected text of the case that stops answering, so
    // change both together.
    TZrIniFile& ini = Ini(scene, "[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" + peer.Port().toUtf8() +
                                     "\r\nStatusCommandPollInterval=100\r\nSetCommandPollInterval=0\r\nTimeout=300\r\n");
    return scene.Hold(std::make_shared<THamlib>(ini, 1, &scene.Window, 0, onFailure));
}

// Passes the check for an installed server and then yields no server object, which leads to
// CannotOpen instead of NotInstalled.
class TRegisteredButDeadOmniRig : public TOmniRigServerFactory {
public:
    bool IsLocalServerRegistered(bool) override { return true; }
    std::unique_ptr<TOmniRigServerIntf> Create(bool) override { return nullptr; }
};

// Every setting of a line is reported as failed, as if the port had gone away after it was opened.
class TStuckLines : public TComPortLines {
public:
    bool SetRTS(bool) override { return false; }
    bool SetDTR(bool) override { return false; }
    bool CTS() override { return false; }
    bool DSR() override { return false; }
};

class TStuckParallelPort : public TParallelPortIO {
public:
    // The error text set here must appear in the expected box, after "Internal error ".
    bool SetPin(int, bool, QString& error) override
    {
        error = QStringLiteral("ppdev: Input/output error");
        return false;
    }
};

// Call this before the keyer is made: TWinKey2 gets only a radio number and a handler, so the port
// name has to be in its file by then. The file written is the one for radio 1.
void WinKeyerOn(TScene& scene, const QString& port)
{
    TZrIniFile file(scene.Env.IniFolder() + "Winkey1.ini");
    file.WriteString("WinKey2SetupForm", "COMPortComboBox_Text", port);
    file.SaveAnyWay();
}

struct TFailureCase {
    const char* Name;
    // Used by the second test only, to pick the owner's handler through ShowingFailuresOf().
    TBackEndSource Source;
    // Makes the back end with the owner's handler and makes it fail.
    std::function<void(TScene&, const TBackEndFailureEvent&)> Fail;
    // Exact in number and order: a failure too many, too few or out of turn fails the case.
    std::vector<TExpected> Failures;
};

const std::vector<TFailureCase>& FailureCases()
{
    using K = TFailureKind;
    // Built once and run by both tests, each time with a new scene. The lambdas capture nothing,
    // so a case must put all it needs into the scene or into locals. An ASSERT inside one leaves
    // only that lambda; the test goes on to wait and then reports the missing failures.
    static const std::vector<TFailureCase> cases = {
        {"own CAT engine without a model", TBackEndSource::CatEngine,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // The 2 shows up as "Radio № 2" in the text. The false is the switch that hides port
             // errors, and a missing model is told in spite of it.
             s.Hold(std::make_shared<TRig>(TRigSettings(), 2, &s.Window, false, QString(), TRigEvents{f, {}, {}}));
         },
         {{K::NotSetUp, {"Error start Radio № 2:\n\rTranceiver not selected!", "Error", MB_OK}}}},
        {"own CAT engine on a port that does not open", TBackEndSource::CatEngine,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TRigSettings settings;
             settings.Radio = "KenwoodTest";
             settings.COMPort = "/nonexistent/ttyKavroFail";
             // With port errors switched on, two failures come: first the port's own with its
             // text, then the start that failed because of it.
             s.Hold(std::make_shared<TRig>(settings, 1, &s.Window, true, KAVRO_TEST_DATA, TRigEvents{f, {}, {}}));
         },
         {{K::CannotOpen, {"CAT: Error open com port: /nonexistent/ttyKavroFail\r\n…", "Error!"}},
          {K::CannotStart, {"Error start Radio № 1:\n\rError open COM-port!", "Error", MB_OK}}}},
        {"own CAT engine with a rig file cut short", TBackEndSource::CatEngine,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // A pseudo-terminal pair gives a port that does open, so the rig file is the only
             // thing left to fail.
             TPtyPair& pair = s.Hold(std::make_shared<TPtyPair>());
             ASSERT_TRUE(pair.Ok());
             QFile fixture(KAVRO_TEST_DATA "/KenwoodTest.ini");
             ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
             const QByteArray rig = fixture.readAll();
             // "Value2=" has 7 characters, so adding 9 keeps the key and two characters of its
             // value, and the file ends in the middle of a command. Should the fixture lose that
             // key, indexOf gives -1 and only the first 8 bytes remain.
             ASSERT_TRUE(WriteTestFile(s.Path("Cut.ini"), rig.left(rig.indexOf("Value2=") + 9)));
             s.Names["RIGS"] = s.Env.Dir.path();
             TRigSettings settings;
             settings.Radio = "Cut";
             settings.COMPort = pair.PathA;
             s.Hold(std::make_shared<TRig>(settings, 1, &s.Window, true, s.Env.Dir.path(), TRigEvents{f, {}, {}}));
         },
         {{K::BadSetup, {"Can not open {RIGS}/Cut.ini…", "Error"}},
          {K::CannotStart, {"Error start Radio № 1:\n\rError initial rig data file!", "Error", MB_OK}}}},
        {"own CAT engine given hex that is not hex", TBackEndSource::CatEngine,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TRigSettings settings;
             settings.Radio = "KenwoodTest";
             settings.COMPort = "/nonexistent/ttyKavroFail";  // errors hidden: nothing said
             TRig& rig =
                 s.Hold(std::make_shared<TRig>(settings, 1, &s.Window, false, KAVRO_TEST_DATA, TRigEvents{f, {}, {}}));
             // "5G" is not a hex byte. The complaint is about the command although the port is not
             // open either.
             rig.SendCustomCommand("$46 5G 3B");
         },
         {{K::Refused, {"Error Send Command: $46 5G 3B to COM port!", "Error!", MB_OK}}}},
        {"OmniRig not installed", TBackEndSource::OmniRig,
         [](TScene&, const TBackEndFailureEvent& f) { EXPECT_FALSE(OmniRigConnect(1, false, f)); },
         {{K::NotInstalled, {"OmniRig version 1.X is not installed!", "Error!"}}}},
        {"OmniRig that does not connect", TBackEndSource::OmniRig,
         [](TScene&, const TBackEndFailureEvent& f) {
             TRegisteredButDeadOmniRig dead;
             // The factory is a global pointer to a local object, so it has to be reset before the
             // lambda ends. The check in between is an EXPECT, which does not return early and so
             // cannot skip the reset.
             SetOmniRigServerFactory(&dead);
             EXPECT_FALSE(OmniRigConnect(2, true, f));
             SetOmniRigServerFactory(nullptr);
         },
         {{K::CannotOpen, {"Error connect to OmniRig version 2.X!", "Error!"}}}},
        {"TCI spot with command characters", TBackEndSource::TCI,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TZrIniFile& ini = Ini(s, "[]\r\nAddress=127.0.0.1\r\nPort=" + QByteArray::number(FreeLocalPort()) + "\r\n");
             TTCI& tci = s.Hold(std::make_shared<TTCI>(ini, 1, &s.Window, nullptr));
             // TTCI takes no handler in its constructor, so it must be set before the spot is
             // sent.
             tci.OnFailure = f;
             // In TCI a semicolon ends a command. Sent as it stands, this call sign would close
             // the spot command and start a second one, "TRX:0,true", which switches the
             // transmitter on.
             EXPECT_FALSE(tci.SendSpot("DL1ABC;TRX:0,true"));
             // The expected text is built with the same function that cleans the field for
             // display. The owner's case further down gives a literal result: "DL1ABC;" is shown
             // as "DL1ABC".
             s.Names["FIELD"] = TciSpotField("DL1ABC;TRX:0,true");
         },
         {{K::Refused, {"TCI spot refused (command characters): {FIELD}", "Error!"}}}},
        {"rigctld without a rig model", TBackEndSource::Hamlib,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<THamlib>(Ini(s, "[RIGSetup]\r\nRadio=None\r\n"), 1, &s.Window, FreeLocalPort(), f));
         },
         {{K::NotSetUp, {"Radio1: no Hamlib rig model is chosen!\r\nChoose the radio's model in the radio setup.",
           "Error!"}}}},
        {"rigctld that ends at once", TBackEndSource::Hamlib,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // No rig has this model number. The reason after the colon is left open in the
             // expected text.
             s.Hold(std::make_shared<THamlib>(Ini(s, "[RIGSetup]\r\nRadio=999999\r\n"), 1, &s.Window, FreeLocalPort(), f));
         },
         {{K::CannotStart, {"Unable to run rigctld: …", "Error!"}}}},
        {"rigctld that drops the connection", TBackEndSource::Hamlib,
         [](TScene& s, const TBackEndFailureEvent& f) { NetworkHamlib(s, TRigctldStandIn::Close, f); },
         {{K::Lost, {"Radio1: connection to rigctld 127.0.0.1:{PORT} lost, reconnecting", ""}}}},
        {"rigctld that stops answering", TBackEndSource::Hamlib,
         [](TScene& s, const TBackEndFailureEvent& f) { NetworkHamlib(s, TRigctldStandIn::Silent, f); },
         {{K::TimeOut, {"Radio1: rigctld 127.0.0.1:{PORT} did not answer \"m\" within 300 ms, reconnecting", ""}}}},
        {"rigctld that answers out of step", TBackEndSource::Hamlib,
         [](TScene& s, const TBackEndFailureEvent& f) { NetworkHamlib(s, TRigctldStandIn::Junk, f); },
         {{K::BadReply, {"Radio1: rigctld 127.0.0.1:{PORT} answered \"f\" out of step (\"USB\"), reconnecting", ""}}}},
        {"flrig that is not there", TBackEndSource::Flrig,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<TFlrig>(Ini(s, "[]\r\nRunFlrig=1\r\nPath=/nonexistent/flrig\r\nPort=1\r\n"), 1,
                                             &s.Window, f));
         },
         {{K::NotInstalled, {"Can not find file: /nonexistent/flrig", "Flrig Error!"}}}},
        {"flrig that does not start", TBackEndSource::Flrig,
         [](TScene& s, const TBackEndFailureEvent& f) {
             const QString program = s.Path("flrig");
             // The file exists and may be executed, but its interpreter does not exist, so the
             // start itself fails. That sets it apart from the case above, where the file is
             // missing.
             ASSERT_TRUE(WriteTestFile(program, "#!/nonexistent/interpreter\n"));
             // Without the execute right the start would fail for another reason than the missing
             // interpreter.
             QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             s.Names["PROGRAM"] = program;
             s.Hold(std::make_shared<TFlrig>(Ini(s, "[]\r\nRunFlrig=1\r\nPath=" + program.toUtf8() + "\r\nPort=" +
                                                       QByteArray::number(FreeLocalPort()) + "\r\n"),
                                             1, &s.Window, f));
         },
         {{K::CannotStart, {"Unable to run {PROGRAM}", "Flrig Error!"}}}},
        {"flrig that does not keep up", TBackEndSource::Flrig,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TFlrig& flrig = s.Hold(std::make_shared<TFlrig>(
                 Ini(s, "[]\r\nRunFlrig=0\r\nPort=" + QByteArray::number(FreeLocalPort()) + "\r\n"), 1, &s.Window, f));
             // Twice the limit overflows the queue even if a few calls are taken out meanwhile.
             // Many calls are dropped but one failure is expected, and the gap in its text leaves
             // open which call was the first to go.
             for (int i = 1; i <= 2 * TFlrigCalls::MaxCalls; ++i)
                 flrig.AddCommandToFlrig("test.m" + QByteArray::number(i), QByteArray());
         },
         {{K::Overrun, {"Radio1: flrig does not keep up, call test.m…dropped", ""}}}},
        {"CAT emulation port that does not open", TBackEndSource::CatEmulation,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<TLogCatThread>(TLogCatRadio{}, "/nonexistent/ttyKavroFailCat", 6, f));
         },
         {{K::CannotOpen, {"LogCAT Error: Can not open COM port: /nonexistent/ttyKavroFailCat", "Error!"}}}},
        {"PTT watch port that does not open", TBackEndSource::PttWatch,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<TLogPttThread>(TLogCatRadio{}, "/nonexistent/ttyKavroFailPtt", 0, f));
         },
         {{K::CannotOpen, {"LogPTT Error: Can not open COM port: /nonexistent/ttyKavroFailPtt", "Error!"}}}},
        {"keying port that does not open", TBackEndSource::KeyingPorts,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TCWPTTData& d = s.Hold(std::make_shared<TCWPTTData>());
             d.OnFailure = f;
             d.PortType = cwpttCOMPort;
             d.PortName = "/nonexistent/ttyKavroKey";
             d.Ident = "PTT";
             // The failure comes both ways, as the return value and through OnFailure. Ident gives
             // the "PTT" of the text, and the radio number is the default, 1.
             EXPECT_FALSE(OpenCWPTTPort(d));
         },
         {{K::CannotOpen, {"Error open port for PTT: /nonexistent/ttyKavroKey (…)\r\nRadio №1", "Error!"}}}},
        {"keying port of OmniRig", TBackEndSource::KeyingPorts,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TCWPTTData& d = s.Hold(std::make_shared<TCWPTTData>());
             d.OnFailure = f;
             d.PortType = cwpttOmniRig_v2;
             EXPECT_FALSE(OpenCWPTTPort(d));
         },
         {{K::NotInstalled, {"OmniRig2 not installed!", "Error!"}}}},
        {"keying line that cannot be set", TBackEndSource::KeyingPorts,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TCWPTTData& d = s.Hold(std::make_shared<TCWPTTData>());
             d.OnFailure = f;
             d.PortType = cwpttCOMPort;
             d.PortName = "ttyUSB3";
             d.Ident = "CW";
             d.NumberRadio = 2;
             d.ControlPin = 1;
             // The lines are put in ready-made and OpenCWPTTPort() is not called, so only the
             // setting of a line can fail. ControlPin 1 is what the text calls DTR.
             d.Lines = std::make_unique<TStuckLines>();
             SetCWPTTKeyState(d, true);
             SetCWPTTKeyState(d, false);  // told once per opening
         },
         {{K::LineFault, {"Radio 2: the CW line (DTR of ttyUSB3) cannot be set", ""}}}},
        {"parallel keying pin that cannot be set", TBackEndSource::KeyingPorts,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TCWPTTData& d = s.Hold(std::make_shared<TCWPTTData>());
             d.OnFailure = f;
             d.PortType = cwpttLPTPort;
             d.LPTBase = 0x378;
             d.ControlPin = 2;
             d.Lpt = std::make_unique<TStuckParallelPort>();
             // Pressing and releasing both fail on the stuck port, yet one box is expected for the
             // two.
             SetCWPTTKeyState(d, true);
             SetCWPTTKeyState(d, false);
         },
         {{K::Internal, {"Internal error ppdev: Input/output error", "Error!"}}}},
        {"WinKeyer on a port that does not open", TBackEndSource::WinKeyer,
         [](TScene& s, const TBackEndFailureEvent& f) {
             WinKeyerOn(s, "/nonexistent/ttyKavroWk");
             s.Hold(std::make_shared<TWinKey2>(1, f));
         },
         {{K::CannotOpen, {"WinKey: Error open COM port!\r\n/nonexistent/ttyKavroWk", "Error"}}}},
        {"WinKeyer that does not answer", TBackEndSource::WinKeyer,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // The port opens, but nobody writes at the far end, so the keyer's answer never
             // comes. The pair is held before the keyer and thus goes after it.
             TPtyPair& pair = s.Hold(std::make_shared<TPtyPair>());
             ASSERT_TRUE(pair.Ok());
             WinKeyerOn(s, pair.PathA);
             s.Hold(std::make_shared<TWinKey2>(1, f));
         },
         {{K::TimeOut, {"WinKey not found!", "Error!"}}}},
        {"CW server that reports a failure", TBackEndSource::CWServer,
         [](TScene& s, const TBackEndFailureEvent& f) {
             LoadCWServer(s.Env.Dir.path(), f);  // no Brantor here: the channel is made anyway
             // The prefix up to the colon decides: the rest of a MESSAGE is reported behind "CW
             // server: ", while the WWW line below must add nothing.
             CWServerReadEvent(nullptr, "MESSAGE:cannot open /dev/parport1");
             CWServerReadEvent(nullptr, "WWW:not a failure");
             // The channel is not an object of the scene, so Release() would not end it; the case
             // does so itself.
             DeinitCwServer();
         },
         {{K::PeerReport, {"CW server: cannot open /dev/parport1", ""}}}},
        {"rotor over DDE", TBackEndSource::Rotor,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<TRotor>("Rotor1", Ini(s, "[Rotor1]\r\nRotorType=8\r\n"), f));
         },
         {{K::CannotOpen, {"Can not set link to ARSWIN !", "Error"}}}},
        {"rotor on a port that does not open", TBackEndSource::Rotor,
         [](TScene& s, const TBackEndFailureEvent& f) {
             s.Hold(std::make_shared<TRotor>("Rotor1", Ini(s, "[Rotor1]\r\nRotorType=1\r\nCOMPort=/nonexistent/ttyKavroRot\r\n"),
                                             f));
         },
         {{K::CannotOpen, {"Rotor: error connect to /nonexistent/ttyKavroRot", "Error"}}}},
        {"rotor whose controller goes away", TBackEndSource::Rotor,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // Kept out of the scene on purpose: this pointer must be the only owner, or the
             // reset() below would leave the pty open and nothing would fail.
             auto pair = std::make_shared<TPtyPair>();
             ASSERT_TRUE(pair->Ok());
             // Copied now, because the pair is gone by the time the text is compared.
             s.Names["PORT"] = pair->PathA;
             TRotor& rotor = s.Hold(std::make_shared<TRotor>(
                 "Rotor1", Ini(s, "[Rotor1]\r\nRotorType=1\r\nAutoRotationCallAfter=1\r\nCOMPort=" + pair->PathA.toUtf8() + "\r\n"),
                 f));
             // The text is the same as for a port that never opened; only the kind, Lost, tells
             // them apart. So the rotor must be connected before the pair goes.
             ASSERT_TRUE(rotor.Connected());
             pair.reset();  // the far end and its pty go
             rotor.Rotate("DL1X", 90);
             rotor.Rotate("DL1X", 180);  // told once until a write succeeds
         },
         {{K::Lost, {"Rotor: error connect to {PORT}", "Error"}}}},
        {"rotor with a template that is no template", TBackEndSource::Rotor,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // The placeholder carries letters where the next case has a digit, <Degree3>.
             TRotor& rotor = s.Hold(std::make_shared<TRotor>(
                 "Rotor1", Ini(s, "[Rotor1]\r\nRotorType=12\r\nAutoRotationCallAfter=1\r\nUDP_Degree=AZ<Degreeab>\r\n"), f));
             rotor.Rotate("DL1X", 90);
         },
         {{K::BadSetup, {"Wrong rotor commands:\r\nAZ<Degreeab>", "Error send command to Rotor!"}}}},
        {"rotor on UDP to a host that is no host", TBackEndSource::Rotor,
         [](TScene& s, const TBackEndFailureEvent& f) {
             // The template is good here, so the only fault is the address with a blank in it. The
             // expected text starts with the gap and therefore fixes only the ending.
             TRotor& rotor = s.Hold(std::make_shared<TRotor>(
                 "Rotor1",
                 Ini(s, "[Rotor1]\r\nRotorType=12\r\nAutoRotationCallAfter=1\r\nUDP_Degree=AZ<Degree3>\r\nUDP_Addr=no host\r\n"
                        "UDP_Port=12040\r\n"),
                 f));
             rotor.Rotate("DL1X", 90);
         },
         {{K::Internal, {"…no host", "Error"}}}},
        {"GPS receiver at a rate the port has not", TBackEndSource::GPS,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TGPS& gps = s.Hold(std::make_shared<TGPS>());
             gps.OnFailure = f;
             // This port does not exist either, yet the kind is BadSetup: the rate is judged
             // before the port is tried. The next case, with 4800, gets as far as the port and
             // gives CannotOpen with the same text.
             EXPECT_FALSE(gps.ConnectComPort("/nonexistent/ttyKavroGps", 128000, 8, 0, 0, 0, 0));
         },
         {{K::BadSetup, {"GPS: Error open COM port!", "Error"}}}},
        {"GPS receiver on a port that does not open", TBackEndSource::GPS,
         [](TScene& s, const TBackEndFailureEvent& f) {
             TGPS& gps = s.Hold(std::make_shared<TGPS>());
             gps.OnFailure = f;
             EXPECT_FALSE(gps.ConnectComPort("/nonexistent/ttyKavroGps", 4800, 8, 0, 0, 0, 0));
         },
         {{K::CannotOpen, {"GPS: Error open COM port!", "Error"}}}},
    };
    return cases;
}

// Waits (the events running) until `count` says all came, then a little
// more, so that a failure told twice shows.
void WaitFor(const std::function<size_t()>& count, size_t wanted)
{
    // Returns as soon as enough have come, after 15 seconds at the latest. Running out of time is
    // no failure here; the caller's check of the count reports it.
    ProcessEventsUntil([&] { return count() >= wanted; }, 15000);
    // The condition never holds, so the events run for the full 150 ms.
    ProcessEventsUntil([] { return false; }, 150);
}

QString Shown(const TRecordedMsg& box)
{
    // Composing an empty text gives just what is put in front of every box text. Its length is cut
    // off: with 10 characters in front, the result starts at the eleventh.
    return box.Text.mid(ComposeMsgText(QString()).size());
}

// The boxes and messages-window lines of what runs, in order.
struct TShownLog {
    // Make it before the scene, so that it is destroyed after the back ends that may still show
    // something. The hook keeps a pointer to this object, which therefore must not be copied or
    // moved.
    TShownLog()
    {
        ClearRecordedMessages();
        RadioHooks().ShowInMessagesWindow = [this](const QString& line) { Lines << line; };
    }
    // The hook is global and would otherwise point to a log that no longer exists.
    ~TShownLog() { RadioHooks().ShowInMessagesWindow = nullptr; }
    // A failure ends up as a box or as a line, so the sum is the number shown so far.
    size_t Count() const { return RecordedMessages().size() + size_t(Lines.size()); }
    // Checks each expectation against the next box or line.
    void Check(const TScene& scene, const std::vector<TShownAs>& expected) const
    {
        // Boxes and lines have a position each. The order is thus checked among the boxes and
        // among the lines, but not between the two.
        const std::vector<TRecordedMsg> boxes = RecordedMessages();
        size_t box = 0;
        qsizetype line = 0;
        for (const TShownAs& e : expected) {
            const QString text = Named(scene, e.Text);
            if (e.Caption.isEmpty()) {
                // ASSERT leaves Check() here, before the index would run past the end. The same
                // holds for the boxes below.
                ASSERT_LT(line, Lines.size()) << "no line " << text.toStdString();
                EXPECT_TRUE(TextMatches(Lines[line], text)) << Lines[line].toStdString();
                ++line;
                continue;
            }
            ASSERT_LT(box, boxes.size()) << "no box " << text.toStdString();
            const TRecordedMsg& b = boxes[box++];
            EXPECT_TRUE(TextMatches(Shown(b), text)) << Shown(b).toStdString();
            EXPECT_EQ(b.Caption, e.Caption) << text.toStdString();
            // Every box stands above everything else.
            EXPECT_EQ(b.Flags, e.Flags | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST) << text.toStdString();
            // Required also of failures that a back end finds on a thread of its own.
            EXPECT_TRUE(b.OnMainThread) << text.toStdString();
        }
        // What is left over was shown without being expected; the first such box or line is
        // printed.
        EXPECT_EQ(box, boxes.size()) << (box < boxes.size() ? Shown(boxes[box]).toStdString() : std::string());
        EXPECT_EQ(line, Lines.size()) << (line < Lines.size() ? Lines[line].toStdString() : std::string());
    }
    QStringList Lines;
};

}  // namespace

TEST(BackEndFailure, EachFailureReachesTheOwnersHandlerWithItsKindAndText)
{
    for (const TFailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.Name);
        // The handler may be called from a back end's own thread while this one counts. Like the
        // list, the lock stands before the scene and so outlives every back end that could still
        // call.
        std::mutex lock;
        std::vector<TBackEndFailure> got;
        ClearRecordedMessages();
        TScene scene;
        c.Fail(scene, [&](const TBackEndFailure& f) {
            std::lock_guard<std::mutex> hold(lock);
            got.push_back(f);
        });
        WaitFor([&] {
            std::lock_guard<std::mutex> hold(lock);
            return got.size();
        }, c.Failures.size());
        // Done without holding the lock: a back end that waits for its thread to end would wait
        // forever if that thread were stuck in the handler.
        scene.Release();
        std::lock_guard<std::mutex> hold(lock);
        // Ends the whole test, later cases included, since the loop indexes both lists in step.
        ASSERT_EQ(got.size(), c.Failures.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The names are compared and not the enum values, so a mismatch prints as words.
            EXPECT_EQ(FailureKindName(got[i].Kind), FailureKindName(c.Failures[i].Kind)) << i;
            EXPECT_TRUE(TextMatches(got[i].Text, Named(scene, c.Failures[i].As.Text))) << got[i].Text.toStdString();
        }
        // A back end may only tell its handler; showing is the owner's part.
        EXPECT_TRUE(RecordedMessages().empty()) << "the back end showed a box itself";
    }
}

TEST(BackEndFailure, EachFailureIsShownAsItsOwnerShowsIt)
{
    for (const TFailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.Name);
        TShownLog shown;
        TScene scene;
        // Here the real handler for the source takes the place of the recording one above, so the
        // choice between box and line, the caption and the style are tested.
        c.Fail(scene, ShowingFailuresOf(c.Source));
        WaitFor([&] { return shown.Count(); }, c.Failures.size());
        scene.Release();
        // The kinds are dropped, because nothing shown carries them.
        std::vector<TShownAs> as;
        for (const TExpected& e : c.Failures)
            as.push_back(e.As);
        shown.Check(scene, as);
    }
}

namespace {

// An owner's own path to its back end's failures, and all it shows.
struct TOwnerCase {
    const char* Name;
    std::function<void(TScene&)> Run;
    // Holds the back end's own message and, where the opening fails, the owner's "Can not open"
    // box after it.
    std::vector<TShownAs> Shown;
};

const std::vector<TOwnerCase>& OwnerCases()
{
    // These cases go through the owner's settings files, so each file must be written before the
    // radio is opened.
    static const std::vector<TOwnerCase> cases = {
        {"radio with its own CAT engine without a model",
         [](TScene& s) {
             s.Env.WriteCATFile("Rig", "[RIGSetup]\r\nRadio=None\r\n");
             s.Hold(std::make_shared<TTrxData>(1)).OpenRadio(catCatZr);
         },
         {{"Error start Radio № 1:\n\rTranceiver not selected!", "Error", MB_OK},
          {"Radio1: Can not open CatZr!", "Error"}}},
        {"radio on OmniRig, not installed",
         [](TScene& s) { s.Hold(std::make_shared<TTrxData>(1)).OpenRadio(catOmniRig); },
         {{"OmniRig version 1.X is not installed!", "Error!"},
          {"Radio1: Can not open OmniRig!", "Error"}}},
        {"radio on TCI refusing a spot",
         [](TScene& s) {
             s.Env.WriteCATFile("TCI", "[]\r\nAddress=127.0.0.1\r\nPort=" + QByteArray::number(FreeLocalPort()) + "\r\n");
             TTrxData& trx = s.Hold(std::make_shared<TTrxData>(1));
             trx.OpenRadio(catTCI);
             // A refused spot does not cost the radio its driver, and no "Can not open" box is
             // expected in this case.
             ASSERT_NE(dynamic_cast<TTCI*>(trx.Driver()), nullptr);
             dynamic_cast<TTCI*>(trx.Driver())->SendSpot("DL1ABC;");
         },
         {{"TCI spot refused (command characters): DL1ABC", "Error!"}}},
        {"radio on rigctld without a rig model",
         [](TScene& s) {
             s.Env.WriteCATFile("Hamlib", "[RIGSetup]\r\nRadio=None\r\n", 2);
             // Shared with the hook, so that the hook can still be called if the case is left
             // before it is taken off.
             auto setups = std::make_shared<QList<int>>();
             RadioHooks().OpenRadioSetup = [setups](int radio) { *setups << radio; };
             TTrxData& trx = s.Hold(std::make_shared<TTrxData>(2));
             trx.HamlibLocalPort = FreeLocalPort();
             trx.OpenRadio(catHamlib);
             // The setup window must not open from inside OpenRadio(). The request comes later
             // through the event loop, which the next line runs for up to two seconds.
             EXPECT_TRUE(setups->isEmpty());  // once the opening has ended
             ProcessEventsUntil([setups] { return !setups->isEmpty(); }, 2000);
             // Asked for once, and for radio 2.
             EXPECT_EQ(*setups, QList<int>{2});
             RadioHooks().OpenRadioSetup = nullptr;
         },
         {{"Radio2: no Hamlib rig model is chosen!\r\nChoose the radio's model in the radio setup.", "Error!"},
          {"Radio2: Can not open Hamlib!", "Error"}}},
        {"radio on a rigctld that goes away while it runs",
         [](TScene& s) {
             TRigctldStandIn& peer = s.Hold(std::make_shared<TRigctldStandIn>(TRigctldStandIn::Close));
             s.Names["PORT"] = peer.Port();
             s.Env.WriteCATFile("Hamlib", "[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" +
                                              peer.Port().toUtf8() +
                                              "\r\nStatusCommandPollInterval=100\r\nSetCommandPollInterval=0\r\n");
             TTrxData& trx = s.Hold(std::make_shared<TTrxData>(1));
             trx.OpenRadio(catHamlib);
             // The opening has succeeded, so the later loss is just a messages-window line and no
             // "Can not open Hamlib!" box follows.
             ASSERT_NE(dynamic_cast<THamlib*>(trx.Driver()), nullptr);
         },
         {{"Radio1: connection to rigctld 127.0.0.1:{PORT} lost, reconnecting", ""}}},
        {"radio on a flrig that does not keep up",
         [](TScene& s) {
             s.Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=0\r\nPort=" + QByteArray::number(FreeLocalPort()) + "\r\n");
             TTrxData& trx = s.Hold(std::make_shared<TTrxData>(1));
             trx.OpenRadio(catFlrig);
             auto* flrig = dynamic_cast<TFlrig*>(trx.Driver());
             ASSERT_NE(flrig, nullptr);
             for (int i = 1; i <= 2 * TFlrigCalls::MaxCalls; ++i)
                 flrig->AddCommandToFlrig("test.m" + QByteArray::number(i), QByteArray());
         },
         {{"Radio1: flrig does not keep up, call test.m…dropped", ""}}},
        {"radio on a flrig that is not there",
         [](TScene& s) {
             s.Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=1\r\nPath=/nonexistent/flrig\r\n");
             s.Hold(std::make_shared<TTrxData>(1)).OpenRadio(catFlrig);
         },
         {{"Can not find file: /nonexistent/flrig", "Flrig Error!"},
          {"Radio1: Can not open Flrig!", "Error"}}},
        {"the view's CAT emulation and PTT watch on ports that do not open",
         [](TScene& s) {
             TTrx& pair = s.Hold(std::make_shared<TTrx>());
             s.Env.ViewIni->WriteBool("LogCATSetup", "UseLogCAT", true);
             s.Env.ViewIni->WriteString("LogCATSetup", "COMPort", "/nonexistent/ttyKavroCat");
             s.Env.ViewIni->WriteBool("LogPTTSetup", "UseLogPTT", true);
             s.Env.ViewIni->WriteString("LogPTTSetup", "COMPort", "/nonexistent/ttyKavroPtt");
             // Both ports are named in the view's ini before the start. Stopping at once
             // afterwards must not swallow either failure.
             StartLogCatAndPtt(*s.Env.ViewIni, pair);
             StopLogCatAndPtt();
         },
         {{"LogCAT Error: Can not open COM port: /nonexistent/ttyKavroCat", "Error!"},
          {"LogPTT Error: Can not open COM port: /nonexistent/ttyKavroPtt", "Error!"}}},
        {"the radio's PTT port without a name, its CW port a WinKeyer that does not open",
         [](TScene& s) {
             WinKeyerOn(s, "/nonexistent/ttyKavroWk");
             InstallKeyingPorts();
             TTrxData& trx = s.Hold(std::make_shared<TTrxData>(1));
             trx.OpenRadio(catNoRadio);
             // Hiding port errors does not silence these failures: all three boxes are still
             // expected.
             trx.TrxViewSetupFile()->WriteBool(trx.CATSection(), "HideCOMPortErrors", true);
             // With separate ports, PTT and CW each go through their own opening and each fails in
             // its own way.
             trx.TrxViewSetupFile()->WriteBool(trx.CATSection(), "OnePortCWPTT", false);
             trx.CATSetupFile()->WriteString("PTTSetup", "PortType", "COM");
             trx.CATSetupFile()->WriteString("CWSetup", "PortType", "WinKey2");
             trx.OpenCwPtt();
             // A port that could not be opened counts as none afterwards, whatever its setup says.
             EXPECT_EQ(trx.PTTPortType(), cwpttNone);
             EXPECT_EQ(trx.CWPortType(), cwpttNone);
             trx.CloseCwPtt();
             // The hooks are global and outlast the scene, so they are emptied for the tests that
             // follow.
             TRadioHooks& h = RadioHooks();
             h.OpenPort = nullptr;
             h.KeyPortLine = nullptr;
             h.ClosePorts = nullptr;
             h.TuneKeying = nullptr;
             h.StartTXThread = h.StopTXThread = h.PauseTXThread = nullptr;
         },
         {{"COM port name for PTT not selected!", "Error"},
          {"WinKey: Error open COM port!\r\n/nonexistent/ttyKavroWk", "Error"},
          {"WinKey2 error: can not connect to WinKey2!", "Error"}}},
    };
    return cases;
}

}  // namespace

TEST(BackEndFailure, TheRadioLayersOwnersShowTheirBackEndsFailures)
{
    for (const TOwnerCase& c : OwnerCases()) {
        SCOPED_TRACE(c.Name);
        // The log comes before the scene here too, so its hook is in place until the last owner
        // has gone.
        TShownLog shown;
        TScene scene;
        c.Run(scene);
        WaitFor([&] { return shown.Count(); }, c.Shown.size());
        scene.Release();
        shown.Check(scene, c.Shown);
    }
}
