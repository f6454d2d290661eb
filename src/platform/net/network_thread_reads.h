// How many bytes the threads of Qt's network access have read so far: the one view there is of a
// response head while Qt is still reading it.
#pragma once

#include <QtGlobal>
#include <optional>

namespace kvo::net {

// The bytes read by this process's network access threads since they started (sockets and files
// alike), or nothing where the system does not tell (it does on Linux, through /proc).
std::optional<qint64> networkThreadReads();

} // namespace kvo::net
