#include "LogIndexBuilder.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include <QObject>
#include <QSemaphore>
#include <atomic>

class TLogIndexThread : public TZrThread {
public:
    TLogIndexThread(TLogIndexBuilder::TView view, QObject* context, std::function<void(TLogIndexImage)> done)
        : FView(std::move(view)), FContext(context), FDone(std::move(done))
    {
    }
    std::atomic<bool> Cancel{false};
    // Read and cleared on the starting thread only: a result delivered after
    // the builder went is dropped.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    // Released once the worker's read snapshot is taken (or the build failed
    // before it): what the starting thread writes afterwards is not in it.
    QSemaphore SnapshotTaken;

protected:
    void Execute() override
    {
        auto image = std::make_shared<TLogIndexImage>();
        struct TRelease {
            QSemaphore& S;
            bool Done = false;
            void operator()()
            {
                if (!Done)
                    S.release();
                Done = true;
            }
            ~TRelease() { (*this)(); }
        } release{SnapshotTaken};
        try {
            TZrConnection connection;
            connection.Open(FView.FilePath);
            // One read transaction over the whole pass, begun before the
            // starting thread goes on: the built index is of that moment.
            // Deferred: a reader, never holding the writers' lock.
            if (!SqliteExecute(connection.Handle(), "BEGIN DEFERRED"))
                return;
            {
                TSqliteStatement first(connection.Handle(), QStringLiteral("SELECT count(*) FROM sqlite_master"));
                first.Step();
            }
            release();
            // The pass sorts the whole view once: in memory, not in temporary files.
            connection.Execute(QStringLiteral("PRAGMA temp_store=MEMORY"));
            // A newer sort cancels inside a long step (the sort of an ORDER BY) too.
            {
                const TSqliteProgressStop stop(connection.Handle(), 10000, &Cancel);
                TSqliteStatementCache statements(connection);
                TLogPositionIndex index(statements);
                index.Setup(FView.SelectText, FView.TableName, FView.Where, FView.Params, FView.Keys);
                if (!index.Build(&Cancel))
                    return;
                *image = index.TakeImage();
            }
            SqliteExecute(connection.Handle(), "ROLLBACK");
            connection.Close();
        } catch (const std::exception&) {
            return;  // the data set keeps its provisional positions
        }
        if (Cancel.load())
            return;
        auto done = FDone;
        auto alive = Alive;
        QMetaObject::invokeMethod(
            FContext,
            [done, image, alive] {
                if (*alive)
                    done(std::move(*image));
            },
            Qt::QueuedConnection);
    }

private:
    TLogIndexBuilder::TView FView;
    QObject* FContext;
    std::function<void(TLogIndexImage)> FDone;
};

TLogIndexBuilder::TLogIndexBuilder(TView view, std::function<void(TLogIndexImage image)> done)
    : FContext(std::make_unique<QObject>())
{
    FThread = std::make_unique<TLogIndexThread>(std::move(view), FContext.get(), std::move(done));
    FThread->start();
    // A file another program holds locked must not hang the caller: past
    // the wait the snapshot's moment is unknown.
    FSynced = FThread->SnapshotTaken.tryAcquire(1, 2000);
}

TLogIndexBuilder::~TLogIndexBuilder()
{
    FThread->Cancel.store(true);
    FThread->Terminate();
    FThread->wait();
    *FThread->Alive = false;
    // The builder may be freed from its own result's call: the receiver
    // goes later, and a result still on its way finds Alive false.
    FContext.release()->deleteLater();
}
