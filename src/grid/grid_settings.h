// The column settings file of a grid: its column list as JSON, only the settings each column holds itself.
#pragma once

#include "platform/user_error.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

namespace kvo::grid {

class TColumns;
class TColumn;

// A settings file that cannot be written, opened or understood. The message is meant for the user.
class GridSettingsError : public UserError {
public:
    using UserError::UserError;
};

QByteArray columnsToJson(const TColumns& columns);
// Every column read, or a GridSettingsError naming `fileName` when the text is not such a list.
std::vector<std::unique_ptr<TColumn>> columnsFromJson(const QByteArray& json, TColumns& owner,
                                                      const QString& fileName);

} // namespace kvo::grid
