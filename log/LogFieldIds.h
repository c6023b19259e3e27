#pragma once
// Log field identifiers (positions in the log field table) that the QSO
// entry window and the call-book look-ups name.
enum : int {
    lfNextCall = -1, lfCall = 1, lfRSTR = 9, lfRSTS = 10, lfName = 11, lfQTH = 12, lfVia = 14, lfWWLoc = 16,
    lfIOTA = 20, lfEMail = 21, lfUser1 = 22, lfUser2 = 23, lfUser3 = 24, lfContestName = 34,
    lfContestNrSend = 35, lfContestNrReceive = 36, lfPropagationMode = 37, lfOperator = 38, lfMyState = 39,
    lfMyCounty = 40, lfMyIOTA = 41, lfMyLocator = 42, lfMyWFF = 43, lfMyRIG = 44, lfMyPower = 45,
    lfMyAnt = 46, lfWFF = 47, lfState = 67, lfCounty = 68
};
