// The error the form aids raise when they are misused (wrong owner, wrong image format).
#pragma once

#include "platform/user_error.h"

namespace kvo::formaids {

// Carries a message meant to be shown to the user as it is by the program's general error handler.
class FormAidError : public UserError {
public:
    using UserError::UserError;
};

} // namespace kvo::formaids
