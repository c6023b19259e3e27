#pragma once
// What the DX information windows read from their pages, as pure functions
// over the page text: the announced DX operations, the 425 DX News calendar
// and search, DX Summit's spot list and its address, and Velmor's managers.
// Every parser walks the page by positions, so a page of n rows costs n.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Numeric character references and "&amp;", "&apos;", "&lt;", "&gt;",
// "&quot;" decoded; every other named reference ("&nbsp;") stays.
QString DecodeWebCharacterReferences(const QString& text);

// The worked/confirmed mark of a call's country today: "New", "Wkd",
// "Cfm"; empty when the call resolves to no country.
QString CfmOfCall(const QString& call);
// The same for a main prefix (empty for an empty prefix).
QString CfmOfMainPrefix(const QString& mainPrefix);
// The main prefix of the leading call-sign run (digits, A-Z, "/") of a text
// today; empty when none resolves.
QString MainPrefixOfLeadingCall(const QString& text);

// --- Announced DX operations ----------------------------------------------------------

struct TADXORow {
    QString BeginDate, EndDate, DXCCName, DXCall, Link, QSLVia, ReportedBy, Info;
};
// The text after the month header's row, entities decoded; empty without it.
QString ADXOTableText(const QString& page);
QList<TADXORow> ParseADXORows(const QString& tableText);

// --- 425 DX News ---------------------------------------------------------------------------

struct TDX425Row {
    QString TimePeriod, Call, Expedition;
    int Ref = 0;
};
// False when the header or the footer marker is missing. Rows with fewer
// than four lines or a bulletin number that is not a whole number are skipped.
bool ParseDX425Calendar(const QString& page, QList<TDX425Row>& rows, int* skipped = nullptr);
// The HTML from "Search results for:" on; empty without it.
QString DX425SearchResult(const QString& page);

// --- DX Summit -------------------------------------------------------------------------------

struct TDXSummitQuery {
    QString Call;
    bool DE = false;  // the spotter's call instead of the DX call
    QStringList Bands, Modes;
    QString Count = QStringLiteral("10");
    QDate From, To;
};
// The request address on `base` (scheme and host).
QString DXSummitURL(const QString& base, const TDXSummitQuery& query);

struct TDXSummitSpot {
    QString SpotterCall, DXCall, Info;
    bool HasFreq = false;
    double FreqKHz = 0;
    QDate Date;
    int SecondsOfDay = -1;  // -1: no time
};
// The spots of a JSON answer (an array of records, or an object holding
// one); false when the answer is no JSON list.
bool ParseDXSummitSpots(const QByteArray& answer, QList<TDXSummitSpot>& spots);

// --- Velmor ----------------------------------------------------------------------------------

struct TVelmorRow {
    QString Manager, Year, InfoBy;
};
// False when the page has no header for the call.
bool ParseVelmorPage(const QString& page, const QString& call, QList<TVelmorRow>& rows);
// The reset row's first cell.
inline QString VelmorNotFoundText() { return QStringLiteral("Manager not found"); }
// Insert takes only a manager: not empty, not "NOT FOUND", not the reset row.
bool VelmorManagerInsertable(const QString& cell);
