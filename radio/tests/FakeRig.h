#pragma once
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/RigDescription.h"
#include <QString>
#include <atomic>
#include <mutex>
#include <memory>

class QThread;

// A scripted radio on the far end of a pseudo-terminal: it loads a rig file
// through the shared parser, answers the file's status commands from its
// own state and applies its set commands. Runs on its own thread.
class TFakeRig {
public:
    // What the next status replies do on the wire.
    enum TFault { fkNone, fkByteByByte, fkOneByteTooLong, fkEarlyEnd, fkSilence, fkGarbageAfter };

    TFakeRig(const QString& portPath, const QByteArray& rigFile);
    ~TFakeRig();
    bool Ok() const { return FOpened; }

    TRigState State();
    void SetState(const TRigState& state);
    void SetFault(TFault fault) { FFault = fault; }
    // Status replies written so far (faulty ones too).
    int Replies() const { return FReplies; }
    // Every set command received, as bytes.
    QList<QByteArray> SetCommandsReceived();

private:
    void Run();
    // How many bytes of `input` form one known command (0: wait for more,
    // -1: no command starts here).
    int MatchCommand(const TZrByteArray& input, const TRigCommand*& found, bool& isStatus) const;
    TZrByteArray StatusReply(const TRigCommand& command);
    void ApplySet(const TRigCommand& command, const TZrByteArray& bytes);

    QString FPath;
    TRigDescription FRig;
    std::mutex FLock;
    TRigState FState;
    QList<QByteArray> FSets;
    std::atomic<TFault> FFault{fkNone};
    std::atomic<int> FReplies{0};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOpened{false};
    std::atomic<bool> FStarted{false};
    std::unique_ptr<QThread> FThread;
};
