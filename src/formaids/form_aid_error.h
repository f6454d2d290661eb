// The error the form aids raise when they are misused (wrong owner, wrong image format), and their owner
// check.
#pragma once

#include "platform/user_error.h"

#include <QWidget>

namespace kvo::formaids {

// Carries a message meant to be shown to the user as it is by the program's general error handler.
class FormAidError : public UserError {
public:
    using UserError::UserError;
};

// The owner a form aid needs: a top-level window. Anything else raises FormAidError with `message`.
inline QObject* requireForm(QObject* owner, const QString& message)
{
    const auto* widget = qobject_cast<QWidget*>(owner);
    if (!widget || !widget->isWindow())
        throw FormAidError(message);
    return owner;
}

} // namespace kvo::formaids
