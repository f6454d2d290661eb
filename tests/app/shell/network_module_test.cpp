// Fetching in a program that does not link the HTTP transport in, as the installed program: the
// network's module is loaded on the first fetch; one that is missing or cannot be loaded fails that
// fetch with a message saying why, and a later fetch tries again. (The rest of the suite links the
// transport in.)
#include "app/program_modules.h"
#include "http_test_server.h"
#include "platform/net/http_client.h"
#include "platform/net/http_transport.h"
#include "program_module_cases.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

constexpr char kRefusal[] = "No se puede usar la red: ";

const QString kModule = QStringLiteral("kvo-red.so");

TEST(NetworkModule, LoadedOnTheFirstFetchOrItsFailureReported)
{
    ASSERT_FALSE(QFile::exists(test::moduleBesideProgram(kModule))) << "a stale file beside the test program";
    ASSERT_FALSE(net::hasHttpTransport()) << "this test must not link the transport in";
    loadNetworkOnFirstFetch();
    test::HttpTestServer server;
    server.route("/a.xml", test::HttpTestResponse::ok("<a>uno</a>", "text/xml; charset=UTF-8"));
    net::HttpClient client;

    for (const test::ModuleFailure& c : test::moduleFailures(kModule)) {
        const test::ModuleFileForCase module(kModule, c.moduleBytes);
        QString message;
        try {
            client.get(server.url(QStringLiteral("/a.xml")));
        } catch (const net::HttpError& e) {
            message = e.message();
            EXPECT_FALSE(e.noAnswer()) << c.name;
        }
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(kRefusal))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.saysWhy)) << message.toStdString();
        // The path the user reads is the plain one, without "..".
        EXPECT_FALSE(message.contains(QStringLiteral("/../"))) << c.name;
        EXPECT_FALSE(client.isBusy()) << c.name;
        EXPECT_TRUE(server.requests().isEmpty()) << c.name;
    }

    // With the module in place the same client fetches, with its work events.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVO_NETWORK_MODULE_BUILT), test::moduleBesideProgram(kModule)));
    qint64 announced = -1;
    bool ended = false;
    QObject::connect(&client, &net::HttpClient::workBegin, [&](qint64 max) { announced = max; });
    QObject::connect(&client, &net::HttpClient::workEnd, [&] { ended = true; });
    net::HttpBody body;
    QString failure;
    try {
        body = client.get(server.url(QStringLiteral("/a.xml")));
    } catch (const net::HttpError& e) {
        failure = e.message();
    }
    QFile::remove(test::moduleBesideProgram(kModule));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(body.bytes, QByteArray("<a>uno</a>"));
    EXPECT_EQ(body.charset, QByteArray("UTF-8"));
    EXPECT_EQ(announced, 10);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(net::hasHttpTransport());
    ASSERT_EQ(server.requests().size(), 1);
}

} // namespace
} // namespace kvo::app
