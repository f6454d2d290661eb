// The column settings file of a grid: its column list as JSON, only the settings each column holds itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

namespace kvo::grid {

class TColumns;
class TColumn;

// A settings file that cannot be written, opened or understood. The message is meant for the user.
class GridSettingsError : public std::exception {
public:
    explicit GridSettingsError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

QByteArray columnsToJson(const TColumns& columns);
// Every column read, or a GridSettingsError naming `fileName` when the text is not such a list.
std::vector<std::unique_ptr<TColumn>> columnsFromJson(const QByteArray& json, TColumns& owner,
                                                      const QString& fileName);

} // namespace kvo::grid
