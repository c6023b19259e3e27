/*
 * Checks the CD call book look-ups from the raw record bytes up to the messages, the result window
 * and the name and QTH handed back. Two tests split hand-made buffers directly. The others run on
 * a fixture that keeps its settings in temporary ini files and, where a library must answer,
 * installs a fake provider whose libraries know one call each. InitCDCallbooks has to run after
 * the provider and the settings are in place, since it decides which libraries
 * FindCallInCDCallbooks can ask. Messages are read from the recorded list, which Texts() empties
 * each time.
 */
#include "callbooks/CDCallbooks.h"
#include "callbooks/CallbookHost.h"
#include "callbooks/QRZCallbookForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds an answer of exactly QRZCDRecordSize bytes: UTF-16 with the low byte first, so 'A'
// becomes 41 00, and zeros behind the text. With `terminate` the text is cut one character short
// of the buffer, which leaves at least two zero bytes as the end mark; without it a long text
// fills the buffer to its last byte.
QByteArray Utf16Record(const QString& text, bool terminate = true)
{
    QByteArray b(QRZCDRecordSize, '\0');
    const QString t = text.left(QRZCDRecordSize / 2 - (terminate ? 1 : 0));
    for (int i = 0; i < t.size(); ++i) {
        b[2 * i] = char(t[i].unicode() & 0xFF);
        b[2 * i + 1] = char(t[i].unicode() >> 8);
    }
    return b;
}

// Pads the answer with zeros to RACAnswerSize. The text must not be longer than that, because
// replace would then let the array grow past the fixed size.
QByteArray RACBuffer(const QByteArray& text)
{
    QByteArray b(RACAnswerSize, '\0');
    b.replace(0, text.size(), text);
    return b;
}

TEST(CDCallbookRecords, QRZRecordFields)
{
    const TQRZCDRecord full = SplitQRZCDRecord(
        Utf16Record(QStringLiteral("W1AW,Hiram,x,Percy,5,6,7,8,225 Main St,Newington,11,06111,13,W1OLD")));
    EXPECT_EQ(full, (TQRZCDRecord{"Hiram", "Percy", "225 Main St", "Newington", "06111", "W1OLD"}));
    // A digit in field 2: the ex-call, and the record ends there.
    const TQRZCDRecord moved = SplitQRZCDRecord(Utf16Record(QStringLiteral("K1ABC,W1XYZ,x,Ann,5,6,7,8,Street,City")));
    // Ann, Street and City stand where the full record above has its name and address, yet they
    // are ignored.
    EXPECT_EQ(moved, (TQRZCDRecord{{}, {}, {}, {}, {}, "W1XYZ"}));
    // Fields past the end of a short record are empty.
    EXPECT_EQ(SplitQRZCDRecord(Utf16Record(QStringLiteral("K1ABC,Smith"))), (TQRZCDRecord{"Smith", {}, {}, {}, {}, {}}));
    // No terminator: the 150 characters of the buffer, nothing beyond it.
    QString longText = QStringLiteral("K1ABC,Smith,x,John,5,6,7,8,9,") + QString(200, u'C');
    // The text has 229 characters and is cut to 150. The city is the tenth field and starts after
    // the 29 characters up to "9,", so 121 of the 200 letters remain.
    const TQRZCDRecord cut = SplitQRZCDRecord(Utf16Record(longText, false));
    EXPECT_EQ(cut.City.size(), 150 - 29);
    EXPECT_EQ(cut.FirstName, QStringLiteral("John"));
    // Seven bytes are three whole UTF-16 characters and half of a fourth; there is no comma, so no
    // last name.
    EXPECT_EQ(SplitQRZCDRecord(QByteArray(7, 'A')).LastName, QString());  // odd, short
}

TEST(CDCallbookRecords, RACAnswerParts)
{
    struct TCase {
        QByteArray Bytes;
        bool HasData;
        const char* Name;
        const char* QTH;
    };
    // The text starts after byte 2 and ends in these rows at byte 3, byte 1 or the zero padding.
    // The name is the first word before the first comma, and the QTH is what follows the second
    // comma without its leading blank: the first row gives JOHN and Ottawa ON.
    const TCase cases[] = {
        {QByteArray("xx\x02JOHN SMITH, 12 Main St, Ottawa ON\x03junk"), true, "JOHN", "Ottawa ON"},
        {QByteArray("\x02MARIE,Street,Quebec"), true, "MARIE", "Quebec"},  // no blank: the whole part
        {QByteArray("\x02PAT ONE, Hull\x01"), true, "PAT", "Hull"},             // one comma: the rest
        {QByteArray("\x02NOCOMMA"), true, "NOCOMMA", ""},
        {QByteArray("no data here"), false, "", ""},
    };
    for (const TCase& c : cases) {
        const TRACAnswer a = SplitRACAnswer(RACBuffer(c.Bytes));
        EXPECT_EQ(a.HasData, c.HasData) << c.Bytes.constData();
        EXPECT_EQ(a.Name, QLatin1String(c.Name)) << c.Bytes.constData();
        EXPECT_EQ(a.QTH, QLatin1String(c.QTH)) << c.Bytes.constData();
    }
    // No terminator: bounded by the buffer.
    const TRACAnswer full = SplitRACAnswer(QByteArray("\x02") + QByteArray(RACAnswerSize - 1, 'A'));
    // One byte is the start mark; the rest has neither blank nor comma and so is all name.
    EXPECT_EQ(full.Name.size(), RACAnswerSize - 1);
}

// Libraries that answer from tables.
struct TFakeQRZ : TQRZCallLibrary {
    QString LastFolder;
    int SearchCall(const QString& call, const QString& folder, const QString& indexFile, QByteArray& buffer) override
    {
        LastFolder = folder + indexFile;
        // A miss returns 0 and leaves `buffer` as it came, so its content counts only after a 1.
        if (call != QLatin1String("W1AW"))
            return 0;
        // Fields 1 and 3 differ on purpose: Maxim is the last name for the window, Hiram the first
        // name that is handed back.
        buffer = Utf16Record(QStringLiteral("W1AW,Maxim,x,Hiram,5,6,7,8,225 Main,Newington,11,06111"));
        return 1;
    }
};
// The folder it was last asked with goes to the provider's RACFolder: the
// library itself may be freed before the test looks.
struct TFakeRAC : TRACLibrary {
    int16_t Error = 0;
    uint16_t Format = 0;
    QByteArray& LastFolder;
    explicit TFakeRAC(QByteArray& lastFolder) : LastFolder(lastFolder) {}
    uint16_t GetVersionNr() override { return 301; }
    void CheckDatabaseFormat(int16_t& error, uint16_t& format, const QByteArray& folder) override
    {
        // Both values 0 stand for a good database; either one non-zero makes CheckRACDatabase
        // fail.
        error = Error;
        format = Format;
        LastFolder = folder;
    }
    uint16_t GetCallInfo(QByteArray& buffer, const QByteArray& call, const QByteArray& folder) override
    {
        LastFolder = folder;
        // The result runs the other way from the QRZ fake: 0 is found, 1 is not found.
        if (call != "VE3ABC")
            return 1;
        buffer = RACBuffer("\x02JEAN TREMBLAY, 1 Rue, Montreal QC\x03");
        return 0;
    }
};
struct TFakeProvider : TCDCallbookProvider {
    bool CanRun = true, HaveQRZ = true, HaveRAC = true;
    int16_t RACError = 0;
    uint16_t RACFormat = 0;
    QByteArray RACFolder;
    bool LibrariesCanRun() const override { return CanRun; }
    std::unique_ptr<TQRZCallLibrary> LoadQRZCall() override { return HaveQRZ ? std::make_unique<TFakeQRZ>() : nullptr; }
    std::unique_ptr<TRACLibrary> LoadRAC() override
    {
        if (!HaveRAC)
            return nullptr;
        // Each load makes a new object with the error and format set at that moment, so changing
        // them later does not reach a library already loaded.
        auto r = std::make_unique<TFakeRAC>(RACFolder);
        r->Error = RACError;
        r->Format = RACFormat;
        return r;
    }
};

struct CDCallbooksFixture : ::testing::Test {
    // Declared first and so destroyed last: the ini objects go while their folder still exists.
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main, View;
    TFakeProvider Fake;

    void SetUp() override
    {
        ClearRecordedMessages();
        Main = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro.ini")));
        View = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("view.ini")));
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ViewIni = [this] { return View.get(); };
    }
    void TearDown() override
    {
        // The provider pointer and the hooks lead into this fixture object, so they are reset
        // before it is destroyed; the next test would otherwise follow dangling pointers.
        SetCDCallbookProvider(nullptr);
        StationHooks() = {};
    }
    // With `idx` false the path names a folder that is never created, so the index is missing even
    // if an earlier call has written the file.
    void Settings(bool qrz, bool rac, const QString& racPath = QStringLiteral("E:"), bool idx = true)
    {
        const QString folder = Dir.filePath(QStringLiteral("CALLBK"));
        QDir().mkpath(folder);
        if (idx)
            WriteTestFile(folder + QStringLiteral("/CALLBKC.IDX"), "idx");
        Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCallbook"), qrz);
        Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("QRZPath"), idx ? folder : Dir.filePath(QStringLiteral("none")));
        Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromRACCallbook"), rac);
        Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("RACPath"), racPath);
    }
    QStringList Texts()
    {
        QStringList t;
        // Cuts off what ComposeMsgText puts in front of an empty text, so the expected strings
        // hold just the message and its caption.
        for (const TRecordedMsg& m : RecordedMessages())
            t << m.Text.mid(ComposeMsgText(QString()).size()) + QStringLiteral(" | ") + m.Caption;
        ClearRecordedMessages();
        return t;
    }
};

TEST_F(CDCallbooksFixture, InitMessages)
{
    // A missing index ends the step: one message, neither library loaded.
    SetCDCallbookProvider(&Fake);
    Settings(true, true, QStringLiteral("E:"), false);
    InitCDCallbooks();
    EXPECT_EQ(Texts(), QStringList{"CALLBKC.IDX not found! | Error"});
    EXPECT_FALSE(QRZCallLoaded());
    EXPECT_FALSE(RACLoaded());

    Settings(true, true);
    InitCDCallbooks();
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_TRUE(QRZCallLoaded());
    EXPECT_TRUE(RACLoaded());

    // Unlike the missing index, a missing QRZ library does not end the step: the RAC library is
    // still tried and reports as well.
    Fake.HaveQRZ = Fake.HaveRAC = false;
    InitCDCallbooks();
    EXPECT_EQ(Texts(), (QStringList{"DLL QRZCall.dll not found! | Error", "DLL raccd32a.dll not found! | Error"}));

    // The empty path shows as two blanks in a row. The fake still has no RAC library here, yet
    // only the path is reported.
    Settings(false, true, QString());
    InitCDCallbooks();
    EXPECT_EQ(Texts(), QStringList{"Path to RAC CallBook  not found! | Error"});

    // This system's provider: the settings stay, the libraries cannot run.
    SetCDCallbookProvider(nullptr);
    Settings(true, true);
    InitCDCallbooks();
    EXPECT_EQ(Texts(), (QStringList{"QRZCall.dll is a Windows library and cannot be used on this system. | Error",
                                    "raccd32a.dll is a Windows library and cannot be used on this system. | Error"}));
    EXPECT_FALSE(QRZCallLoaded());
    EXPECT_TRUE(Main->ReadBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCallbook"), false));
    QString name, qth;
    // With no library loaded the look-up can still be called and leaves both outputs empty.
    FindCallInCDCallbooks(QStringLiteral("W1AW"), name, qth);
    EXPECT_TRUE(name.isEmpty() && qth.isEmpty());
    // With both switched off there is no message, although the libraries still cannot run.
    Settings(false, false);
    InitCDCallbooks();
    EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(CDCallbooksFixture, FakeProviderFillsOnlyEmptyNameAndQTH)
{
    SetCDCallbookProvider(&Fake);
    Settings(true, true, QStringLiteral("E:"));
    InitCDCallbooks();
    // Created before the look-ups, which are not passed a window but write into the labels of this
    // one.
    TQRZCallbookForm window;
    QString name, qth = QStringLiteral("Kept");
    FindCallInCDCallbooks(QStringLiteral("W1AW"), name, qth);
    EXPECT_EQ(name, QStringLiteral("Hiram"));
    EXPECT_EQ(qth, QStringLiteral("Kept"));
    EXPECT_EQ(window.CallLabel->text(), QStringLiteral("W1AW"));
    EXPECT_EQ(window.LNLabel->text(), QStringLiteral("Maxim"));
    EXPECT_EQ(window.CityLabel->text(), QStringLiteral("Newington"));
    // Both filled: nothing is asked and the window stays.
    FindCallInCDCallbooks(QStringLiteral("K1XX"), name, qth);
    EXPECT_EQ(window.CallLabel->text(), QStringLiteral("W1AW"));
    // Not on the QRZ CD: the RAC CD gives what is left.
    name.clear();
    qth.clear();
    // The window reports the QRZ miss and loses the old last name, while name and QTH come from
    // "JEAN TREMBLAY, 1 Rue, Montreal QC".
    FindCallInCDCallbooks(QStringLiteral("VE3ABC"), name, qth);
    EXPECT_EQ(window.CallLabel->text(), QStringLiteral("Not in base!"));
    EXPECT_TRUE(window.LNLabel->text().isEmpty());
    EXPECT_EQ(name, QStringLiteral("JEAN"));
    EXPECT_EQ(qth, QStringLiteral("Montreal QC"));
    // The setting was "E:"; the library is given the folder with a closing backslash.
    EXPECT_EQ(Fake.RACFolder, QByteArray("E:\\"));
    // A call longer than six characters is not asked of the RAC CD.
    name.clear();
    qth.clear();
    FindCallInCDCallbooks(QStringLiteral("VE3ABCD"), name, qth);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(CDCallbooksFixture, RACTestMessages)
{
    // No provider is set yet, so this system's own one answers. The folder is passed in, so the
    // test needs no settings.
    EXPECT_FALSE(CheckRACDatabase(QStringLiteral("E:")));
    EXPECT_EQ(Texts(), QStringList{"raccd32a.dll is a Windows library and cannot be used on this system. | Error"});
    SetCDCallbookProvider(&Fake);
    Fake.RACError = 7;
    EXPECT_FALSE(CheckRACDatabase(QStringLiteral("E:")));
    EXPECT_EQ(Texts(), QStringList{"RAC DLL version: 301\r\nDLL Error Code: 7 | RAC DataBase wrong!"});
    Fake.RACError = 0;
    // With the error code at 0 the non-zero format alone is enough to fail the check.
    Fake.RACFormat = 2;
    EXPECT_FALSE(CheckRACDatabase(QStringLiteral("E:\\")));
    EXPECT_EQ(Texts(), QStringList{"RAC DLL version: 301\r\nCheckDatabaseFormat: DLL does not match with CD | RAC DataBase wrong!"});
    Fake.RACFormat = 0;
    // Emptied so that the comparison below sees only what this call passes on.
    Fake.RACFolder.clear();
    EXPECT_TRUE(CheckRACDatabase(QStringLiteral("E:")));
    EXPECT_EQ(Fake.RACFolder, QByteArray("E:\\"));
    EXPECT_EQ(Texts(), QStringList{"RAC DLL version: 301\r\nDataBase format: OK! | RAC DataBase Checked!"});
    EXPECT_FALSE(RACLoaded());  // loaded for the test only
}

TEST_F(CDCallbooksFixture, ResultWindowIsASmallTopLevelWindow)
{
    // Not deleted here, because closing is expected to end the window; `w` must not be used after
    // the wait below.
    auto* w = new TQRZCallbookForm;
    w->show();
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(QRZCallbookForm(), w);
    EXPECT_GT(w->width(), 150);
    EXPECT_GT(w->height(), 80);
    EXPECT_NE(w->PopupMenu->findChild<QAction*>(QStringLiteral("CloseMenu")), nullptr);
    w->close();
    // The window may go only once events have run, so the test waits for the null pointer.
    EXPECT_TRUE(ProcessEventsUntil([] { return QRZCallbookForm() == nullptr; }));
}

}  // namespace
