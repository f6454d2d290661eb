// The message of an error as the user reads it, whatever raised it.
#include "platform/data/database_error.h"
#include "platform/user_error.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kvo {
namespace {

TEST(MessageOf, GivesTheUsersMessageOrTheUtf8TextOfAnyOtherError)
{
    const QString accented = QStringLiteral("Campo \"AÑO\" no válido");
    const UserError user(accented);
    const data::DatabaseError database(QStringLiteral("Datos de solo lectura!!"));
    const std::runtime_error plain(accented.toStdString());
    const std::bad_alloc noMemory;
    EXPECT_EQ(messageOf(user), accented);
    EXPECT_EQ(messageOf(database), QStringLiteral("Datos de solo lectura!!"));
    EXPECT_EQ(messageOf(plain), accented);
    EXPECT_EQ(messageOf(noMemory), QString::fromUtf8(noMemory.what()));
}

} // namespace
} // namespace kvo
