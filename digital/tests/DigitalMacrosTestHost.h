#pragma once
// The digital-mode window as its helpers see it: the engine stand-in with
// the helpers' members too, as TDigitalForm has both (members of one name
// serve both interfaces).
#include "DigitalTestHost.h"
#include "digital/macros/DigitalMacrosHost.h"

class TDigitalMacrosTestHost : public TDigitalTestHost, public TDigitalMacrosHost {
public:
    uint64_t RxHz = 14070150;
    QString CallBox;
    int CallBoxSets = 0;
    QList<bool> AddedClear;  // the Clear flag of each AddedTx

    QWidget* Window() override { return TDigitalTestHost::Window(); }
    void AddTextToTxWindow(const QString& text, bool clear) override
    {
        AddedClear << clear;
        TDigitalTestHost::AddTextToTxWindow(text, clear);
    }
    bool RadioTransmits() const override { return Transmits; }
    uint64_t RxFreqHz() const override { return RxHz; }
    void SetCallBoxCall(const QString& call) override
    {
        CallBox = call;
        ++CallBoxSets;
    }
};
