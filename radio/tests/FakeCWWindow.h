/*
 * Stands in for the CW window with public members: a test sets the text and the settings directly,
 * and the sender reads and changes them through the interface. Calls that have no visible result
 * are counted, and shown speeds are listed in order. Nothing is locked or range-checked, so
 * keeping the sent count within the text is up to the caller.
 */
#pragma once
// The CW window as the CW sender sees it, for the sender and Brantor tests:
// a text, the sent count and the settings as plain members.
#include "radio/keying/CWSenderWindow.h"
#include <QList>
#include <QString>

class TFakeCWWindow : public TCWSenderWindow {
public:
    QString Text;
    int Sent = 0;
    int SpeedBox = 100;
    QList<int> Shown;
    int Style = 0;
    bool Auto = false;
    int Flags = 0;
    int TransmitOffs = 0, AfterRXs = 0, Clears = 0;

    QString TxText() const override { return Text; }
    int SentPos() const override { return Sent; }
    void SetSentPos(int count) override { Sent = count; }
    void ReplaceTxText(int from, int count, const QString& text) override { Text.replace(from, count, text); }
    void BeginTxUpdate() override {}
    void EndTxUpdate() override {}
    void ClearTxWindow() override
    {
        Text.clear();
        Sent = 0;
        ++Clears;
    }
    int Speed() const override { return SpeedBox; }
    // Shown keeps repeats as well; a test that assigns SpeedBox directly leaves no entry there.
    void ShowSpeed(int speed) override
    {
        SpeedBox = speed;
        Shown << speed;
    }
    double DashLength() const override { return 3.0; }
    double DashDotDelay() const override { return 1.0; }
    double LetterDelay() const override { return 3.25; }
    int NumberStyle() const override { return Style; }
    bool AutoSend() const override { return Auto; }
    int RxDelayMs() const override { return 0; }
    int AfterRXFlags() const override { return Flags; }
    void SetAfterRXFlags(int flags) override { Flags = flags; }
    void SwitchTransmitOff() override { ++TransmitOffs; }
    void AfterRX() override { ++AfterRXs; }
};

