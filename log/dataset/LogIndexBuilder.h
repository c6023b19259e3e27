#pragma once
#include "LogPositionIndex.h"
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TLogIndexThread;

// Builds the position index of a view on a worker thread with its own
// connection to the database file (the file is in WAL mode, so the worker
// reads the last committed rows while the main connection goes on). `done`
// runs on the thread that made the builder, from its event loop, with the
// built index; never after the builder is freed. A build that fails leaves
// `done` uncalled: the data set keeps its provisional positions. The
// constructor returns once the worker's read snapshot is taken, so writes
// the caller makes afterwards are not in the built index (Synced()).
class TLogIndexBuilder {
public:
    struct TView {
        QString FilePath, SelectText, TableName, Where;
        QVariantMap Params;
        std::vector<TLogKeyColumn> Keys;
    };
    TLogIndexBuilder(TView view, std::function<void(TLogIndexImage image)> done);
    // Stops a running build and waits for the worker.
    ~TLogIndexBuilder();
    TLogIndexBuilder(const TLogIndexBuilder&) = delete;
    TLogIndexBuilder& operator=(const TLogIndexBuilder&) = delete;
    // False when the snapshot was not taken in time: the index may or may
    // not hold the caller's later writes.
    bool Synced() const { return FSynced; }

private:
    std::unique_ptr<QObject> FContext;  // the receiver of the result on the starting thread
    std::unique_ptr<TLogIndexThread> FThread;
    bool FSynced = false;
};
