/*
 * Keeps the one transport factory and the one loader in function-local statics and builds
 * transports from them. When no factory is registered, makeHttpTransport runs the loader, which
 * should register one as it loads, then checks the factory again.
 */
#include "platform/net/http_transport.h"

namespace kvo::net {

namespace {

HttpTransportFactory& registeredFactory()
{
    static HttpTransportFactory factory = nullptr;
    return factory;
}

HttpTransportLoader& registeredLoader()
{
    static HttpTransportLoader loader = nullptr;
    return loader;
}

} // namespace

void setHttpTransportFactory(HttpTransportFactory factory)
{
    registeredFactory() = factory;
}

bool hasHttpTransport()
{
    return registeredFactory() != nullptr;
}

void setHttpTransportLoader(HttpTransportLoader loader)
{
    registeredLoader() = loader;
}

std::unique_ptr<HttpTransport> makeHttpTransport(QString& whyNot)
{
    if (!registeredFactory()) {
        whyNot = registeredLoader() ? registeredLoader()() : QStringLiteral("el programa no incluye la red");
        if (!registeredFactory()) {
            // The loader returned no reason yet registered no factory, so a reason of its own is
            // given.
            if (whyNot.isEmpty())
                whyNot = QStringLiteral("el módulo de red no se ha registrado");
            return nullptr;
        }
    }
    whyNot.clear();
    return registeredFactory()();
}

} // namespace kvo::net
