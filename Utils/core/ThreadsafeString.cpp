/*
 * Runs the operations of a shared string under one monitor. Most hand a description and a body to
 * Guard, while LengthStr and IsEmpty just take the lock. Bodies that alter the text call Changed
 * last, so the listener sees the finished change with the lock still held.
 */
#include "ThreadsafeString.h"

template <class Body, class Text>
bool TThreadsafeString::Guard(Text&& text, Body&& body)
{
    return FMonitor.Guard(QStringLiteral("Error in TThreadsafeString"), std::forward<Text>(text),
                          std::forward<Body>(body));
}

void TThreadsafeString::Changed()
{
    // Must run inside the lock: the listener gets FStr itself by reference, not a copy.
    if (OnChange)
        OnChange(this, FStr);
}

void TThreadsafeString::SetStr(const QString& value)
{
    Guard([&] { return "SetStr(" + value + ")"; }, [&] {
        FStr = value;
        Changed();
    });
}

QString TThreadsafeString::GetStr()
{
    QString result;
    Guard([] { return QStringLiteral("GetStr"); }, [&] { result = FStr; });
    return result;
}

QString TThreadsafeString::GetStrAndClear()
{
    QString result;
    // When the body fails, as when OnChange throws, the copy is discarded and the caller gets an
    // empty string.
    if (!Guard([] { return QStringLiteral("GetStrAndClear"); }, [&] {
            result = FStr;
            FStr.clear();
            Changed();
        }))
        return QString();
    return result;
}

void TThreadsafeString::Add(const QString& addStr)
{
    Guard([&] { return "Add(" + addStr + ")"; }, [&] {
        FStr += addStr;
        Changed();
    });
}

void TThreadsafeString::Clear()
{
    Guard([] { return QStringLiteral("Clear"); }, [&] {
        FStr.clear();
        Changed();
    });
}

QChar TThreadsafeString::GetFirstChar()
{
    QChar result;
    Guard([] { return QStringLiteral("GetFirstChar"); }, [&] {
        if (!FStr.isEmpty())
            result = FStr.at(0);
    });
    return result;
}

QChar TThreadsafeString::GetFirstCharInc()
{
    QChar result;
    if (!Guard([] { return QStringLiteral("GetFirstCharInc"); }, [&] {
            // Empty text is no error: OnChange isn't called and the result stays character 0.
            if (FStr.isEmpty())
                return;
            result = FStr.at(0);
            // From "abc" the caller gets 'a' and "bc" stays.
            FStr.remove(0, 1);
            Changed();
        }))
        return QChar();
    return result;
}

void TThreadsafeString::DeleteFirstChar()
{
    Guard([] { return QStringLiteral("DeleteFirstChar"); }, [&] {
        if (FStr.isEmpty())
            return;
        FStr.remove(0, 1);
        Changed();
    });
}

int TThreadsafeString::LengthStr()
{
    TZrMonitorLock lock(FMonitor);
    return static_cast<int>(FStr.size());
}

bool TThreadsafeString::IsEmpty()
{
    TZrMonitorLock lock(FMonitor);
    return FStr.isEmpty();
}
