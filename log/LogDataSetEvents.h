#pragma once
// The handlers of the log data set: the defaults of a new row, the country
// data of a changed call, the completion of a row before it is stored, the
// follow-up after it is stored or deleted (the worked/confirmed statistics,
// then the log's listeners: the windows, then the follow-up steps in their
// order), the QSL flag dates, the calculated QSL columns and the display
// texts. What they reach above the log library goes through LogListeners()
// (what happened) and LogHost() (questions).
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

class TLogDataModule;
class TZrDataSet;

// Fills module.DataSetHandlers (all but the frequency's display and text
// entry, which come with the main window's frequency format). The handlers
// keep their state with the module's handlers, so they live as long as it.
void InstallLogDataSetEvents(TLogDataModule& module);
// Empties module.DataSetHandlers.
void UninstallLogDataSetEvents(TLogDataModule& module);

// The band rule of a new row, which the before-post handler applies and
// AppendQSO applies to a frequency it was given. Transmit side: a BandADIF
// gives BandType (and Freq when it has none; a Freq of another band is
// warned about); else a Freq gives BandType and BandADIF; else all three
// are emptied. Receive side: Freq_Rx 0 empties BandADIF_Rx, otherwise an
// empty BandADIF_Rx becomes the band of Freq_Rx.
void DeriveNewQSOBand(TZrDataSet& dataSet);
void DeriveNewQSORxBand(TZrDataSet& dataSet);

// The "contactinfo" datagram of a stored QSO: the layout of the contest
// loggers' broadcast byte for byte, every value XML-escaped, as UTF-8 (the
// encoding it declares). `field` gives a log field's value by name.
struct TContactInfoStation {
    QString MyCall;
    int RadioNr = 1;
    QString StationName;  // the computer's host name
    QString ID;           // a new GUID in hexadecimal
};
QByteArray GetContactInfoXml(const std::function<QVariant(const QString&)>& field, const TContactInfoStation& station);

// The letters of a calculated QSL column: the paper legend's letter when
// the paper flag is set ("B"/"BURO" B, "D"/"DIRECT" D, "G"/"GLOBAL" G,
// empty P, any other none), then L, E, C and H for the services' flags.
QString QSLLegendLetters(bool paper, const QString& legend, bool lotw, bool eqsl, bool clublog, bool hamlog);

// A stored time of day: a value of 1 or more keeps only its time of day,
// then the seconds are dropped. Null stays null.
QVariant LogTimeToMinute(const QVariant& time);
