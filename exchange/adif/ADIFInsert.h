#pragma once
// A parsed ADIF record stored as a new QSO through the QSO entry window
// (the DM780 link's record procedure).
#include "Utils/core/ZrException.h"

class TADIFRecord;
class TZrDataSet;

class EADIFRecordError : public EZrException {
public:
    using EZrException::EZrException;
};

// Inserts the record into the log data set: the QSO entry window's line
// edits when its call is the record's CALL, then CALL, QSO_DATE, TIME_ON,
// FREQ (else the radio's), MODE (else the radio's), SUBMODE and the texts.
// The spot windows pause (ExchangeHooks) and the Call change handler of
// LogModule() is detached meanwhile. True, doing nothing, when the QSO entry window does not
// exist. A QSO_DATE or TIME_ON that is not a valid date or time is refused
// before anything changes: EADIFRecordError, which the reader reports with
// the record's offset.
bool InsertParsedADIFRecord(const TADIFRecord& record, TZrDataSet& logDataSet);
