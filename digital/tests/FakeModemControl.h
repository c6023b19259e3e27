#pragma once
// A scripted modem for the tests of the spectrum panels, the digital window
// and its engines: a mode list, frames handed out by ReadFFT in turn (the
// last one again when the script ends), received characters and transmit
// states raised on demand, and a record of what was asked of it.
#include "digital/spectrum/ModemControl.h"
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class TFakeModemControl : public TModemControl {
public:
    explicit TFakeModemControl(const QStringList& modes = {}, int fftWidth = 2048, double fftSampleFreq = 11025.0)
    {
        SetModeList(modes);
        SetFFTGeometry(fftWidth, fftSampleFreq);
        SetbActive(true);
    }

    // --- Script -----------------------------------------------------------
    // Frames ReadFFT gives, one a call; the last stays.
    std::vector<std::vector<int32_t>> Frames;
    // A frame of `bins` values `floor` with `level` at the bins of `peaks` (hertz).
    std::vector<int32_t> ToneFrame(const std::vector<int>& peaksHz, int32_t level, int32_t floor = 0, int bins = 1024) const
    {
        std::vector<int32_t> frame(size_t(bins), floor);
        for (const int hz : peaksHz) {
            const int bin = int(std::lround(hz * double(wFFTWidth()) / dblFFTSampleFreq()));
            if (bin >= 0 && bin < bins)
                frame[size_t(bin)] = level;
        }
        return frame;
    }
    // Whether SetTX is accepted.
    bool CanTransmit = true;
    void SetTransmitting(bool on) { SetTXState(on); }
    void SetFFT(int width, double sampleFreq) { SetFFTGeometry(width, sampleFreq); }
    void SetModes(const QStringList& modes) { SetModeList(modes); }

    // Raise the events as the real modem would.
    void ReceiveText(int n, const QString& text)
    {
        for (const QChar c : text)
            if (OnRxChar)
                OnRxChar(n, c.unicode());
    }
    void RaiseTxState(int state)
    {
        if (OnTxState)
            OnTxState(state);
    }

    // --- Record -----------------------------------------------------------
    std::vector<int> TXRequests;
    QString SentText;
    int ReadCount = 0;

    // --- The modem --------------------------------------------------------
    bool SetTX(int state) override
    {
        TXRequests.push_back(state);
        if (!CanTransmit && state != 0)
            return false;
        SetTXState(state != 0);
        return true;
    }
    void SendText(const QString& text) override { SentText += text; }
    int ReadFFT(int32_t* values, int count) override
    {
        if (!bActive() || Frames.empty() || count <= 0)
            return 0;
        const std::vector<int32_t>& frame = Frames[size_t(std::min<int>(ReadCount, int(Frames.size()) - 1))];
        ++ReadCount;
        const int filled = std::min<int>(count, int(frame.size()));
        std::copy(frame.begin(), frame.begin() + filled, values);
        return filled;
    }
    void SetwMode(int n, int mode) override
    {
        TModemControl::SetwMode(n, mode);
        if (OnMode)
            OnMode(n, wMode(n));
    }
};
