// The base of every error the program raises for the user to read: a Spanish message shown as it is.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kvo {

// The general error handler shows what() (UTF-8); code that handles an error reads message().
class UserError : public std::exception {
public:
    explicit UserError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The text of any error for the user: a UserError's own message, else what() read as UTF-8.
inline QString messageOf(const std::exception& e)
{
    if (const auto* user = dynamic_cast<const UserError*>(&e))
        return user->message();
    return QString::fromUtf8(e.what());
}

} // namespace kvo
