/*
 * Tests the service setup pages one at a time, without the dialog around them. A test puts
 * settings into a context, builds a TSpPage on it, works the page's widgets and then reads the
 * context's main and view settings. Pages made on the same context share those settings, so a
 * later page loads what an earlier one stored. The fixture opens the secret store without a
 * keyring before any page is made, because loading and storing passwords goes through it.
 */
#include "app/settings/SecretKeyring.h"
#include "app/settings/ServicePages.h"
#include "app/settings/SetupPage.h"
#include "SetupPageTestSupport.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TSpContext = TSetupTestContext;

// One page made, loaded and its handlers attached, as the dialog does.
struct TSpPage {
    // Registration comes first, as the factory is looked up by sheet name; it runs again for each
    // page made, so repeating it must do no harm. AttachImmediate comes last, so that filling the
    // widgets in Load does not set off the handlers that act at once.
    TSpPage(const char* sheet, TSpContext& context) : Context(context)
    {
        RegisterServiceSetupPages();
        Page = SetupPageFactory(QString::fromLatin1(sheet))();
        Sheet = std::make_unique<QWidget>();
        Page->Create(Sheet.get(), context);
        Page->Load(context);
        Page->AttachImmediate(context);
    }
    // Gives null unless a child has both this object name and this type.
    template <class T> T* Find(const QString& name) const { return Sheet->findChild<T*>(name); }
    void StoreAll()
    {
        // The steps run in rising order over the whole range, and the secrets are flushed after
        // the last one, when every password has been handed over.
        for (int i = 0; i < SetupStoreStepCount; ++i)
            Page->Store(static_cast<TSetupStoreStep>(i), Context);
        // As the dialog's OK ends.
        FlushSecrets();
    }
    // Kept as a reference, so the context must outlive the page.
    TSpContext& Context;
    // Declared before Page and so destroyed after it: the widgets still exist while the page is
    // being destroyed.
    std::unique_ptr<QWidget> Sheet;
    std::unique_ptr<TSetupPage> Page;
};

// Tells a stored key from one that merely reads as its default. ReadSection gives "key=value"
// lines, and the equals sign is part of the match, so "Login" is not found in "LoginName=x". A key
// stored with an empty value counts as present.
bool SpHasKey(const TZrIniFile& ini, const QString& section, const QString& key)
{
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString& line : keys)
        if (line.startsWith(key + QLatin1Char('=')))
            return true;
    return false;
}

QByteArray SpFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own folder, so no secrets file carries over from one to the next.
class ServicePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecretStore().Open(Dir.path(), nullptr);
        InstallSecretStoreCoders();
    }
    void TearDown() override
    {
        SecretStore().Close();
        UninstallSecretStoreCoders();
    }
    QTemporaryDir Dir;
};

}  // namespace

TEST_F(ServicePagesTest, SaveInViewWritesTheServiceKeysIntoTheViewFileAndTheMainFileKeepsItsCopies)
{
    TSpContext ctx(Dir.path());
    ctx.FMain.WriteString(QStringLiteral("eQSL"), QStringLiteral("Login"), QStringLiteral("OLDLOGIN"));
    ctx.FMain.WriteString(QStringLiteral("eQSL"), QStringLiteral("Password"), QStringLiteral("legacy-plain-pw"));
    TSpPage page("eQSLTabSheet", ctx);
    // The legacy plain value is read as it is.
    EXPECT_EQ(page.Find<QLineEdit>(QStringLiteral("eQSLPasswordEdit"))->text(), QStringLiteral("legacy-plain-pw"));
    EXPECT_EQ(page.Find<QLineEdit>(QStringLiteral("eQSLPasswordEdit"))->echoMode(), QLineEdit::Password);
    // With this box ticked, the store below writes the service keys to the view settings, while
    // the tick itself goes to the main settings.
    page.Find<QCheckBox>(QStringLiteral("SaveInViewCheckBox"))->setChecked(true);
    page.Find<QLineEdit>(QStringLiteral("eQSLLoginEdit"))->setText(QStringLiteral("NEWLOGIN"));
    page.StoreAll();

    EXPECT_TRUE(ctx.FMain.ReadBool(QStringLiteral("QSLService"), QStringLiteral("SaveInView"), false));
    EXPECT_EQ(ctx.FView.ReadString(QStringLiteral("eQSL"), QStringLiteral("Login"), QString()), QStringLiteral("NEWLOGIN"));
    // The main settings keep their old login, so the two copies differ from here on.
    EXPECT_EQ(ctx.FMain.ReadString(QStringLiteral("eQSL"), QStringLiteral("Login"), QString()), QStringLiteral("OLDLOGIN"));
    // Every service key landed in the view file.
    for (const QString& key : ServiceKeys()) {
        // A key such as "eQSL/Login" splits at its first slash into section "eQSL" and ident
        // "Login".
        const QString section = key.section(QLatin1Char('/'), 0, 0);
        const QString ident = key.section(QLatin1Char('/'), 1);
        // Protected keys without a value may be absent from the view settings. The eQSL password
        // is the one protected key given a value here, so it is still required.
        const bool isProtectedEmpty = ProtectedServiceKeys().contains(key) && key != QLatin1String("eQSL/Password");
        if (!isProtectedEmpty) {
            EXPECT_TRUE(SpHasKey(ctx.FView, section, ident)) << key.toStdString();
        }
    }
    // Both passwords are references now, to the same value; no plain copy is left.
    const QString inView = ctx.FView.ReadString(QStringLiteral("eQSL"), QStringLiteral("Password"), QString());
    const QString inMain = ctx.FMain.ReadString(QStringLiteral("eQSL"), QStringLiteral("Password"), QString());
    EXPECT_TRUE(IsProtectedIniValue(inView));
    EXPECT_TRUE(IsProtectedIniValue(inMain));
    // The stored text is just a reference, so the password is read back through the open secret
    // store, once from each file.
    EXPECT_EQ(ReadProtectedIniString(ctx.FView, QStringLiteral("eQSL"), QStringLiteral("Password")), QStringLiteral("legacy-plain-pw"));
    EXPECT_EQ(ReadProtectedIniString(ctx.FMain, QStringLiteral("eQSL"), QStringLiteral("Password")), QStringLiteral("legacy-plain-pw"));
    // The byte checks below read the files, not the objects, so both are written out first.
    ctx.FMain.SaveAnyWay();
    ctx.FView.SaveAnyWay();
    EXPECT_FALSE(SpFileBytes(ctx.FMain.FileName()).contains("legacy-plain-pw"));
    EXPECT_FALSE(SpFileBytes(ctx.FView.FileName()).contains("legacy-plain-pw"));
    // The last step kept the values: without a keyring, in the private file.
    EXPECT_TRUE(SpFileBytes(SecretsFilePath(Dir.path())).contains("legacy-plain-pw"));

    // Unticked again: the main file's copies are used.
    TSpPage again("eQSLTabSheet", ctx);
    // The box is still ticked in the main settings, so this page loads the view copy, not
    // OLDLOGIN.
    EXPECT_EQ(again.Find<QLineEdit>(QStringLiteral("eQSLLoginEdit"))->text(), QStringLiteral("NEWLOGIN"));
    again.Find<QCheckBox>(QStringLiteral("SaveInViewCheckBox"))->setChecked(false);
    again.StoreAll();
    // Storing with the box unticked puts the page's own values into the main settings, so NEWLOGIN
    // is expected from there too, in place of OLDLOGIN.
    TSpPage third("eQSLTabSheet", ctx);
    EXPECT_EQ(third.Find<QLineEdit>(QStringLiteral("eQSLLoginEdit"))->text(), QStringLiteral("NEWLOGIN"));
}

TEST_F(ServicePagesTest, WithoutKeyringTheServicePageShowsTheNotice)
{
    TSpContext ctx(Dir.path());
    TSpPage page("eQSLTabSheet", ctx);
    QLabel* notice = page.Find<QLabel>(QStringLiteral("NoKeyringLabel"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("No system keyring: passwords are kept in Private/secrets, readable only by you"));
    // The sheet is never shown, so isVisible() would be false for any label on it; isHidden()
    // tells whether the label itself was hidden.
    EXPECT_FALSE(notice->isHidden());
}

TEST_F(ServicePagesTest, InetQueueOrderUpDownAndDefaults)
{
    // A queue with an entry missing, here QRZ.COM, is not filled up but replaced by the whole
    // default order. A complete queue keeps its own order.
    EXPECT_EQ(InetQueueShown({QStringLiteral("eQSL"), QStringLiteral("HamQTH"), QStringLiteral("QRZ.RU")}), DefaultInetQueue());
    const QStringList four = {QStringLiteral("eQSL"), QStringLiteral("HamQTH"), QStringLiteral("QRZ.RU"), QStringLiteral("QRZ.COM")};
    EXPECT_EQ(InetQueueShown(four), four);
    // The first two cases push against the top and the bottom, the next two have no selection
    // (-1), and the last two really move: row 1 up to 0 and row 2 down to 3.
    const struct {
        int Row, Delta, NewRow;
    } cases[] = {{0, -1, 0}, {3, 1, 3}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, 0}, {2, 1, 3}};
    for (const auto& c : cases) {
        QStringList list = DefaultInetQueue();
        EXPECT_EQ(MoveListEntry(list, c.Row, c.Delta), c.NewRow) << c.Row << " " << c.Delta;
        // When the row stays the same, the list must be untouched as well.
        if (c.Row == c.NewRow) {
            EXPECT_EQ(list, DefaultInetQueue());
        }
    }

    TSpContext ctx(Dir.path());
    // Three stored entries again, so the page must show the four default ones, with QRZ.COM first.
    ctx.FMain.WriteList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"),
                        {QStringLiteral("HamQTH"), QStringLiteral("eQSL"), QStringLiteral("QRZ.RU")});
    TSpPage page("CallbookTabSheet", ctx);
    auto* list = page.Find<QListWidget>(QStringLiteral("InetQueueListBox"));
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("QRZ.COM"));
    // Down with nothing selected changes nothing; with the first entry it moves.
    page.Find<QPushButton>(QStringLiteral("InetQueueDownButton"))->click();
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("QRZ.COM"));
    list->setCurrentRow(0);
    page.Find<QPushButton>(QStringLiteral("InetQueueDownButton"))->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("QRZ.COM"));
    // The selection follows the moved entry, so a further click would move the same one on.
    EXPECT_EQ(list->currentRow(), 1);
    page.StoreAll();
    QStringList stored;
    ctx.FMain.ReadList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), stored);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("QRZ.RU"), QStringLiteral("QRZ.COM"), QStringLiteral("HamQTH"), QStringLiteral("eQSL")}));
    // The test never set this path, so the value is the page's own default, written out by the
    // store.
    EXPECT_EQ(ctx.FMain.ReadString(QStringLiteral("CallBook"), QStringLiteral("QRZPath"), QString()), QStringLiteral("C:\\CALLBK"));
}

TEST_F(ServicePagesTest, DigitalPageInterplaySDCPortAndWaterfallAtOnce)
{
    TSpContext ctx(Dir.path());
    // Both of a pair stored unticked: the second read wins, its partner is opposite.
    ctx.FView.WriteBool(QStringLiteral("DigitalSetup"), QStringLiteral("SSBChangeFromBMinDig"), false);
    ctx.FView.WriteBool(QStringLiteral("DigitalSetup"), QStringLiteral("SSBinDigAsUSB"), false);
    int given = 0;
    // The hook holds a reference to the local variable and outlives this test, so it is cleared at
    // the end.
    ServicePagesHooks().WaterfallSpeedChanged = [&given](int speed) { given = speed; };
    TSpPage page("DigitalSetupTabSheet", ctx);
    // Builds the widget's name from the settings key: "DigChangeFromBM" becomes
    // "DigitalSetupDigChangeFromBMCheckBox".
    const auto box = [&page](const char* key) {
        return page.Find<QCheckBox>(QStringLiteral("DigitalSetup") + QString::fromLatin1(key) + QStringLiteral("CheckBox"));
    };
    // SSBinDigAsUSB keeps its stored false, and the partner is ticked against its own stored
    // value, so exactly one of the pair is on.
    EXPECT_FALSE(box("SSBinDigAsUSB")->isChecked());
    EXPECT_TRUE(box("SSBChangeFromBMinDig")->isChecked());
    // Nothing was stored for the DIG pair, so these are its defaults.
    EXPECT_TRUE(box("DigAlwaysDIG_U")->isChecked());
    EXPECT_FALSE(box("DigChangeFromBM")->isChecked());
    // Digital modes as SSB (default on): the SSB pair enabled, the DIG pair not.
    EXPECT_TRUE(box("SSBinDigAsUSB")->isEnabled());
    EXPECT_FALSE(box("DigAlwaysDIG_U")->isEnabled());
    // This box decides which pair can be changed: unticking it disables the SSB pair and enables
    // the DIG pair.
    box("DigitalModesAsSSB")->setChecked(false);
    EXPECT_FALSE(box("SSBinDigAsUSB")->isEnabled());
    EXPECT_TRUE(box("DigAlwaysDIG_U")->isEnabled());
    // Ticking one of a pair unticks the other while the page is open, not just at load.
    box("DigChangeFromBM")->setChecked(true);
    EXPECT_FALSE(box("DigAlwaysDIG_U")->isChecked());
    box("NotChangeTrxMode")->setChecked(true);
    EXPECT_FALSE(page.Find<QWidget>(QStringLiteral("SetupModeForDigitalGroupBox"))->isEnabled());

    auto* engine = page.Find<QComboBox>(QStringLiteral("DigitalSetupDigitalEngineComboBox"));
    auto* sdc = page.Find<QSpinBox>(QStringLiteral("DigitalSetupSDCPortSpinEdit"));
    EXPECT_TRUE(sdc->isHidden());
    // Of the engines tried, index 3 shows the SDC port and index 2 hides it again. Index 2 stays
    // selected and is the value stored further down.
    engine->setCurrentIndex(3);
    EXPECT_FALSE(sdc->isHidden());
    engine->setCurrentIndex(2);
    EXPECT_TRUE(sdc->isHidden());

    auto* speed = page.Find<QSpinBox>(QStringLiteral("WaterfallSpeedSpinEdit"));
    // No speed was stored, so 7 is the default.
    EXPECT_EQ(speed->value(), 7);
    // The change calls the hook and writes the view setting at once, without waiting for a store,
    // which is why Cancel does not take it back.
    speed->setValue(3);
    EXPECT_EQ(given, 3);
    EXPECT_EQ(ctx.FView.ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 0), 3);
    // Cancel: nothing else is written.
    page.Page->Cancelled(ctx);
    // The engine was changed on the page, but its key must not exist until a store.
    EXPECT_FALSE(SpHasKey(ctx.FView, QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine")));
    // The widgets keep their state after Cancelled, so the same page can still store the engine
    // and the ticks chosen above.
    page.StoreAll();
    EXPECT_EQ(ctx.FView.ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), 0), 2);
    EXPECT_TRUE(ctx.FView.ReadBool(QStringLiteral("DigitalSetup"), QStringLiteral("NotChangeTrxMode"), false));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("INI/MMVARI_Kavro.ini"))));
    ServicePagesHooks().WaterfallSpeedChanged = {};
}

TEST_F(ServicePagesTest, LogCATBaudPortsAndBroadcastReceiveDefaults)
{
    TSpContext ctx(Dir.path());
    // A port name that the machine is not expected to have.
    ctx.FView.WriteString(QStringLiteral("LogCATSetup"), QStringLiteral("COMPort"), QStringLiteral("ttyNOPE7"));
    TSpPage cat("LogCATTabSheet", ctx);
    EXPECT_EQ(cat.Find<QComboBox>(QStringLiteral("LogCATSetupBaudRateComboBox"))->currentText(), QStringLiteral("9600"));
    auto* port = cat.Find<QComboBox>(QStringLiteral("LogCATSetupCOMPortComboBox"));
    // The unknown port matches no list entry, hence index -1, but its name stays as the box's
    // text. Storing must write that text back, or a port that is unplugged for a while would be
    // lost from the settings.
    EXPECT_EQ(port->currentIndex(), -1);
    EXPECT_EQ(port->currentText(), QStringLiteral("ttyNOPE7"));
    EXPECT_GT(port->count(), 0);
    cat.StoreAll();
    EXPECT_EQ(ctx.FView.ReadString(QStringLiteral("LogCATSetup"), QStringLiteral("COMPort"), QString()), QStringLiteral("ttyNOPE7"));
    // The setting holds the position in the rate list, not the rate: 9600 is entry 6.
    EXPECT_EQ(ctx.FView.ReadInteger(QStringLiteral("LogCATSetup"), QStringLiteral("BaudRate"), -1), 6);
    // This flag goes to the main settings, although the port and rate go to the view settings. The
    // fallback is false, so the key must really be there.
    EXPECT_TRUE(ctx.FMain.ReadBool(QStringLiteral("AutoCOMList"), QStringLiteral("AutoCOM"), false));

    TSpPage broadcast("BroadcastDataTabSheet", ctx);
    auto* iface = broadcast.Find<QComboBox>(QStringLiteral("BroadcastDataReceive_ListenInterfaceComboBox"));
    // With nothing stored, entry 1 is chosen, and the store below writes that index.
    EXPECT_EQ(iface->currentIndex(), 1);
    EXPECT_TRUE(iface->itemText(2).startsWith(QStringLiteral("Ethernet (")));
    auto* hosts = broadcast.Find<QLineEdit>(QStringLiteral("BroadcastDataReceive_AllowedHostsEdit"));
    auto* note = broadcast.Find<QLabel>(QStringLiteral("AllowedHostsNoteLabel"));
    // Two entries here are wrong: "myhost" is a name, not an address, and 300 is above the 255
    // that one part of an address can hold. The note must name both and leave out 10.0.0.5.
    hosts->setText(QStringLiteral("192.168.1.0/24, myhost, 10.0.0.5, 300.1.1.1"));
    EXPECT_TRUE(note->text().contains(QStringLiteral("myhost")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("300.1.1.1")));
    EXPECT_FALSE(note->text().contains(QStringLiteral("10.0.0.5")));
    // A valid list must clear the earlier note.
    hosts->setText(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(note->text().isEmpty());
    broadcast.StoreAll();
    EXPECT_EQ(ctx.FMain.ReadInteger(QStringLiteral("BroadcastData"), QStringLiteral("Receive_ListenInterface"), -1), 1);
    EXPECT_EQ(ctx.FMain.ReadString(QStringLiteral("BroadcastData"), QStringLiteral("Receive_AllowedHosts"), QString()), QStringLiteral("127.0.0.1"));
    // The test never set this port; the fallback of 0 shows that the page wrote its default of
    // 2237.
    EXPECT_EQ(ctx.FMain.ReadInteger(QStringLiteral("BroadcastData"), QStringLiteral("ContactPort_Send_ADIF"), 0), 2237);
    // An empty text gives no invalid entries, not one blank entry.
    EXPECT_EQ(InvalidAllowedHosts(QString()), QStringList());
}

TEST_F(ServicePagesTest, QSLStatusDefaults)
{
    TSpContext ctx(Dir.path());
    TSpPage page("QSLStatusTabSheet", ctx);
    page.StoreAll();
    // Each fallback is the opposite of the expected value, so a key that the store left out fails
    // the check instead of passing by its default.
    EXPECT_TRUE(ctx.FMain.ReadBool(QStringLiteral("QSLStatus"), QStringLiteral("PaperQSLR"), false));
    EXPECT_TRUE(ctx.FMain.ReadBool(QStringLiteral("QSLStatus"), QStringLiteral("PaperQSLS"), false));
    EXPECT_FALSE(ctx.FMain.ReadBool(QStringLiteral("QSLStatus"), QStringLiteral("User20QSLR"), true));
    EXPECT_FALSE(ctx.FMain.ReadBool(QStringLiteral("QSLStatus"), QStringLiteral("QSLRequest"), true));
}
