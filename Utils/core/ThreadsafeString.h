#pragma once
#include "ZrMonitor.h"
#include <QChar>
#include <QString>
#include <functional>

class TThreadsafeString;
// Called inside the lock after every change, with the stored text.
using TOnChangeEvent = std::function<void(TThreadsafeString* sender, QString& str)>;

// A text shared between threads. Every operation holds the object's lock
// for its whole run; an error is reported ("Error in TThreadsafeString")
// once the lock is released, and the operation gives its neutral result.
class TThreadsafeString {
public:
    TThreadsafeString() = default;

    void SetStr(const QString& value);
    QString GetStr();
    QString GetStrAndClear();
    void Add(const QString& addStr);
    void Clear();
    QChar GetFirstChar();      // character 0 when empty
    QChar GetFirstCharInc();   // returns the first character and removes it
    void DeleteFirstChar();
    int LengthStr();
    bool IsEmpty();

    TOnChangeEvent OnChange;

private:
    template <class Body, class Text>
    bool Guard(Text&& text, Body&& body);
    void Changed();

    QString FStr;
    TZrMonitor FMonitor;
};
