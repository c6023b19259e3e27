#pragma once
// What the log tells the windows above it (what it asks of them is
// LogHost.h).
//
// The windows that follow the log (the grid, the picture window,
// the manual editor, the QSL-manager window, ...) each register one
// TLogListener with LogListeners(); the log dispatches every event to them
// in the order they were registered and never names a window. Kavro3
// registers them in the order of its link steps (app/links/Links.h).
// An empty member: that listener is not told. No listener: nothing follows.
//
// Everything here runs on the main thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TLogDataModule;
class TZrDataSet;
struct TZrRecord;

// The log data set's cursor has moved (its after-scroll handler), or the
// row under it is about to be deleted (FromDataSet false).
struct TLogScrolled {
    TLogDataModule* Module = nullptr;  // whose log data set it is
    // The move came from the log data set itself; false for the step a
    // delete runs before the row goes.
    bool FromDataSet = false;
    // The log data set is open (then RecNo and RecordCount are its own).
    bool Active = false;
    int64_t RecNo = 0, RecordCount = 0;
    // The Call of the current row; empty unless FromDataSet and Active.
    QString Call;
};

// A stored change of one row, after its follow-up (statistics, spots, log
// network, uploads, datagrams) ran. Values are read through DataSet's field
// indexes (DataSet.FieldIndex(name)); the pointers live as long as the call.
struct TLogPosted {
    enum class TKind { Inserted, Edited, Deleted };
    TKind Kind = TKind::Inserted;
    int64_t Key = 0;                    // KeyField; 0 for a delete's row that is gone
    const TZrDataSet* DataSet = nullptr;
    const TZrRecord* Before = nullptr;  // the row as stored before: edits and deletes
    const TZrRecord* After = nullptr;   // the row as stored now: inserts and edits
};

// Seam. Empty: that listener is not told; no listener: nothing follows the log.
struct TLogListener {
    // The log data set opened (its after-open handler): the cursor stands
    // on its first place.
    std::function<void()> Opened;
    // The cursor moved; the log's current country data is already kept.
    std::function<void(const TLogScrolled&)> Scrolled;
    // A row was deleted; the statistics question is answered, the follow-up
    // has not run yet.
    std::function<void()> Deleted;
    // The follow-up of a stored insert, edit or delete is done.
    std::function<void(const TLogPosted&)> Posted;
    // A log of the log file became the active one (the log switch), running
    // tells whether the program is starting or working (else: shutting
    // down or not yet started); viewReloaded: the view was applied anew and
    // rebuilt its windows itself.
    std::function<void(bool running, bool viewReloaded)> LogSelected;
    // The log opened without the filter window's filter that was in force:
    // it failed when run ("Set filter error!"), or the log was opened
    // without any filter in its default order. The main filter is empty now.
    std::function<void()> FilterDropped;
    // A copy of the current QSO waits unposted on the log data set's new row
    // (CopyCurrentQSO), for an editor to take it.
    std::function<void()> CopyAwaitsEditing;
};

// The ordered list. Adding, replacing and removing while an event is
// dispatched is allowed: a listener removed then is not called again; one
// added or replaced then takes its place once the dispatch is over (the
// running listeners are never moved or destroyed under their feet).
class TLogListeners {
public:
    // Appends `listener`; the token removes it.
    int Add(TLogListener listener);
    // Puts `listener` under `token`: replaces it in its place when the token
    // is registered, else appends it and sets `token`.
    void Put(int& token, TLogListener listener);
    void Remove(int token);
    // Some registered listener fills this member (LogListeners().Any(&TLogListener::Opened)).
    template <class M>
    bool Any(M TLogListener::*member) const
    {
        for (const auto& [token, listener] : FItems)
            if (token != 0 && listener.*member)
                return true;
        return false;
    }

    template <class F>
    void ForEach(F f)
    {
        ++FDepth;
        for (size_t i = 0, n = FItems.size(); i < n; ++i)
            if (FItems[i].first != 0)
                f(FItems[i].second);
        if (--FDepth == 0 && FChanged)
            Settle();
    }

private:
    void Place(int token, TLogListener&& listener);
    void Settle();
    std::vector<std::pair<int, TLogListener>> FItems;
    std::vector<std::pair<int, TLogListener>> FPending;  // added or replaced during a dispatch
    int FNextToken = 1;
    int FDepth = 0;
    bool FChanged = false;
};

TLogListeners& LogListeners();
