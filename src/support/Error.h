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

// The message of any exception: a TError's text, or what() of another exception.
inline QString ExceptionMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const TError*>(&error)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(error.what());
}
