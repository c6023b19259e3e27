#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the system raises. Operations throw it (or a
// subclass); the boundary of each operation catches it and reports it
// through MSG. Nothing throws across a thread or into Qt's event loop.
class EZrException : public std::exception {
public:
    explicit EZrException(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Text of any exception, for reports.
inline QString ExceptionMessage(const std::exception& e)
{
    if (auto z = dynamic_cast<const EZrException*>(&e))
        return z->Message();
    return QString::fromUtf8(e.what());
}
