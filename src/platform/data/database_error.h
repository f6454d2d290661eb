// The one error type of the in-memory dataset: a clear Spanish message for the user.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kvo::data {

// Raised by every refused or failed dataset operation. The message is meant to be shown as it is.
class DatabaseError : public std::exception {
public:
    explicit DatabaseError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace kvo::data
