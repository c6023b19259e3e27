#pragma once
// The decodes window's rules without a window: what a decoded message says,
// the row of a decode, the hide and call lists, the automatic choice of a
// station to call or answer, the view filters, the columns, a cell's look
// and the sort order.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// What a decoded message says.
struct TJTMessageParse {
    QString Call, Grid;
    bool IsCQ = false, IsMyCall = false;
    int WordCount = 0;
};
TJTMessageParse ParseJTMessage(const QString& message, const QString& myCall);
// "+" or "-" and two digits.
bool IsJTReport(const QString& text);
// Four characters: two letters A-R, two digits.
bool IsGrid4(const QString& text);

// One row of the decodes table.
struct TJTCallRow {
    QString Call, Grid;
    int32_t DB = 0;
    double DeltaTime = 0;
    uint32_t DeltaFreq = 0;
    QString ModeStr, Message, TxMode;
    uint32_t TimeMessage = 0;
    bool LowConfidence = false;
    uint32_t CountryStatus = 0;
    bool IsCQ = false, IsMyCall = false, IsSelectedDXCall = false;
    bool LoTWUser = false, eQSLUser = false, HamlogUser = false;
    QString Country;    // main prefix
    int32_t Distance = 0;  // km
    QByteArray MessageBytes, TxModeBytes;  // as received: a Reply carries them back unchanged
};

// The call-list test of auto call: equal, or matching an entry as a mask
// ("*" any run of characters, "?" any one).
bool InAutoCallList(const QString& call, const QStringList& calls);
// The hide-list test: an entry is a mask of the program's mask scanner
// that must match the whole call.
bool InHideCallsList(const QString& call, const QStringList& masks);
// The auto-call choice among `rows`: the index of the row to call, -1 for
// none. Call list first, then the call typed in QSO entry, then the highest
// masked status; the first of equals wins.
struct TAutoCallChoice {
    uint64_t Mask = 0;
    QStringList Calls;
    QString EntryCall;  // the QSO entry call edit
    bool EntryExists = true;
    bool HideBandWorked = false, HideWorked = false;
};
int ChooseAutoCall(const std::vector<TJTCallRow>& rows, const TAutoCallChoice& choice);

// The follow-up of a running automatic call at the end of a period.
enum class TAutoCallFollowUp { Nothing, Repeat, RepeatAndReset, GiveUp };
struct TAutoCallFollowUpResult {
    TAutoCallFollowUp Action = TAutoCallFollowUp::Nothing;
    int Row = -1;  // the row of the called station, -1 when not heard
};
// The automatic answer at the end of a period: the first row that calls
// us and is no CQ, while QSO entry is open and its call is empty or that
// row's call; -1 for none.
int ChooseAutoAnswer(const std::vector<TJTCallRow>& rows, const QString& entryCall, bool entryExists);

TAutoCallFollowUpResult AutoCallFollowUp(const std::vector<TJTCallRow>& rows, const QString& doAutoCall, int tryCount,
                                         int tryLimit);

// The auto-call conditions of the setup dialog: key, default, status bit.
struct TAutoCallCondition {
    const char* Key;
    const char* Caption;
    bool Default;
    uint32_t Bit;
};
const std::vector<TAutoCallCondition>& AutoCallConditions();

// The view filters of the pop-up menu.
struct TJTViewFilters {
    bool HideWorked = false, HideBand = false, HideBandMode = false;
    QStringList HideContinents;  // "EU", "AS", "NA", "SA", "AF", "OC"
    bool HideCallsNotForAlarmed = false, HideCallsNotForColored = false;
    bool OnlyAlarmed = false, OnlyColored = false, OnlyCQ = false;
    bool OnlyLoTW = false, OnlyeQSL = false, OnlyHamlog = false;
    bool NotUsersNotForAlarmed = false, NotUsersNotForColored = false;
};
// True when a decode (users flags filled) of that continent is listed.
// `alarmed`: its spot alarm status is a new call or better; `coloured`: a
// highlighted new or not-confirmed status bit is set. Decodes of the own
// call or the selected DX call skip the filters.
bool JTDecodeListed(const TJTCallRow& row, const QString& continent, bool alarmed, bool coloured,
                    const TJTViewFilters& filters);

// The columns of the decodes grid, in design order.
enum TJTColumn {
    jtcCall, jtcGrid, jtcDB, jtcDeltaTime, jtcDeltaFreq, jtcMessage, jtcModeStr, jtcLoTWUser, jtcEQSLUser,
    jtcHamlogUser, jtcCountry, jtcDistance, jtcColumnCount
};
// Field name of a column (as the sort order names it) and its title.
QString JTColumnField(int column);
QString JTColumnTitle(int column);
// The LoTW, eQSL and Hamlog columns, and the row's flag of such a column.
bool IsJTUserColumn(int column);
bool JTUserFlag(const TJTCallRow& row, int column);

// How a cell is drawn while a WSJT-X family link is active. Invalid
// colours leave the grid's own.
struct TJTCellLook {
    QColor FontColor, Background;
    bool Bold = false, Italic = false, Underline = false;
    bool Blank = false;  // a user column showing nothing
};
TJTCellLook JTCellLook(const TJTCallRow& row, int column);

// The sort order of the table: a field and then Call, both in one
// direction; empty Field: table order.
struct TJTSortOrder {
    QString Field;
    bool Descending = false;
};
QString JTSortOrderText(const TJTSortOrder& order);
TJTSortOrder JTSortOrderFromText(const QString& text);
// A title click: Message clears the order; another column sorts by it,
// descending when it was sorted ascending.
TJTSortOrder JTSortOrderAfterTitleClick(const TJTSortOrder& current, int column);
