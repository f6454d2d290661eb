// The data server setting: what KVO_DATA_SERVER may name, and the catalog built on it.
#include "app/catalog.h"
#include "app/settings.h"

#include <gtest/gtest.h>

namespace kvo::app {
namespace {

TEST(DataServer, AcceptsOnlySchemeHostAndPort)
{
    const struct {
        const char* value;
        const char* server; // "" = refused
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {" https://Mirror.Example.org/ ", "https://mirror.example.org"},
        {"HTTP://localhost", "http://localhost"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"ftp://127.0.0.1", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"http://127.0.0.1:8080/otra/ruta", ""},
        {"http://127.0.0.1/?q=1", ""},
        {"http://127.0.0.1#x", ""},
        {"http://usuario:clave@127.0.0.1", ""},
        {"127.0.0.1:8080", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(settings::parseDataServer(QString::fromUtf8(c.value)), QString::fromUtf8(c.server));
    }
}

TEST(DataServer, VariableReplacesTheBuiltInServerAndABadValueIsIgnored)
{
    qunsetenv(settings::kDataServerVariable);
    EXPECT_EQ(settings::dataServer(), QStringLiteral("http://www.ecb.europa.eu"));
    qputenv(settings::kDataServerVariable, "http://127.0.0.1:8080");
    EXPECT_EQ(settings::dataServer(), QStringLiteral("http://127.0.0.1:8080"));
    qputenv(settings::kDataServerVariable, "http://127.0.0.1:8080/../x");
    EXPECT_EQ(settings::dataServer(), QStringLiteral("http://www.ecb.europa.eu"));
    qunsetenv(settings::kDataServerVariable);
}

} // namespace
} // namespace kvo::app
