// Ending the connections Qt's network thread is stuck reading: a response head that does not end
// keeps that thread reading it byte by byte, deaf to an abort, for as long as the server sends.
#pragma once

#include <QtGlobal>

namespace kvo::net {

// Shuts down both ways every TCP connection of this process whose far end listens on `port`, so that
// the reader sees the connection end. The descriptors stay open (their owner closes them). Does
// nothing where the system gives no list of a process's descriptors.
void shutDownConnectionsTo(quint16 port);

} // namespace kvo::net
