#pragma once
// The digital-mode window with a fake engine on a radio pair without a
// radio: the engine records the window's dispatch and can be told to fail
// its start or to report receive; the fixture owns the view file.
#include "digital/window/DigitalEngine.h"
#include "digital/window/DigitalForm.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// What a fake engine was asked, shared with the test (the window owns the engine).
struct TFakeEngineLog {
    QStringList Calls;
    bool StartFails = false;
    QString StartWhy = QStringLiteral("modem not found");
    int Carrier = 1500;
    QString Mode = QStringLiteral("PSK"), SubMode = QStringLiteral("PSK31");
    bool ReportRxAtOnce = true;  // RX reports receive (DoAfterRX) at once
};

class TFakeDigitalEngine : public TDigitalEngine {
public:
    TFakeDigitalEngine(TEngineType type, TDigitalEngineHost& host, TFakeEngineLog& log)
        : FType(type), FHost(host), FLog(log)
    {
    }
    TEngineType Type() const override { return FType; }
    bool Start(QString& why) override
    {
        FLog.Calls << QStringLiteral("Start");
        if (FLog.StartFails) {
            why = FLog.StartWhy;
            return false;
        }
        return true;
    }
    void Stop() override { FLog.Calls << QStringLiteral("Stop"); }
    void TX() override
    {
        FLog.Calls << QStringLiteral("TX");
        FHost.SetTxOn(true);
    }
    void RX() override
    {
        FLog.Calls << QStringLiteral("RX");
        if (FLog.ReportRxAtOnce) {
            FHost.SetTxOn(false);
            FHost.DoAfterRX();
        }
    }
    void RX_Now() override
    {
        FLog.Calls << QStringLiteral("RX_Now");
        FHost.SetTxOn(false);
    }
    void TX_Tone(int timeMs) override { FLog.Calls << QStringLiteral("TX_Tone %1").arg(timeMs); }
    int Carrier() override { return FLog.Carrier; }
    void ModeSubMode(QString& mode, QString& subMode) const override
    {
        mode = FLog.Mode;
        subMode = FLog.SubMode;
    }
    void SidebandChanged(bool lsb) override { FLog.Calls << (lsb ? QStringLiteral("LSB") : QStringLiteral("USB")); }
    bool UsesMixers() const override { return FType != etSDC; }

    // A run engine's sending loop: runs and commands until nothing is left.
    QString SendAll(int maxSteps = 1000)
    {
        QString sent;
        for (int i = 0; i < maxSteps; ++i) {
            const QString run = FHost.GetNextTxText();
            sent += run;
            const int before = FLog.Calls.size();
            FHost.ProcessTxCommands();
            if (run.isEmpty() && FLog.Calls.size() == before)
                break;
        }
        return sent;
    }

private:
    TEngineType FType;
    TDigitalEngineHost& FHost;
    TFakeEngineLog& FLog;
};

struct TDigitalWindowFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> View;
    std::unique_ptr<TTrx> Pair;
    TFakeEngineLog Engine;
    QPointer<TDigitalForm> Window;
    bool EngineBuilt = true;  // false: the factory has no engine of the type

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        View = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro_view.ini")));
        View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), etFldigi);
        Pair = std::make_unique<TTrx>();
        for (int r = 1; r <= 2; ++r) {
            TTrxData& radio = Pair->TrxData(r);
            radio.OpenRadio(catNoRadio);
            radio.SetModeFrom(TModeFrom::mfManual);
            radio.SetTrxFreqRx(14070150);
            radio.SetTrxFreqTx(14070150);
            radio.SetModeName(QStringLiteral("USB"), 14070150);
            // PTT through the radio's (simulated) CAT, so that TxOn follows.
            if (TZrIniFile* cat = radio.CATSetupFile()) {
                cat->WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("PortType"), QStringLiteral("PTT via CAT"));
                radio.OpenCwPtt();
            }
        }
        SetTrx(Pair.get());
        RadioHooks().IsDigWinActive = [] { return DigitalForm() && DigitalForm()->ActiveDigital(); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        delete Window.data();
        RadioHooks().IsDigWinActive = nullptr;
        SetTrx(nullptr);
        Pair.reset();
    }
    // The window made (and shown, which starts the engine).
    TDigitalForm& Open(bool show = true)
    {
        Window = new TDigitalForm(nullptr, View.get());
        Window->EngineFactory = [this](TEngineType type, TDigitalEngineHost& host) -> std::unique_ptr<TDigitalEngine> {
            if (!EngineBuilt)
                return nullptr;
            return std::make_unique<TFakeDigitalEngine>(type, host, Engine);
        };
        if (show)
            Window->show();
        return *Window;
    }
    TFakeDigitalEngine& Fake() { return *static_cast<TFakeDigitalEngine*>(Window->Engine()); }
    TTrxData& Radio(int r = 1) { return Pair->TrxData(r); }
};
