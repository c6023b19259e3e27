/*
 * Turns decoded messages into table rows and decides which station to answer or call. AddDecode
 * parses a decode, rates its call, drops unwanted ones and appends the rest to the model;
 * EndDecode then works on the rows gathered so far. It first follows up a running automatic call,
 * then tries to answer a station calling us, and only then starts a new call. Replies take two
 * steps: PrepareReply builds SendPacket and notes the row in FReplyRow, and SendReply sends the
 * packet and empties it. FDoAutoCall and FAutoCallTryCount carry the running call from one period
 * to the next.
 */
#include "JTActiveCalls.h"
#include "WSJTExtProg.h"
#include "app/log/CallStatus.h"
#include "qso/call/ActiveCall.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The QPointer turns null by itself when the window is destroyed, so the accessors below do not
// hand out a dangling pointer.
QPointer<TJTActiveCallsForm>& formPointer()
{
    static QPointer<TJTActiveCallsForm> form;
    return form;
}

// A call list entry: the call itself, or a mask where "*" is any run of
// characters and "?" any one.
bool matchesMask(const QString& call, const QString& mask)
{
    if (call.compare(mask, Qt::CaseInsensitive) == 0)
        return true;
    QString pattern;
    // Characters other than the two wildcards are escaped, so a "/" or "." in a call stays
    // literal. The mask "R?1*" becomes "R.1.*", which matches RA1ABC but not RA3ABC.
    for (const QChar c : mask)
        pattern += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
    return re.match(call).hasMatch();
}

QString qsoEntryCall() { return ActiveCall() ? ActiveCall()->GetQSOEntryCall() : QString(); }
bool qsoEntryExists() { return ActiveCallOwner(TActiveCallOwnerKind::QSOEntry) != nullptr; }
}  // namespace

bool IsJTReport(const QString& text)
{
    // The length is exact: "-07" passes, while "-7" and "R-07" do not.
    return text.size() == 3 && (text[0] == u'+' || text[0] == u'-') && text[1].isDigit() && text[2].isDigit();
}

bool IsGrid4(const QString& text)
{
    // "RR73" also has this shape, so a caller that may meet it as a sign-off must rule it out
    // first, as ParseJTMessage does for messages that are not CQs.
    return text.size() == 4 && text[0] >= u'A' && text[0] <= u'R' && text[1] >= u'A' && text[1] <= u'R' &&
           text[2].isDigit() && text[3].isDigit();
}

// Call becomes the station that sent the message. IsCQ is wider than its name: it is also set for
// a closing message, whose sender is about to be free.
TJTMessageParse ParseJTMessage(const QString& message, const QString& myCall)
{
    TJTMessageParse p;
    QStringList words = message.split(u' ', Qt::SkipEmptyParts);
    for (QString& w : words) {
        w.replace(QStringLiteral("<...>"), QStringLiteral("???"));
        w.remove(u'<');
        w.remove(u'>');
    }
    p.WordCount = int(words.size());
    // Call stays empty here, which makes AddDecode drop the decode.
    if (words.size() < 2)
        return p;
    if (words[0] == QLatin1String("CQ")) {
        if (words.size() == 2) {
            p.Call = words[1];
        } else if (IsGrid4(words.last())) {
            // Counting from the end skips a directed-call word: "CQ DX K1ABC FN42" gives K1ABC and
            // FN42.
            p.Call = words[words.size() - 2];
            p.Grid = words.last();
        } else {
            p.Call = words.last();
        }
        p.IsCQ = true;
        return p;
    }
    p.IsMyCall = !myCall.isEmpty() && words.contains(myCall);
    // The addressee comes first and the sender second, so "K1ABC W9XYZ EN37" gives W9XYZ.
    p.Call = words[1];
    if (words.size() == 3 && words[2] != QLatin1String("RR73") && words[2] != QLatin1String("73") && IsGrid4(words[2]))
        p.Grid = words[2];
    const QString& last = words.last();
    p.IsCQ = last == QLatin1String("73") || last == QLatin1String("RR73") || last == QLatin1String("RRR");
    return p;
}

bool InAutoCallList(const QString& call, const QStringList& calls)
{
    // The scan stops at the first entry that fits. Case is ignored, and empty entries are skipped.
    for (const QString& entry : calls)
        if (!entry.isEmpty() && matchesMask(call, entry))
            return true;
    return false;
}

// Rows are filtered first, then a call-list hit or the typed call returns at once, and the
// remaining rows compete by status.
int ChooseAutoCall(const std::vector<TJTCallRow>& rows, const TAutoCallChoice& choice)
{
    int chosen = -1;
    uint64_t best = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        const TJTCallRow& r = rows[size_t(i)];
        const int words = int(r.Message.split(u' ', Qt::SkipEmptyParts).size());
        // "CQ K1ABC FN42" has three words and passes; "CQ DX K1ABC FN42" has four and is passed
        // over.
        if (!r.IsCQ || r.IsMyCall || words < 2 || words > 3 || !choice.EntryExists)
            continue;
        if (!choice.EntryCall.isEmpty() && choice.EntryCall != r.Call)
            continue;
        // Bit 0x4000 rules a row out unconditionally, while 0x8000 and 0x10000 do so only with
        // their hide option set.
        if ((r.CountryStatus & 0x4000u) || ((r.CountryStatus & 0x8000u) && choice.HideBandWorked) ||
            ((r.CountryStatus & 0x10000u) && choice.HideWorked))
            continue;
        // Tested before the mask, so a listed call wins even if none of its status bits are
        // enabled.
        if (InAutoCallList(r.Call, choice.Calls))
            return i;
        const uint64_t value = uint64_t(r.CountryStatus) & choice.Mask;
        if (value == 0)
            continue;
        // A typed call that differs was rejected above, so with a call in the entry this returns
        // its first row that passes. The ranking below matters only when the entry is empty.
        if (choice.EntryCall == r.Call)
            return i;
        // Plain number comparison lets the highest bit decide: 0x2000 alone beats 0x1000 and
        // 0x0800 together, which make 0x1800.
        if (value > best) {
            best = value;
            chosen = i;
        }
    }
    return chosen;
}

// --- Model -----------------------------------------------------------------------

namespace {
const char* const kJTColumns[] = {"Call", "Grid", "DB", "DT", "DF", "Message", "Mode"};
}

// A valid parent gets 0 because the table is flat and its cells have no children.
int TJTCallsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TJTCallsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 7; }

QVariant TJTCallsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const TJTCallRow& r = FRows[size_t(index.row())];
    switch (index.column()) {
    case 0: return r.Call;
    case 1: return r.Grid;
    case 2: return FormatReport(QString::number(r.DB));
    case 3: return QString::number(r.DeltaTime, 'f', 1);
    case 4: return r.DeltaFreq;
    case 5: return r.Message;
    default: return r.ModeStr;
    }
}

QVariant TJTCallsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 7)
        return QString::fromLatin1(kJTColumns[section]);
    return {};
}

void TJTCallsModel::Append(const TJTCallRow& row)
{
    const int at = int(FRows.size());
    // The range covers the one new row, and the push must happen between the begin and end calls
    // for attached views to stay in step.
    beginInsertRows(QModelIndex(), at, at);
    FRows.push_back(row);
    endInsertRows();
}

void TJTCallsModel::Clear()
{
    // With no rows the range below would run from 0 to -1, which Qt does not accept.
    if (FRows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(FRows.size()) - 1);
    FRows.clear();
    endRemoveRows();
}

// --- Window -------------------------------------------------------------------------

TJTActiveCallsForm::TJTActiveCallsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JTActiveCallsForm"));
    setWindowTitle(QStringLiteral("Active calls for JT65/JT9/FT8... modes"));
    Model = new TJTCallsModel(this);
    CallsGrid = new QTableView(this);
    CallsGrid->setObjectName(QStringLiteral("CallsGrid"));
    CallsGrid->setModel(Model);
    CallsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CallsGrid->verticalHeader()->hide();
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAlignment(Qt::AlignCenter);
    StatusBar->setStyleSheet(QStringLiteral("background: #FF2400; color: black; font-weight: bold;"));
    StatusBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CallsGrid);
    layout->addWidget(StatusBar);
    connect(CallsGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { PrepareReply(index.row(), true); });
    SetAutoCallMask();
    // CountDecodes keeps its initial 3 when no view settings are available.
    if (const auto& viewIni = StationHooks().ViewIni; viewIni && viewIni())
        CountDecodes = viewIni()->ReadInteger(QStringLiteral("JTActiveCallsForm"), QStringLiteral("CountDecodes"), 3, false);
    formPointer() = this;
}

TJTActiveCallsForm::~TJTActiveCallsForm()
{
    SendPacket.clear();
    // Each constructor call takes over the pointer, so an older window must not clear the entry of
    // a newer one.
    if (formPointer() == this)
        formPointer() = nullptr;
}

void TJTActiveCallsForm::SetTxEnabled(bool value)
{
    FTxEnabled = value;
    StatusBar->setVisible(value);
}

void TJTActiveCallsForm::SetStatusText(const QString& text)
{
    StatusBar->setText(text);
    StatusBar->show();
}

// Setting the same call again keeps the count. A new call starts at 1 because its first reply
// counts as a try.
void TJTActiveCallsForm::SetDoAutoCall(const QString& call)
{
    if (call == FDoAutoCall)
        return;
    FDoAutoCall = call;
    FAutoCallTryCount = 1;
}

void TJTActiveCallsForm::SetAutoCallMask()
{
    // The bit values are also the ranking: ChooseAutoCall compares the masked status as a number,
    // so NewCountry outranks the rest.
    static const std::pair<const char*, uint32_t> conditions[] = {
        {"NewCountry", 0x2000}, {"NewBandMode", 0x1000}, {"NewBand", 0x0800}, {"NewMode", 0x0400},
        {"NewModeOnThisBand", 0x0200}, {"NotCfm", 0x0100}, {"NotCfmBandMode", 0x0080}, {"NotCfmBand", 0x0040},
        {"NotCfmMode", 0x0020}, {"NotCfmModeOnThisBand", 0x0010}, {"NewCall", 0x0008}, {"NewCall2", 0x0004},
        {"NewCall3", 0x0002},
    };
    AutoCallMask = 0;
    const auto& viewIni = StationHooks().ViewIni;
    const TZrIniFile* ini = viewIni ? viewIni() : nullptr;
    const QString section = QStringLiteral("AutoCallSetup");
    for (const auto& [key, bit] : conditions) {
        // Only NewCountry defaults to on, so without a settings file the mask is 0x2000.
        const bool on = ini ? ini->ReadBool(section, QString::fromLatin1(key), bit == 0x2000) : bit == 0x2000;
        if (on)
            AutoCallMask |= bit;
    }
    const QString calls = ini ? ini->ReadString(section, QStringLiteral("Calls"), QString()) : QString();
    const QString hide = ini ? ini->ReadString(section, QStringLiteral("HideCalls"), QString()) : QString();
    AutoCalls = calls.split(u';', Qt::SkipEmptyParts);
    AutoHideCalls = hide.split(u';', Qt::SkipEmptyParts);
    const bool tryCall = ini && ini->ReadBool(section, QStringLiteral("TryCall"), false);
    // A count of 0 makes EndDecode skip the follow-up of a running call.
    AutoCallTryCount = tryCall ? ini->ReadInteger(section, QStringLiteral("TryCallCount"), 1, false) : 0;
}

void TJTActiveCallsForm::AddDecode(const TJTCallRow& decoded, const QString& myCall, const QString& selectedDXCall,
                                   const QString& linkMode, uint64_t linkFreqHz)
{
    const TJTMessageParse p = ParseJTMessage(decoded.Message, myCall);
    TJTCallRow row = decoded;
    row.Call = p.Call;
    row.Grid = p.Grid;
    row.IsCQ = p.IsCQ;
    row.IsMyCall = p.IsMyCall;
    row.IsSelectedDXCall = !p.Call.isEmpty() && p.Call == selectedDXCall;
    row.ModeStr = linkMode;
    // The two high bits mark rows that were not rated: 0x10000000 for no call, 0x20000000 for an
    // unknown mode or the word TNX taken as a call. Either one drops the decode below.
    if (p.Call.isEmpty())
        row.CountryStatus = 0x10000000u;
    else if (!linkMode.isEmpty() && p.Call != QLatin1String("TNX"))
        row.CountryStatus = GetCallCountryStatus(p.Call, GetADIFBandFromFreq(double(linkFreqHz) / 1e6), linkMode);
    else
        row.CountryStatus = 0x20000000u;
    if (row.CountryStatus & (0x20000000u | 0x10000000u))
        return;
    // Hidden calls never enter the model, so EndDecode cannot pick them either.
    if (InAutoCallList(row.Call, AutoHideCalls))
        return;
    Model->Append(row);
}

void TJTActiveCallsForm::PrepareReply(int row, bool send)
{
    TWSJT_ExtProg* link = ActiveWSJTLink();
    // The range check also covers a remembered FReplyRow that no longer exists because the table
    // was cleared.
    if (!link || row < 0 || row >= int(Model->Rows().size()))
        return;
    const TJTCallRow& r = Model->Rows()[size_t(row)];
    TWSJTReplyData d;
    d.Time = r.TimeMessage;
    d.snr = r.DB;
    d.Delta_time = r.DeltaTime;
    d.Delta_frequency = r.DeltaFreq;
    d.Mode = r.TxModeBytes;
    d.Message = r.MessageBytes;
    d.Low_confidence = r.LowConfidence;
    SendPacket = BuildWSJTReply(link->Id, d);
    FReplyRow = row;
    if (send)
        SendReply();
}

void TJTActiveCallsForm::SendReply()
{
    TWSJT_ExtProg* link = ActiveWSJTLink();
    if (!link || SendPacket.isEmpty())
        return;
    // The row is checked again since the table may have changed after the packet was built; the
    // packet is sent in either case.
    if (FReplyRow >= 0 && FReplyRow < int(Model->Rows().size()))
        link->SetCall_QSOEntry(Model->Rows()[size_t(FReplyRow)].Call, true);
    link->SendToPeer(SendPacket);
    // Emptying the packet makes a second SendReply do nothing until another reply is prepared.
    SendPacket.clear();
}

void TJTActiveCallsForm::StopAutoCall()
{
    if (TWSJT_ExtProg* link = ActiveWSJTLink()) {
        link->SetCall_QSOEntry(QString(), true);
        link->HaltTx();
    }
    // Done even without a link. It lets the later steps of EndDecode run in the same pass, and
    // choosing the same station again restarts its count at 1.
    FDoAutoCall.clear();
}

void TJTActiveCallsForm::RepeatReply()
{
    // Nothing is sent while transmission is enabled. FReplyRow must already point at the station's
    // current row.
    if (!FTxEnabled)
        PrepareReply(FReplyRow, true);
}

void TJTActiveCallsForm::EndDecode()
{
    const std::vector<TJTCallRow>& rows = Model->Rows();
    if (UseAutoCall && !FDoAutoCall.isEmpty() && AutoCallTryCount > 0) {
        int found = -1;
        // Takes the first row in which the called station addresses us, calls CQ or signs off; its
        // traffic with others is ignored.
        for (int i = 0; i < int(rows.size()) && found < 0; ++i)
            if (rows[size_t(i)].Call == FDoAutoCall && (rows[size_t(i)].IsMyCall || rows[size_t(i)].IsCQ))
                found = i;
        if (found < 0) {
            // A station not heard does not raise the count, so the call ends here only if the
            // limit was already reached.
            if (FAutoCallTryCount == AutoCallTryCount)
                StopAutoCall();
        } else {
            const TJTCallRow& r = rows[size_t(found)];
            FReplyRow = found;
            if (r.IsCQ && !r.IsMyCall) {
                // Still calling CQ means it has not answered us. With a limit of 3 the count goes
                // 1, 2, 3 over two repeats, and the next CQ stops the call.
                if (FAutoCallTryCount < AutoCallTryCount) {
                    RepeatReply();
                    ++FAutoCallTryCount;
                } else {
                    StopAutoCall();
                }
            } else if (r.IsMyCall && !r.IsCQ) {
                // The station is answering, so the tries start afresh. A sign-off sent to us sets
                // both flags and enters neither branch.
                RepeatReply();
                FAutoCallTryCount = 1;
            }
        }
    }
    DoAutoAnswer = false;
    // Read after the follow-up, because StopAutoCall may just have passed an empty call to the
    // entry.
    const QString entryCall = qsoEntryCall();
    if (FDoAutoCall.isEmpty() && UseAutoAnswer && !Transmitting) {
        for (int i = 0; i < int(rows.size()); ++i) {
            const TJTCallRow& r = rows[size_t(i)];
            // The first station calling us wins, unless another call is typed in the entry.
            // Sign-offs are left out by the IsCQ test.
            if (r.IsMyCall && !r.IsCQ && qsoEntryExists() && (entryCall.isEmpty() || entryCall == r.Call)) {
                PrepareReply(i, true);
                DoAutoAnswer = true;
                break;
            }
        }
    }
    if (FDoAutoCall.isEmpty() && !DoAutoAnswer && UseAutoCall && !Transmitting) {
        TAutoCallChoice choice;
        choice.Mask = AutoCallMask;
        choice.Calls = AutoCalls;
        choice.EntryCall = entryCall;
        choice.EntryExists = qsoEntryExists();
        const int chosen = ChooseAutoCall(rows, choice);
        if (chosen >= 0) {
            // Built but not sent yet, so that FDoAutoCall already names the station when the
            // packet goes out.
            PrepareReply(chosen, false);
            SetDoAutoCall(rows[size_t(chosen)].Call);
            SendReply();
        }
    }
}

TJTActiveCallsForm* JTActiveCallsForm() { return formPointer().data(); }

TJTActiveCallsForm* CreateJTActiveCallsForm(QWidget* parent)
{
    // The constructor registers the window itself, so the result of new is not stored. If a window
    // is open, it is returned and the parent argument is ignored.
    if (!formPointer())
        new TJTActiveCallsForm(parent);
    return formPointer().data();
}
