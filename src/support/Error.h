#pragma once

#include <QString>
#include <exception>

// The exception of this program's own errors: it carries a message text meant for the user.
class TError : public std::exception {
public:
    explicit TError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Work given up because its owner asked it to stop (the program is ending). No error: it names
// nothing and is not shown to the user, and no handler of TError takes it for one.
class ELoadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped on request"; }
};

// The message of any exception: a TError's text, or what() of another exception.
inline QString ExceptionMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const TError*>(&error)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(error.what());
}
