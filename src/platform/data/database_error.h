// The one error type of the in-memory dataset: a clear Spanish message for the user.
#pragma once

#include "platform/user_error.h"

namespace kvo::data {

// Raised by every refused or failed dataset operation. The message is meant to be shown as it is.
class DatabaseError : public UserError {
public:
    using UserError::UserError;
};

} // namespace kvo::data
