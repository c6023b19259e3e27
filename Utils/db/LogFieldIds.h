#pragma once
// Log field identifiers: positions in the log field table (log/LogFields.h),
// by which the QSO entry window, the look-ups and a QSO's writers
// (QSOValues.h) name the log's fields.
enum : int {
    lfNextCall = -1, lfCall = 1, lfDateQSO = 2, lfTimeQSO = 3, lfFreq = 4, lfBandADIF = 5, lfBandType = 6, lfMode = 7,
    lfSubMode = 8, lfRSTR = 9, lfRSTS = 10, lfName = 11, lfQTH = 12, lfInfo = 13, lfVia = 14, lfWWLoc = 16,
    lfIOTA = 20, lfEMail = 21, lfUser1 = 22, lfUser2 = 23, lfUser3 = 24, lfContestName = 34,
    lfContestNrSend = 35, lfContestNrReceive = 36, lfPropagationMode = 37, lfOperator = 38, lfMyState = 39,
    lfMyCounty = 40, lfMyIOTA = 41, lfMyLocator = 42, lfMyWFF = 43, lfMyRIG = 44, lfMyPower = 45,
    lfMyAnt = 46, lfWFF = 47, lfState = 67, lfCounty = 68, lfContestMults = 75, lfContestPoints = 76,
    lfDateQSO_Off = 81, lfTimeQSO_Off = 82, lfFreq_Rx = 83, lfBandADIF_Rx = 84
};

// Entries of the log field table (0 is the key).
constexpr int LogFieldCountConst = 100;
