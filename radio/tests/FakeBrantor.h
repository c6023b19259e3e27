#pragma once
// Brantor as its text map shows it, for the sender and CW window tests:
// each text written is keyed at once (the map reads empty again), and the
// end answers "(R".
#include "radio/keying/GetCharThread.h"
#include <QString>
#include <QStringList>
#include <mutex>

class TFakeBrantor : public TCWServerEnd {
public:
    void SendCommand(const QString& command) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        Commands << command;
    }
    bool WriteMap(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        Writes << text;
        if (text.isEmpty()) {
            FMap.clear();
            return true;
        }
        Keyed += text;
        FMap = text.endsWith(QChar(cwEndOfText)) && AnswerR ? QStringLiteral("(R") : QString();
        return true;
    }
    bool ReadMap(QString& text) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        text = FMap;
        return true;
    }
    QStringList CommandsNow()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return Commands;
    }
    QString KeyedNow()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return Keyed;
    }
    QStringList Commands, Writes;
    QString Keyed;
    bool AnswerR = true;

private:
    std::mutex FLock;
    QString FMap;
};

