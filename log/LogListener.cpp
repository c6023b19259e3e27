/*
 * Keeps the listener list steady while an event is dispatched. Add, Put and PutStep all end in
 * Place, which queues its item while FDepth is above zero, and Remove only marks entries. Settle
 * drops the marked entries and places the queued ones once no dispatch is running.
 */
#include "LogListener.h"
#include "LogHost.h"
#include "log/dataset/ZrDataSet.h"
#include <algorithm>

QVariant TLogPosted::Value(const QString& field) const
{
    if (!DataSet || !After)
        return QVariant();
    const int i = DataSet->FieldIndex(field);
    // Null also when the record holds fewer values than the data set has fields.
    return i < 0 || size_t(i) >= After->Values.size() ? QVariant() : (*After)[i];
}

const QString& TLogPosted::ADIF() const
{
    if (!FADIFMade)
        FADIF = LogHost().GetQSOAsADIF(Key);
    // The flag, not the text, marks the work as done, so an empty record is not asked for again.
    FADIFMade = true;
    return FADIF;
}

int TLogListeners::Add(TLogListener listener)
{
    const int token = FNextToken++;
    Place({token, false, std::move(listener)});
    return token;
}

void TLogListeners::Put(int& token, TLogListener listener)
{
    if (token == 0)
        token = FNextToken++;
    Place({token, false, std::move(listener)});
}

void TLogListeners::PutStep(int& token, TLogListener listener)
{
    if (token == 0)
        token = FNextToken++;
    Place({token, true, std::move(listener)});
}

void TLogListeners::Place(TItem&& item)
{
    if (FDepth > 0) {
        FPending.push_back(std::move(item));
        FChanged = true;
        return;
    }
    for (TItem& placed : FItems)
        if (placed.Token == item.Token) {
            // The entry keeps its place and its Step mark.
            placed.Listener = std::move(item.Listener);
            return;
        }
    // A window goes before the first step; a step at the end.
    auto at = item.Step ? FItems.end() : std::find_if(FItems.begin(), FItems.end(), [](const TItem& i) { return i.Step; });
    FItems.insert(at, std::move(item));
}

void TLogListeners::Remove(int token)
{
    if (token == 0)
        return;
    // Marked only: a running dispatch may be inside this very listener.
    for (TItem& item : FItems)
        if (item.Token == token) {
            item.Token = 0;
            FChanged = true;
        }
    // Otherwise the next Settle would bring the removed listener back.
    std::erase_if(FPending, [token](const TItem& p) { return p.Token == token; });
    if (FDepth == 0 && FChanged)
        Settle();
}

void TLogListeners::Settle()
{
    std::erase_if(FItems, [](const TItem& item) { return item.Token == 0; });
    std::vector<TItem> pending;
    pending.swap(FPending);
    FChanged = false;
    // Placed in the order queued, so the last of several replacements for one token wins.
    for (TItem& item : pending)
        Place(std::move(item));
}

TLogListeners& LogListeners()
{
    static TLogListeners listeners;
    return listeners;
}
