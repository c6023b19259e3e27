#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// What a new log row takes of the radio side (TLogHooks::NewQSORadioData).
struct TNewQSORadioData {
    uint64_t TxHz = 0, RxHz = 0;
    QString Mode, SubMode;
};

// What the log library needs of the windows and services above it. The
// program fills these once at start-up (app/); every member may stay empty,
// and the comment says what empty means.
struct TLogHooks {
    // --- Spot machinery (spots/) ---
    // Closes the spot machinery's connection and empties its spot and
    // alarm-spot stores before the log database or the log changes.
    // Empty: nothing is closed.
    std::function<void()> SpotMachineryCloseConnection;
    // Asks the spot machinery to reconnect after a log switch. Empty: no request.
    std::function<void()> SpotMachineryReconnect;

    // --- Main window and views (app/) ---
    // Applies the view of the log just opened; true when the view was
    // reloaded (which rebuilds the windows itself). Empty: false.
    std::function<bool(const QString& logName)> ChangeViewForLog;
    // Disables the LastActivityTimer when the database closes. Empty: nothing.
    std::function<void()> StopLastActivityTimer;
    // Sends a text command to the spot server ("RELOAD_GENERAL_SETUP_FILE").
    // Empty: nothing is sent.
    std::function<void(const QString& command)> SpotServerCommand;
    // Sends a log-network message (2 refresh, 3 new QSO). Empty: nothing is sent.
    std::function<void(int messageType, const QString& text)> SendLogNetworkMessage;

    // --- QSO windows (qso/) ---
    // Re-reads the list of logs searched for previous QSOs. Empty: nothing.
    std::function<void()> ReloadPreviousQSOLogs;
    // The previous-QSO window rebuilds its frames. Empty: nothing.
    std::function<void()> RebuildPreviousQSOFrames;
    // The log grid's search panel, when visible, searches again. Empty: nothing.
    std::function<void()> RerunGridSearch;
    // Shows the manual QSO editor on the log data set's current (possibly
    // unposted) row and focuses its call edit, creating the editor when it
    // does not exist (QSOManuallyWindowShow). Empty: no editor is shown; the
    // row stays as it is.
    std::function<void()> QSOManuallyWindowShow;

    // --- Worked/confirmed statistics (awards/) ---
    // Called around the loading of the two statistics of a log just opened.
    // Empty: nothing.
    std::function<void()> BeforeRecalculateStatistic;
    std::function<void()> AfterRecalculateStatistic;
    // Takes a statistic ("CountryStatistic", "DupeQSO") from the bytes of its
    // stored row (empty bytes: no row); false when the bytes cannot be read.
    // Empty: the log module keeps the bytes as they are and writes them back
    // unchanged when the log closes.
    std::function<bool(const QString& name, const QByteArray& stream)> LoadStatistic;
    // The bytes to store for a statistic when its log closes. Empty: the
    // bytes read when the log was opened.
    std::function<QByteArray(const QString& name)> SaveStatistic;
    // Rebuilds a statistic from the log's QSOs (after a failed or empty load).
    // Empty: nothing is rebuilt.
    std::function<void(const QString& name)> RecalculateStatistic;
    // The worked/confirmed window rebuilds its statistic. Empty: nothing.
    std::function<void()> RebuildWorkedStatistic;

    // --- Follow-up of the log data set (LogDataSetEvents.h) ---
    // The new row's frequencies and mode: the digital window's mode when it
    // is active on the active radio, else the linked outside program's, else
    // the active radio's mode with no submode (radio/, digital/). Empty:
    // 0 Hz, no mode.
    std::function<TNewQSORadioData()> NewQSORadioData;
    // The last downloaded solar indices (A, K rounded, SFI); false when none.
    // Empty: the fields stay null.
    std::function<bool(int& aIndex, int& kIndex, int& sfi)> SolarIndices;
    // Recolours the spots of a country (main prefix); an empty text: every
    // spot (spots/). Empty: nothing is recoloured.
    std::function<void(const QString& country)> RecalcColorForSpots;
    // The ADIF record of the QSO with this KeyField in the active log
    // (exchange/). Empty: no ADIF text, so neither the log network's record
    // nor the ADIF datagram is sent.
    std::function<QString(int64_t keyField)> GetQSOAsADIF;
    // Starts the upload of one QSO to "eQSL", "HRDlog", "ClubLog" or
    // "QRZCOM" (exchange/). Empty: nothing is uploaded.
    std::function<void(const QString& service, int64_t keyField)> SendQSOToService;
    // The number of the active radio, 1 or 2 (radio/). Empty: 1.
    std::function<int()> ActiveRadioNumber;
    // Plug-in events: 3 current record changed, 4 QSO stored, 5 QSO about to
    // be stored (contest/). Empty: nothing.
    std::function<void(int event)> NotifyPluginEvent;
    // The open contest window recalculates the contest after a delete
    // (contest/). Empty: nothing.
    std::function<void()> ContestRecalculate;
    // The log grid (qso/grid/); each empty: no grid. Totals rewritten; the
    // count of selected QSOs shown again; whether it is the active window or
    // holds the focus; told that the log opened; its scroll bar; whether it
    // shows country names for Country and P150C; whether a column is
    // visible in the grid that shows the named data set ("LogDataSet",
    // "PrevQSODataSet", "QSOForBandModeDataSet").
    std::function<void()> GridRewriteTotals;
    std::function<void()> GridShowSelectedCount;
    std::function<bool()> GridIsActiveWindow;
    std::function<bool()> GridHasFocus;
    std::function<void()> GridLogOpened;
    std::function<void(int64_t minimum, int64_t maximum, int64_t position)> GridScrollBar;
    std::function<bool()> GridShowsCountryNames;
    std::function<bool(const QString& dataSetName, const QString& column)> GridColumnVisible;
    // The current call is set to the grid as its owning window with this
    // action (qso/call). Empty: nothing.
    std::function<void(int action)> SetActiveCallFromGrid;
    // The QSO picture window, when open, loads the current QSO's picture.
    // Empty: no picture window follows the current QSO.
    std::function<void()> QSOPictureLoad;
    // The manual QSO editor, when it exists: detaches its call edit's change
    // handler before a move; follows the new row and attaches it again after.
    // Empty: the call edit keeps its handler during the move; ManualEditorFollow still follows.
    std::function<void()> ManualEditorDetachCallChange;
    std::function<void()> ManualEditorFollow;
    // The QSL-manager window, when open, shows this call.
    // Empty: no QSL-manager window follows the current QSO.
    std::function<void(const QString& call)> QSLManagerShowCall;
    // Records the last activity and enables the LastActivityTimer, not
    // restarting one that runs (app/). Empty: nothing.
    std::function<void()> LastActivity;
};

TLogHooks& LogHooks();
