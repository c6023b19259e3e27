#pragma once
// Topics: a failure a back end met (TBackEndFailure) and the failure event
//         every back end has at its base (TBackEnd): radio drivers, the
//         serial port, the rotor, the GPS receiver, the WinKeyer, the CAT
//         emulation port and the PTT watch. Back-end code shows no box: it
//         reports here, and the radio facade shows the report once.
#include "Utils/core/Utils_Msg.h"
#include <QString>
#include <cstdint>
#include <functional>

// The report as the operator reads it: the box's text, caption and style;
// Wait as MSG's (a report from a worker thread without it does not wait).
struct TBackEndFailure {
    QString Text;
    QString Caption;
    uint32_t Flags = MB_OK;
    bool Wait = true;
};

using TBackEndFailureEvent = std::function<void(const TBackEndFailure&)>;

class TBackEnd {
public:
    virtual ~TBackEnd() = default;
    // Set by the owner to take the reports itself. Empty: each report is
    // shown once by the radio facade (ShowBackEndFailure, radio/RadioFailure.h),
    // on the main thread; a report made while the object is being made
    // has no owner yet and is always shown so.
    TBackEndFailureEvent OnFailure;

protected:
    void ReportFailure(const QString& text, const QString& caption = QString(), uint32_t flags = MB_OK,
                       bool wait = true) const;
};

// The report of back-end code that has no object of its own (the OmniRig
// connection, the CW and PTT ports): shown as an empty OnFailure shows it.
void ReportBackEndFailure(const QString& text, const QString& caption = QString(), uint32_t flags = MB_OK,
                          bool wait = true);
