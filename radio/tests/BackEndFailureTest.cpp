// Back-end failures: each kind of back end reports through its base's
// failure event; with no owner's handler the one box is shown once, on the
// main thread, with the back end's own text.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/TrxData.h"
#include "radio/drivers/BackEnd.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/Flrig.h"
#include "radio/drivers/LogCat.h"
#include "radio/gps/GPS.h"
#include "radio/rotors/Rotor.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct TFailureCase {
    const char* Name;
    // Makes the back end; a failure met while it is made is reported then.
    std::function<std::shared_ptr<TBackEnd>(TRadioTestEnv& env, TTrxData& trx)> Make;
    QString Text;  // the end of the text shown
    QString Caption;
};

std::shared_ptr<TZrIniFile> BackEndIni(TRadioTestEnv& env, const QString& name, const QByteArray& text)
{
    const QString path = env.Dir.path() + "/" + name;
    EXPECT_TRUE(WriteTestFile(path, text));
    auto ini = std::make_shared<TZrIniFile>(path);
    ini->SaveWhenExit = false;
    return ini;
}

// The window every radio driver posts to; outlives the drivers of a case.
TZrMessageWindow& FailureTestWindow()
{
    static TZrMessageWindow window;
    return window;
}

const std::vector<TFailureCase>& MadeFailures()
{
    static const std::vector<TFailureCase> cases = {
        {"own CAT engine without a model",
         [](TRadioTestEnv&, TTrxData&) -> std::shared_ptr<TBackEnd> {
             return std::make_shared<TRig>(TRigSettings(), 2, &FailureTestWindow(), false);
         },
         "Error start Radio № 2:\n\rTranceiver not selected!", "Error"},
        {"flrig that is not there",
         [](TRadioTestEnv& env, TTrxData&) -> std::shared_ptr<TBackEnd> {
             auto ini = BackEndIni(env, "Flrig.ini", "RunFlrig=1\r\nPath=/nonexistent/flrig\r\nPort=1\r\n");
             return std::make_shared<TFlrig>(*ini, 1, &FailureTestWindow());
         },
         "Can not find file: /nonexistent/flrig", "Flrig Error!"},
        {"CAT emulation port that does not open",
         [](TRadioTestEnv&, TTrxData& trx) -> std::shared_ptr<TBackEnd> {
             return std::make_shared<TLogCatThread>(trx, "/nonexistent/ttyKavroFailCat", 6);
         },
         "LogCAT Error: Can not open COM port: /nonexistent/ttyKavroFailCat", "Error!"},
        {"PTT watch port that does not open",
         [](TRadioTestEnv&, TTrxData& trx) -> std::shared_ptr<TBackEnd> {
             return std::make_shared<TLogPttThread>(trx, "/nonexistent/ttyKavroFailPtt", 0);
         },
         "LogPTT Error: Can not open COM port: /nonexistent/ttyKavroFailPtt", "Error!"},
    };
    return cases;
}

struct TLaterCase {
    const char* Name;
    std::function<std::shared_ptr<TBackEnd>(TRadioTestEnv& env)> Make;
    std::function<void(TBackEnd&)> Fail;  // the step that fails
    QString Text;
    QString Caption;
};

const std::vector<TLaterCase>& LaterFailures()
{
    static const std::vector<TLaterCase> cases = {
        {"GPS receiver at a rate the port has not",
         [](TRadioTestEnv&) -> std::shared_ptr<TBackEnd> { return std::make_shared<TGPS>(); },
         [](TBackEnd& b) { static_cast<TGPS&>(b).ConnectComPort("/nonexistent/ttyKavroGps", 128000, 8, 0, 0, 0, 0); },
         "GPS: Error open COM port!", "Error"},
        {"GPS receiver on a port that does not open",
         [](TRadioTestEnv&) -> std::shared_ptr<TBackEnd> { return std::make_shared<TGPS>(); },
         [](TBackEnd& b) { static_cast<TGPS&>(b).ConnectComPort("/nonexistent/ttyKavroGps", 4800, 8, 0, 0, 0, 0); },
         "GPS: Error open COM port!", "Error"},
        {"rotor over DDE",
         [](TRadioTestEnv& env) -> std::shared_ptr<TBackEnd> {
             auto ini = BackEndIni(env, "Rotors.ini", "[Rotor1]\r\nRotorType=8\r\n");
             return std::make_shared<TRotor>("Rotor1", *ini);
         },
         [](TBackEnd& b) { static_cast<TRotor&>(b).Open(); }, "Can not set link to ARSWIN !", "Error"},
        {"rotor on a port that does not open",
         [](TRadioTestEnv& env) -> std::shared_ptr<TBackEnd> {
             auto ini = BackEndIni(env, "Rotors.ini", "[Rotor1]\r\nRotorType=1\r\nCOMPort=/nonexistent/ttyKavroRot\r\n");
             return std::make_shared<TRotor>("Rotor1", *ini);
         },
         [](TBackEnd& b) { static_cast<TRotor&>(b).Open(); }, "Rotor: error connect to /nonexistent/ttyKavroRot",
         "Error"},
    };
    return cases;
}

}  // namespace

TEST(BackEndFailure, AFailureWhileMadeIsShownOnceOnTheMainThread)
{
    for (const TFailureCase& c : MadeFailures()) {
        SCOPED_TRACE(c.Name);
        TRadioTestEnv env;
        TTrxData trx(1);
        ClearRecordedMessages();
        std::shared_ptr<TBackEnd> backEnd = c.Make(env, trx);
        const std::vector<TRecordedMsg> shown = RecordedMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].Text.endsWith(c.Text)) << shown[0].Text.toStdString();
        EXPECT_EQ(shown[0].Caption, c.Caption);
        EXPECT_TRUE(shown[0].OnMainThread);
        backEnd.reset();
        EXPECT_EQ(RecordedMessages().size(), 1u);  // going away reports nothing more
    }
}

TEST(BackEndFailure, ALaterFailureGoesToTheOwnersEventElseToOneBox)
{
    for (const TLaterCase& c : LaterFailures()) {
        SCOPED_TRACE(c.Name);
        TRadioTestEnv env;
        // No handler: the facade's one box.
        {
            std::shared_ptr<TBackEnd> backEnd = c.Make(env);
            ClearRecordedMessages();
            c.Fail(*backEnd);
            const std::vector<TRecordedMsg> shown = RecordedMessages();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].Text.endsWith(c.Text)) << shown[0].Text.toStdString();
            EXPECT_EQ(shown[0].Caption, c.Caption);
            EXPECT_TRUE(shown[0].OnMainThread);
        }
        // The owner's handler: the report with its text, no box.
        {
            std::shared_ptr<TBackEnd> backEnd = c.Make(env);
            std::vector<TBackEndFailure> reports;
            backEnd->OnFailure = [&reports](const TBackEndFailure& f) { reports.push_back(f); };
            ClearRecordedMessages();
            c.Fail(*backEnd);
            EXPECT_TRUE(RecordedMessages().empty());
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].Text, c.Text);
            EXPECT_EQ(reports[0].Caption, c.Caption);
            EXPECT_EQ(reports[0].Flags, MB_OK | MB_ICONERROR);
        }
    }
}
