/*
 * Takes QSO data from a running MixW over DDE and hands it to QSO entry. Start arms a one-second
 * timer; the first tick that finds both the program and a conversation maker opens the
 * conversation, subscribes the items and asks once for the current call. After that, changes
 * arrive through OnItemChange, which sends the command item one way and the values the other. The
 * last call is a function static shared by successive links, while the flags and the list of
 * subscribed items belong to one link object.
 */
#include "MixWExtProg.h"
#include "DdeConversation.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_Msg.h"
#include <QToolButton>

namespace {
// Blanks and control characters off both ends, as DDE texts carry them.
QString trimDdeText(const QString& text)
{
    // The text kept is the half-open range b to e: " 599\r\n" has size 6, b stops at 1 and e at 4,
    // so mid(1, 3) gives "599".
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    // The e > b bound matters for a text of blanks only: b has already reached the end, and the
    // result is empty.
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

// Null when no QSO entry owner is registered, and also when the owner's window is of another
// class, so callers must test it.
TQSOEntryForm* mixWEntryForm()
{
    TActiveCallOwner* owner = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry);
    return owner ? dynamic_cast<TQSOEntryForm*>(owner->OwnerWindow()) : nullptr;
}

const QString kCallItem = QStringLiteral("Call");
const QString kCommandItem = QStringLiteral("Command");
}  // namespace

// Returned by reference so that a maker can be assigned from outside; as long as it tests false,
// TimerProc opens nothing.
TDdeConversationMaker& DdeConversationMaker()
{
    static TDdeConversationMaker maker;
    return maker;
}

bool DdeAvailable() { return static_cast<bool>(DdeConversationMaker()); }

QString& MixWLastCall()
{
    static QString call;
    return call;
}

QString MixWNoDdeText()
{
    return QStringLiteral("MixW needs DDE, which this system does not have: MixW cannot be linked here.");
}

// These spellings are matched again in MixWItemChange, so a renamed item must change in both
// places. "Changed" is subscribed but has no setter there, and its text is dropped.
const QStringList& TMixW_ExtProg::ItemNames()
{
    static const QStringList names = {"Call",    "Name",    "Qth", "Domain", "County", "IOTA",    "RstSnt", "RstRcv",
                                      "Manager", "Notes",   "Loc", "Khz",    "Mode",   "Command", "Changed"};
    return names;
}

TMixW_ExtProg::TMixW_ExtProg() : TExtProgData(epMixW) {}

TMixW_ExtProg::~TMixW_ExtProg()
{
    // The timer goes first, so no tick can reach TimerProc while the conversation is being taken
    // down.
    if (WorkTimer)
        WorkTimer->stop();
    CloseDdeLink();
}

void TMixW_ExtProg::Start()
{
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), Section());
    TExtProgData::Start(s.UseMode, s.RadioMode, s.CustomCATCommand, s.BeforeOpenCATCommand, s.AfterCloseCATCommand,
                        s.UseFreq, s.ViewName);
    FKhzReported = false;
    RunWorkTimer(1000, [this] { return TimerProc(); });
}

bool TMixW_ExtProg::TimerProc()
{
    if (!CheckPID())
        return false;
    // A missing maker does not count as a try: FTried stays false and a later tick can still open
    // the conversation.
    if (FTried || !DdeConversationMaker())
        return true;
    // Set before the attempt, so a failed open is not repeated every second.
    FTried = true;
    MixWDdeClientConv = DdeConversationMaker()();
    if (!MixWDdeClientConv || !MixWDdeClientConv->Open(QStringLiteral("MixW"), QStringLiteral("QSO")))
        return true;  // no DDE link while this link runs, and no message
    FOpen = true;
    // Set before the items are subscribed, so that a value reported on subscribing already finds
    // its handler.
    MixWDdeClientConv->OnItemChange = [this](const QString& item, const QString& text) {
        if (item == kCommandItem)
            MixWCommandChange(text);
        else
            MixWItemChange(item, text);
    };
    // Only accepted items are noted, and CloseDdeLink unsubscribes just those.
    for (const QString& item : ItemNames())
        if (MixWDdeClientConv->Advise(item))
            MixWClientItem << item;
    // The call is requested rather than awaited, because MixW may already hold one. The flag lets
    // it through even if it equals the last call of an earlier link.
    FFirstCall = true;
    MixWItemChange(kCallItem, MixWDdeClientConv->Request(kCallItem));
    return true;
}

void TMixW_ExtProg::MixWItemChange(const QString& item, const QString& text)
{
    const QString v = trimDdeText(text);
    if (item == kCallItem) {
        // A call that repeats the last one hands nothing over, so the
        // operator's own call in QSO entry stands; the first after the
        // conversation opens always goes.
        QString& last = MixWLastCall();
        // The flag is used up by whichever call comes first, repeated or not; later repeats are
        // then stopped.
        const bool first = FFirstCall;
        FFirstCall = false;
        if (v == last && !first)
            return;
        last = v;
        SetCall_QSOEntry(last, false);
        return;
    }
    using TSetter = void (TExtProgData::*)(const QString&);
    // Each item name is paired with the base class method that takes its text. An empty text is
    // passed on too, unlike for "Khz" below.
    static const std::pair<const char*, TSetter> setters[] = {
        {"Name", &TExtProgData::SetName_QSOEntry},     {"Qth", &TExtProgData::SetQTH_QSOEntry},
        {"Domain", &TExtProgData::SetState_QSOEntry},  {"County", &TExtProgData::SetCounty_QSOEntry},
        {"IOTA", &TExtProgData::SetIOTA_QSOEntry},     {"RstSnt", &TExtProgData::SetRSTS_QSOEntry},
        {"RstRcv", &TExtProgData::SetRSTR_QSOEntry},   {"Manager", &TExtProgData::SetVia_QSOEntry},
        {"Notes", &TExtProgData::SetInfo_QSOEntry},    {"Loc", &TExtProgData::SetLocator_QSOEntry},
        {"Mode", &TExtProgData::SetMode},
    };
    for (const auto& [name, setter] : setters)
        if (item == QLatin1String(name)) {
            (this->*setter)(v);
            return;
        }
    if (item != QLatin1String("Khz") || !UseFreqFromExtProg() || v.isEmpty())
        return;
    bool ok = false;
    // "14070" becomes 14070000 Hz; "14070.5" does not convert, and like a negative number it leads
    // to the message below.
    const qlonglong khz = v.toLongLong(&ok);
    if (ok && khz >= 0) {
        SetFreq(uint64_t(khz) * 1000u);
        return;
    }
    // The frequency stays; told once per link, not at every change.
    if (!FKhzReported) {
        // Raised before the message is shown, so a further bad value meanwhile brings no second
        // one.
        FKhzReported = true;
        MSG(QStringLiteral("MixW reports the frequency \"") + v +
                QStringLiteral("\", which is no whole number of kilohertz: the radio's frequency is left as it is!"),
            QStringLiteral("MixW error!"), MB_OK | MB_ICONWARNING, false);
    }
}

void TMixW_ExtProg::MixWCommandChange(const QString& text)
{
    // The comparison is exact after trimming: "save" does nothing.
    if (trimDdeText(text) != QLatin1String("Save"))
        return;
    // Clicking the button takes the same path as the operator's own press, and Qt ignores the
    // click while the button is disabled.
    if (TQSOEntryForm* form = mixWEntryForm(); form && form->SaveButton)
        form->SaveButton->click();
}

void TMixW_ExtProg::CloseDdeLink()
{
    // Makes a second call harmless. A conversation that failed to open is also held here and is
    // released below.
    if (!MixWDdeClientConv)
        return;
    // The handler captures this link, so it is removed before unsubscribing can report anything
    // more.
    MixWDdeClientConv->OnItemChange = nullptr;
    for (const QString& item : MixWClientItem)
        MixWDdeClientConv->Unadvise(item);
    MixWClientItem.clear();
    MixWDdeClientConv.reset();
    // FTried is left set, so a later tick does not reopen the conversation.
    FOpen = false;
}
