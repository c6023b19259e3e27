#pragma once
// A parsed ADIF record stored as a new QSO through the QSO entry window
// (the DM780 link's record procedure).
#include "Utils/core/ZrException.h"

class TADIFRecord;
class TLogDataModule;

class EADIFRecordError : public EZrException {
public:
    using EZrException::EZrException;
};

// Stores the record as a new QSO of the module (TLogDataModule::AppendQSO):
// the QSO entry window's line edits when its call is the record's CALL,
// then CALL, QSO_DATE, TIME_ON, FREQ (else the radio's; its band follows
// it), MODE (else the radio's), SUBMODE and the texts; once it is stored
// the QSO entry's call is cleared. True, doing nothing, when the QSO entry
// window does not exist. A QSO_DATE or TIME_ON that is not a valid date or
// time is refused before anything changes: EADIFRecordError, which the
// reader reports with the record's offset; so is a call the received-value
// rules refuse (EReceivedQSORefused). A failed write throws.
bool InsertParsedADIFRecord(const TADIFRecord& record, TLogDataModule& module);
