// The error the form aids raise when they are misused (wrong owner, wrong image format).
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kvo::formaids {

// Carries a message meant to be shown to the user as it is by the program's general error handler.
class FormAidError : public std::exception {
public:
    explicit FormAidError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace kvo::formaids
