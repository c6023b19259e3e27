/*
 * Drives TContestPluginHost against a real shared module from the test folder and checks what
 * crosses the boundary in both directions. Calls into the plug-in go through the Host wrappers;
 * calls back go through the table from KavroFunctions(), which the tests also call directly.
 * Failures are judged by the text and caption found in RecordedMessages(). The messages, the host
 * hooks, the contest record and the notification list outlive a single test, so the fixture and
 * the tests clear, restore or unload what they touched.
 */
#include "contest/ContestPluginHost.h"
#include "contest/MultsData.h"
#include "contest_plugins/ContestPluginLibrary.h"
#include "log/LogFields.h"
#include "log/LogListener.h"
#include "qso/call/ActiveCall.h"
#include "Utils/tests/SystemCountryFiles.h"
#include "Utils/tests/support/TestSupport.h"
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <dlfcn.h>

namespace {

const QString kHostFolder = QStringLiteral(KAVRO_HOST_TEST_FOLDER);
const QString kModule = QStringLiteral("HostTestModule");

// The text may stand anywhere in a message but the caption must match exactly, so the same report
// under another caption is not counted.
int hostMessagesWith(const QString& text, const QString& caption)
{
    int n = 0;
    for (const TRecordedMsg& m : RecordedMessages())
        if (m.Text.contains(text) && m.Caption == caption)
            ++n;
    return n;
}

// The test module's own counters, read through a second handle.
struct THostModuleProbe {
    // Opening a library that is already loaded gives a handle to the same instance, so these are
    // the counters that the host's calls change. The handle also keeps the module loaded, which
    // lets a test read the count after Host.Unload().
    THostModuleProbe()
        : Handle(dlopen((kHostFolder + QStringLiteral("/Contests/HostTestModule.so")).toLocal8Bit().constData(),
                        RTLD_NOW))
    {
        EXPECT_NE(Handle, nullptr);
    }
    ~THostModuleProbe()
    {
        if (Handle)
            dlclose(Handle);
    }
    int Call(const char* name)
    {
        // A null handle or a missing symbol fails the test and gives -1 instead of a call through
        // a null pointer.
        auto fn = Handle ? reinterpret_cast<int32_t (*)()>(dlsym(Handle, name)) : nullptr;
        EXPECT_NE(fn, nullptr) << name;
        return fn ? fn() : -1;
    }
    int Count() { return Call("HostTestNotifyCount"); }
    int LastCode() { return Call("HostTestLastCode"); }
    void* Handle;
};

// A boundary text for one call.
struct THostText {
    // As a temporary argument the text lives until the full expression ends, so it is freed only
    // after the table call has returned.
    explicit THostText(const char16_t* text) : S(NewKavroStr(QString::fromUtf16(text))) {}
    ~THostText() { KavroFreeString(S); }
    operator const char16_t*() const { return S; }
    KavroBStr S;
};

class ContestPluginHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadSystemCountryFilesOnce(); }
    void SetUp() override
    {
        InstallContestPluginHost();
        ClearRecordedMessages();
    }
    // Runs also after a failed ASSERT, after a load that failed and after a test that unloaded the
    // host itself, so Unload has to accept a host with nothing loaded.
    void TearDown() override { Host.Unload(); }
    TContestPluginHost Host;
};

TEST_F(ContestPluginHostTest, MissingFileGivesItsMessageAndCaption)
{
    EXPECT_FALSE(Host.Load(kHostFolder, QStringLiteral("NoSuchContest")));
    EXPECT_FALSE(Host.IsLoaded());
    // The size is asserted because element 0 is read next.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Contest DLL ") + kHostFolder +
                                                    QStringLiteral("/Contests/NoSuchContest.so not found!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error"));
    // Not loaded: every wrapper reports its missing export and gives nothing.
    ClearRecordedMessages();
    QString nr, mults;
    EXPECT_EQ(Host.GetFrom_Call(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"), nr, mults, true), 0);
    EXPECT_EQ(hostMessagesWith(QStringLiteral("PGetFrom_Call = nil"), QStringLiteral("Error ContestMainWindow")), 1);
}

TEST_F(ContestPluginHostTest, MissingExportIsReportedOncePerLoadedPlugin)
{
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    // The texts start as "x" so that a call which empties them can be told from one that leaves
    // them alone.
    QString sent = QStringLiteral("x"), rcv1 = QStringLiteral("x"), rcv2 = QStringLiteral("x");
    for (int i = 0; i < 3; ++i)
        Host.GetLabelsCaption(sent, rcv1, rcv2, true);
    EXPECT_TRUE(sent.isEmpty() && rcv1.isEmpty() && rcv2.isEmpty());  // edits hidden
    EXPECT_EQ(hostMessagesWith(QStringLiteral("PGetLabelsCaption = nil"), QStringLiteral("Error ContestMainWindow")), 1);
    // GetSendNr is never reported.
    EXPECT_TRUE(Host.GetSendNr(QString(), QStringLiteral("20M"), QStringLiteral("CW"), true).isEmpty());
    // The total is still the one message about PGetLabelsCaption, so the GetSendNr call added
    // none.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    // A new load reports again.
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    Host.GetLabelsCaption(sent, rcv1, rcv2, true);
    // The messages were not cleared in between: one from the first load plus one from the second
    // makes 2.
    EXPECT_EQ(hostMessagesWith(QStringLiteral("PGetLabelsCaption = nil"), QStringLiteral("Error ContestMainWindow")), 2);
}

TEST_F(ContestPluginHostTest, WorkerThreadNeverWaitsForTheBox)
{
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    // The main thread does not run its events while the worker calls: a
    // waiting box would block the worker until the time-out.
    auto call = std::async(std::launch::async, [this] {
        return Host.CheckNr(QStringLiteral("DL1ABC"), QStringLiteral("14"), QString(), true);
    });
    ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(call.get(), 0);
    // The report reaches the main thread only when its events run, so it is waited for here
    // instead of being expected at once.
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("PCheckNr = nil")));
    EXPECT_TRUE(RecordedMessages()[0].OnMainThread);
}

TEST_F(ContestPluginHostTest, ThrownExceptionFailsTheCallAndIsReported)
{
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    // Both texts start non-empty, so the checks below show that the failed call cleared them.
    QString nr = QStringLiteral("old"), mults = QStringLiteral("old");
    EXPECT_EQ(Host.GetFrom_Call(QStringLiteral("THROW"), QStringLiteral("20M"), QStringLiteral("CW"), nr, mults, true), 0);
    EXPECT_TRUE(nr.isEmpty());
    EXPECT_TRUE(mults.isEmpty());
    EXPECT_EQ(hostMessagesWith(QStringLiteral("GetFrom_Call: bad call"), QStringLiteral("Error ContestMainWindow")), 1);
    // The plug-in keeps working, and its entry-3 look-up reaches the country tables.
    EXPECT_EQ(Host.GetFrom_Call(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"), nr, mults, true), 3);
    EXPECT_EQ(nr, QStringLiteral("599"));
    EXPECT_EQ(mults, QStringLiteral("DL"));
}

TEST_F(ContestPluginHostTest, DeclarationsBuildTheContestRecord)
{
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    QStringList declaredModes;
    QString error;
    ASSERT_TRUE(BuildContestCfgFromPlugin(Host, QStringLiteral("001"),
                                          [&](const QStringList& modes) { declaredModes = modes; }, error));
    const TContestCfg& cfg = ContestCfg();
    EXPECT_EQ(cfg.ContestName, QStringLiteral("Host Test"));
    EXPECT_EQ(cfg.UserExchange, QStringLiteral("001"));
    // The modes arrive through the callback passed to the build, not through the contest record.
    EXPECT_EQ(declaredModes, (QStringList{QStringLiteral("CW"), QStringLiteral("SSB")}));
    ASSERT_EQ(cfg.Band.size(), 2u);
    EXPECT_EQ(cfg.Band[1].BandName, QStringLiteral("40M"));
    EXPECT_EQ(cfg.Band[1].BandMask, 2);
    ASSERT_EQ(cfg.Mults.size(), 1u);
    EXPECT_EQ(cfg.Mults[0].MultType, 1);  // the low 16 bits of 0x10001
    EXPECT_EQ(cfg.Mults[0].MultsList, (QStringList{QStringLiteral("DL"), QStringLiteral("F")}));
    // ContestCfg() outlives this test, so it is emptied to keep the "Host Test" contest out of
    // later ones.
    ContestCfg().Clear();
}

TEST_F(ContestPluginHostTest, UnloadEmptiesTheNotificationList)
{
    ASSERT_TRUE(Host.Load(kHostFolder, kModule));
    THostModuleProbe probe;
    ASSERT_EQ(NotifyProcCount(), 1);
    // The module's counter need not start at zero, so the later checks are relative to this value.
    const int before = probe.Count();
    // The log data set's and the current call's events reach the plug-in.
    const TLogListener log = PluginLogEvents();
    // Posting sends code 5, the current call's hook 2 and the direct notification 4, which makes
    // before + 3. Scrolled then sends 3 and Posted 4, which makes before + 5.
    log.Posting();
    EXPECT_EQ(probe.LastCode(), 5);
    ActiveCallHooks().NotifyPluginEvent(2);
    EXPECT_EQ(probe.LastCode(), 2);
    NotifyPluginEvent(4);
    EXPECT_EQ(probe.Count(), before + 3);
    EXPECT_EQ(probe.LastCode(), 4);
    log.Scrolled(TLogScrolled());
    EXPECT_EQ(probe.LastCode(), 3);
    log.Posted(TLogPosted());
    EXPECT_EQ(probe.Count(), before + 5);
    EXPECT_EQ(probe.LastCode(), 4);
    Host.Unload();
    EXPECT_EQ(NotifyProcCount(), 0);
    // Nobody is left to receive this event, so the count must stay at before + 5.
    NotifyPluginEvent(3);
    EXPECT_EQ(probe.Count(), before + 5);
}

TEST_F(ContestPluginHostTest, HostTableEntries)
{
    const TKavroFunctions* t = KavroFunctions();
    ASSERT_EQ(t, KavroFunctions());  // filled once
    // Entry 3: a known call, and an unknown one keeping Area.
    TCountryData_ data{};
    // A value set beforehand shows that the look-up leaves Area as it was, both for the known call
    // and for the empty one.
    data.Area = u'Z';
    ASSERT_EQ(t->HostGetCountryData(&data, THostText(u"DL1ABC"), 0), &data);
    EXPECT_EQ(KavroStrToQString(data.MainPref), QStringLiteral("DL"));
    EXPECT_EQ(data.WAZ, 14);
    EXPECT_EQ(data.Area, u'Z');
    t->HostGetCountryData(&data, THostText(u""), 0);  // the old texts are freed first
    EXPECT_TRUE(KavroStrToQString(data.MainPref).isEmpty());
    EXPECT_EQ(data.WAZ, 0);
    EXPECT_EQ(data.ADIFCode, 0);
    EXPECT_EQ(data.Area, u'Z');
    // The record holds texts that the entry allocated, and they are freed here by the caller.
    KavroFreeCountryData(&data);

    // Entry 13: "JO" is no locator: false, both zero.
    double lat = 5, lon = 5;
    EXPECT_EQ(t->HostLocatorToLatLon(THostText(u"JO"), &lat, &lon, 1), 0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    // With a last argument of 0 the square's south-west corner comes back. Counting letters from
    // 0, J is 9 and O is 14: 9 * 20 - 180 + 6 * 2 = 12 east and 14 * 10 - 90 + 2 = 52 north.
    EXPECT_EQ(t->HostLocatorToLatLon(THostText(u"JO62"), &lat, &lon, 0), 1);
    EXPECT_DOUBLE_EQ(lat, 52.0);
    EXPECT_DOUBLE_EQ(lon, 12.0);
    EXPECT_EQ(t->HostIsValidLocator(THostText(u"JO62QM")), 1);
    EXPECT_EQ(t->HostIsValidLocator(THostText(u"JO")), 0);
    KavroBStr loc = nullptr;
    // Within JO62 the rest is 1.4 degrees east and 0.5 north. 1.4 * 12 = 16.8 gives letter 16, Q,
    // and 0.5 * 24 = 12 gives M.
    t->HostLatLonToLocator(&loc, 52.5, 13.4, 6);
    EXPECT_EQ(TakeKavroStr(loc), QStringLiteral("JO62QM"));

    // Entry 15: two equal points are exactly 0 km apart.
    EXPECT_EQ(t->HostDistance(52.5, 13.4, 52.5, 13.4), 0.0);
    EXPECT_GT(t->HostDistance(52.5, 13.4, 48.1, 11.6), 400.0);

    // Entry 2: the data folder, ending in "/".
    KavroBStr path = nullptr;
    t->HostGetProgramPath(&path);
    EXPECT_TRUE(TakeKavroStr(path).endsWith(QLatin1Char('/')));
}

TEST_F(ContestPluginHostTest, FieldEntriesReachOnlyTheQSOEntryHooks)
{
    // The hooks set below refer to locals of this test, so the saved ones have to be back in place
    // before it ends.
    const TContestHostHooks saved = ContestHostHooks();
    QStringList journal;
    ContestHostHooks().GetFieldText = [&](int ident) { return QStringLiteral("text %1").arg(ident); };
    ContestHostHooks().SetFieldText = [&](int ident, const QString& text, bool onlyIfEmpty, bool silent) {
        journal << QStringLiteral("%1 %2 %3 %4").arg(ident).arg(text).arg(onlyIfEmpty).arg(silent);
    };
    ContestHostHooks().SaveQSO = [&] { journal << QStringLiteral("save"); };
    const TKavroFunctions* t = KavroFunctions();
    KavroBStr out = nullptr;
    // An unknown name gives an empty text and reaches no hook, or the text would read "text" with
    // a number and the journal would have an entry.
    t->HostGetFieldText(&out, THostText(u"NoSuchField"));
    EXPECT_TRUE(TakeKavroStr(out).isEmpty());
    t->HostSetFieldText(THostText(u"NoSuchField"), THostText(u"x"), 0, 0);
    EXPECT_TRUE(journal.isEmpty());
    InitLogFieldTable();
    const int ident = IndexOfLogField(QStringLiteral("Name"));
    ASSERT_GE(ident, 0);
    t->HostGetFieldText(&out, THostText(u"Name"));
    EXPECT_EQ(TakeKavroStr(out), QStringLiteral("text %1").arg(ident));
    t->HostSetFieldText(THostText(u"Name"), THostText(u"Hans"), 0x100, 1);  // only the lowest byte counts
    t->HostSaveQSO();
    // The lowest byte of 0x100 is 0, so onlyIfEmpty arrives as false and is written as 0, while
    // silent arrives as 1.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("%1 Hans 0 1").arg(ident), QStringLiteral("save")}));
    ContestHostHooks() = saved;
    // Without a QSO entry window the installed hooks give nothing.
    t->HostGetFieldText(&out, THostText(u"Name"));
    EXPECT_TRUE(TakeKavroStr(out).isEmpty());
}

}  // namespace
