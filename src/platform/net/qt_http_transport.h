// The HTTP transport on Qt Network, which the network's module holds (see http_transport.h).
#pragma once

#include "platform/net/http_transport.h"

namespace kvo::net {

std::unique_ptr<HttpTransport> makeQtHttpTransport();

} // namespace kvo::net
