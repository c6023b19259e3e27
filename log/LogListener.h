#pragma once
// What the log tells the program above it (what it asks of it is
// LogHost.h): one ordered list of listeners, the one road by which a log
// event reaches anything above the log (models follow the data set through
// its data links, ZrDataSet.h).
//
// The list has two parts. First the windows that follow the log (the grid,
// the picture window, the manual editor, the QSL-manager window, ...): each
// registers its TLogListener with Add or Put, in the order of registration.
// Then the follow-up steps of a stored or deleted row (spots, log network,
// uploads, datagrams, grid totals, plug-ins, activity, ...), registered
// with PutStep in one place, in their order (Kavro3:
// app/links/log/LogEventsLink.cpp). Every event goes to the windows first, then
// to the steps; the log never names a window or a service. An empty
// member: that listener is not told. No listener: nothing follows.
//
// Everything here runs on the main thread.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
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

// A stored change of one row, after the worked/confirmed statistics took
// it. Values are read through DataSet's field indexes
// (DataSet.FieldIndex(name)); the pointers live as long as the call.
struct TLogPosted {
    enum class TKind { Inserted, Edited, Deleted };
    TKind Kind = TKind::Inserted;
    int64_t Key = 0;                    // KeyField (a delete: the deleted row's)
    const TZrDataSet* DataSet = nullptr;
    const TZrRecord* Before = nullptr;  // the row as stored before: edits and deletes
    const TZrRecord* After = nullptr;   // the row as stored now: inserts and edits
    // The data set's state the row was posted in (insert 3, edit 2; a
    // delete counts as an edit).
    int State = 0;
    // The Country the statistics counted the row under before: an edit's
    // row as stored before; a deleted row while it still counts (empty once
    // a rebuild left it out); empty for an insert.
    QString PreviousCountry;

    // A field of the row as stored now (After); null without it.
    QVariant Value(const QString& field) const;
    // The stored QSO as one ADIF record (the log host's GetQSOAsADIF by
    // Key), made once for every step that sends it.
    const QString& ADIF() const;

private:
    mutable bool FADIFMade = false;
    mutable QString FADIF;
};

// Seam. Empty: that listener is not told; no listener: nothing follows the log.
struct TLogListener {
    // The log data set opened (its after-open handler): the cursor stands
    // on its first place.
    std::function<void()> Opened;
    // The cursor moved; the log's current country data is already kept.
    std::function<void(const TLogScrolled&)> Scrolled;
    // A row is about to be stored: its values are complete (the last step
    // of the before-post handler).
    std::function<void()> Posting;
    // A row was deleted; the statistics question is answered, the follow-up
    // has not run yet.
    std::function<void()> Deleted;
    // A row was stored or deleted: the statistics took it, the listener
    // does its part of the follow-up.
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

// The ordered list: the windows' part, then the steps' part. Adding,
// replacing and removing while an event is dispatched is allowed: a
// listener removed then is not called again; one added or replaced then
// takes its place once the dispatch is over (the running listeners are
// never moved or destroyed under their feet).
class TLogListeners {
public:
    // Appends `listener` to the windows' part; the token removes it.
    int Add(TLogListener listener);
    // Puts `listener` under `token` in the windows' part: replaces it in its
    // place when the token is registered, else appends it and sets `token`.
    void Put(int& token, TLogListener listener);
    // The same in the steps' part: a follow-up step after every window.
    void PutStep(int& token, TLogListener listener);
    void Remove(int token);
    // Some registered listener fills this member (LogListeners().Any(&TLogListener::Opened)).
    template <class M>
    bool Any(M TLogListener::*member) const
    {
        for (const TItem& item : FItems)
            if (item.Token != 0 && item.Listener.*member)
                return true;
        return false;
    }

    template <class F>
    void ForEach(F f)
    {
        ++FDepth;
        for (size_t i = 0, n = FItems.size(); i < n; ++i)
            if (FItems[i].Token != 0)
                f(FItems[i].Listener);
        if (--FDepth == 0 && FChanged)
            Settle();
    }

private:
    struct TItem {
        int Token = 0;  // 0: removed, gone at the next settle
        bool Step = false;
        TLogListener Listener;
    };
    void Place(TItem&& item);
    void Settle();
    std::vector<TItem> FItems;    // the windows, then the steps
    std::vector<TItem> FPending;  // added or replaced during a dispatch
    int FNextToken = 1;
    int FDepth = 0;
    bool FChanged = false;
};

TLogListeners& LogListeners();
