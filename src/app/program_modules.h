// The program's modules: parts loaded on first use, so that a start that does not need them does not
// load them nor the libraries they pull in.
#pragma once

#include <QString>

namespace kvo::app {

// Loads the module from beside the program (a build folder) or from the program's library folder (an
// installation), never from the library search path: only the copy that came with this program runs.
// The module's code names what it holds as it loads; `registered` tells whether it has. The empty text
// when it loaded and registered, else why not. A loaded module stays for the run.
QString loadProgramModule(const QString& fileName, bool (*registered)());

// The HTTP client of this program finds its transport in the network's module, loaded on the first
// fetch (see platform/net/http_transport.h).
void loadNetworkOnFirstFetch();

} // namespace kvo::app
