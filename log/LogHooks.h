#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// What the log library needs of the services above it outside a row's
// follow-up: the log switch, the statistics, a refresh after bulk work. The
// program fills these once at start-up (app/); every member may stay empty,
// and the comment says what empty means. The follow-up of a stored or
// deleted row and the windows that follow the log are its listeners
// (LogListener.h); what the log asks of the program is its host (LogHost.h).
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
    // Sends a log-network message (2 refresh, 3 new QSO); the log sends the
    // refresh after bulk work (RefreshGridForm). Empty: nothing is sent.
    std::function<void(int messageType, const QString& text)> SendLogNetworkMessage;

    // --- Worked/confirmed statistics (awards/) ---
    // Called around the loading of the two statistics of a log just opened.
    // Empty: nothing.
    std::function<void()> BeforeRecalculateStatistic;
    std::function<void()> AfterRecalculateStatistic;
    // Takes a statistic ("CountryStatistic", "DupeQSO") from the bytes of its
    // stored row (empty bytes: no row); false when the bytes cannot be read.
    // The store may be read aside while the open goes on (its users wait for
    // it); bytes found unreadable there are rebuilt by the hook's owner.
    // Empty: the log module keeps the bytes as they are and writes them back
    // unchanged when the log closes.
    std::function<bool(const QString& name, const QByteArray& stream)> LoadStatistic;
    // The bytes to store for a statistic when its log closes. Empty: the
    // bytes read when the log was opened.
    std::function<QByteArray(const QString& name)> SaveStatistic;
    // Rebuilds a statistic from the log's QSOs (after a failed or empty load).
    // Empty: nothing is rebuilt.
    std::function<void(const QString& name)> RecalculateStatistic;
};

TLogHooks& LogHooks();
