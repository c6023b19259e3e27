#include "LogListener.h"
#include <algorithm>

int TLogListeners::Add(TLogListener listener)
{
    const int token = FNextToken++;
    Place(token, std::move(listener));
    return token;
}

void TLogListeners::Put(int& token, TLogListener listener)
{
    if (token == 0)
        token = FNextToken++;
    Place(token, std::move(listener));
}

void TLogListeners::Place(int token, TLogListener&& listener)
{
    if (FDepth > 0) {
        FPending.emplace_back(token, std::move(listener));
        FChanged = true;
        return;
    }
    for (auto& item : FItems)
        if (item.first == token) {
            item.second = std::move(listener);
            return;
        }
    FItems.emplace_back(token, std::move(listener));
}

void TLogListeners::Remove(int token)
{
    if (token == 0)
        return;
    // Marked only: a running dispatch may be inside this very listener.
    for (auto& item : FItems)
        if (item.first == token) {
            item.first = 0;
            FChanged = true;
        }
    FPending.erase(std::remove_if(FPending.begin(), FPending.end(), [token](const auto& p) { return p.first == token; }),
                   FPending.end());
    if (FDepth == 0 && FChanged)
        Settle();
}

void TLogListeners::Settle()
{
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [](const auto& item) { return item.first == 0; }), FItems.end());
    std::vector<std::pair<int, TLogListener>> pending;
    pending.swap(FPending);
    FChanged = false;
    for (auto& [token, listener] : pending)
        Place(token, std::move(listener));
}

TLogListeners& LogListeners()
{
    static TLogListeners listeners;
    return listeners;
}
