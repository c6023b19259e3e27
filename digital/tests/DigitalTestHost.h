#pragma once
// A stand-in for the digital-mode window as an engine sees it: the transmit
// stream is a plain text with a sending position (runs end at "[", and a
// "[RX]" at the position is consumed and calls OnRX), and every other call
// is recorded. Engine tests derive from it when they need more.
#include "digital/window/DigitalEngine.h"
#include "Utils/core/ThreadsafeString.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class TDigitalTestHost : public TDigitalEngineHost {
public:
    // --- Script -----------------------------------------------------------
    QString TxText;          // the transmit window's text
    int TxPos = 0;           // characters handed to the engine
    bool Transmits = false;  // the radio's TxOn
    bool LSB = false;
    QString ViewFile;
    std::function<void()> OnRX;  // a "[RX]" reached at the sending position

    // --- Record -----------------------------------------------------------
    QStringList TxOnLog;          // "on" / "off" in order
    QMap<int, QString> Status;    // last text per status panel
    QList<int> CarrierLog;        // SetRadioCarrierFreq values
    QString ChannelText[5];       // AddCharToRXWindow per channel
    int AfterRXCount = 0, ModeHandOvers = 0, TxDelayWaits = 0, StateRefreshes = 0;
    QStringList AddedTx;          // AddTextToTxWindow texts

    TThreadsafeString& ReceivedStr() override { return FReceived; }
    void AddCharToRXWindow(QChar c, int channel) override
    {
        if (channel >= 0 && channel < 5)
            ChannelText[channel] += c;
    }
    QChar GetNextTxChar() override
    {
        ProcessTxCommands();
        return TxPos < TxText.size() ? TxText.at(TxPos++) : QChar(0);
    }
    QString GetNextTxText() override
    {
        int end = TxText.indexOf(QLatin1Char('['), TxPos);
        if (end < 0)
            end = TxText.size();
        const QString run = TxText.mid(TxPos, end - TxPos);
        TxPos = end;
        return run;
    }
    void ProcessTxCommands() override
    {
        static const QString rx = QStringLiteral("[RX]");
        while (TxText.mid(TxPos, rx.size()) == rx) {
            TxPos += rx.size();
            if (OnRX)
                OnRX();
        }
    }
    void AddTextToTxWindow(const QString& text, bool clear) override
    {
        AddedTx << text;
        if (clear) {
            TxText.clear();
            TxPos = 0;
        }
        TxText += text;
    }
    void DoAfterRX() override { ++AfterRXCount; }
    void SetTrxDigitalMode() override { ++ModeHandOvers; }
    void SetTxOn(bool on) override
    {
        Transmits = on;
        TxOnLog << (on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    bool RadioTransmits() const override { return Transmits; }
    void SetRadioCarrierFreq(int hz) override { CarrierLog << hz; }
    bool RadioLSB() const override { return LSB; }
    void WaitTxDelay() override { ++TxDelayWaits; }
    void SetStatusText(int panel, const QString& text) override { Status[panel] = text; }
    void AddStartNote(const QString& text) override { StartNotes << text; }
    QStringList StartNotes;
    void RefreshEngineState() override { ++StateRefreshes; }
    QWidget* Window() override { return &FWindow; }
    QString ViewFileName() const override { return ViewFile; }

private:
    TThreadsafeString FReceived;
    QWidget FWindow;
};
