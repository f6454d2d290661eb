// Stopping a transfer that does not end: Escape or the window's close button ask, "Sí" ends the
// command as a failed transfer, "No" lets it go on.
#include "retrieval_form.h"

#include "http_test_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using kvo::test::HttpTestResponse;
using kvo::test::HttpTestServer;
using kvo::test::RetrievalForm;

namespace {

enum class Command { Fetch, Save };
enum class Request { Escape, CloseButton };

// The user's request, made once the transfer is under way (from inside the command's event loop).
void requestStopDuringTransfer(RetrievalForm& form, Request request)
{
    // The queued connection runs the slot on a later pass of the event loop that the command spins
    // while it waits. The key press or close therefore arrives mid-transfer, not inside the
    // emission of workBegin. The window is the context object, so the connection ends when the
    // window is destroyed.
    QObject::connect(
        &form.controller->IdHTTP1(), &kvo::net::HttpClient::workBegin, &form.window,
        [&form, request] {
            if (request == Request::Escape)
                QTest::keyClick(&form.window, Qt::Key_Escape);
            else
                form.window.close();
        },
        Qt::QueuedConnection);
}

} // namespace

TEST(TransferInterrupt, EscapeAndCloseButtonStopAFetchOrSaveThatNeverEnds)
{
    HttpTestServer server;
    // The 1000-byte body is sent ten bytes at a time, but the stall stops it after the first
    // piece. Nothing ends the transfer but the user's request.
    HttpTestResponse endless = HttpTestResponse::ok(QByteArray(1000, 'x'));
    endless.pieceSize = 10;
    endless.stall = true; // the head and ten bytes, then silence
    server.route("/slow.xml", endless);

    // Four runs: each command with each way of asking. Every run gets its own folder and form.
    for (Command command : {Command::Fetch, Command::Save}) {
        for (Request request : {Request::Escape, Request::CloseButton}) {
            const std::string what = std::string(command == Command::Fetch ? "fetch" : "save") + " / " +
                                     (request == Request::Escape ? "Escape" : "close button");
            QTemporaryDir dir;
            const QString target = dir.filePath(QStringLiteral("existing.xml"));
            {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The existing file shows that an interrupted save leaves the target's old content
                // and adds nothing beside it.
                f.write("old content");
            }
            RetrievalForm form;
            form.row.RUTA_ARCHIVO = server.url(QStringLiteral("/slow.xml")).toString();
            // The single queued answer says Sí to the one question the request raises.
            form.desktop.yesNoAnswers = {true};
            form.desktop.saveAnswers.push_back(target);
            requestStopDuringTransfer(form, request);
            QElapsedTimer t;
            t.start();
            if (command == Command::Fetch)
                form.controller->btProcesarXMLClick();
            else
                form.controller->btSaveClick();

            // Well under any idle time-out. Reaching it would mean the transfer ended some other
            // way than by the request.
            EXPECT_LT(t.elapsed(), 10000) << what << ": ended by the request, not by a time-out";
            EXPECT_EQ(form.desktop.questions, QStringList{QStringLiteral("¿Interrumpir la transferencia?")})
                << what;
            ASSERT_EQ(form.desktop.messages.size(), 1u) << what;
            if (command == Command::Fetch) {
                EXPECT_EQ(form.desktop.lastMessage(),
                          QStringLiteral("Error al descargar el archivo \"") + *form.row.RUTA_ARCHIVO +
                              QStringLiteral("\"!!\nError: Transferencia interrumpida"))
                    << what;
                EXPECT_EQ(form.lines(), QStringList{QStringLiteral("Cambio 1 Euro")}) << what;
            } else {
                // The save shows the bare message, while the fetch wraps it in the download error
                // text.
                EXPECT_EQ(form.desktop.lastMessage(), QStringLiteral("Transferencia interrumpida")) << what;
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                          QStringList{QStringLiteral("existing.xml")})
                    << what;
            }
            EXPECT_TRUE(form.window.isEnabled()) << what;
            EXPECT_EQ(form.desktop.busyDepth, 0) << what;
            // Closing during the transfer was turned into a stop request, so the window must still
            // be shown.
            EXPECT_TRUE(form.window.isVisible())
                << what << ": the request to close only stopped the transfer";
            EXPECT_FALSE(form.controller->IdHTTP1().isBusy()) << what;

            // Afterwards the window closes as usual, and Escape asks nothing.
            QTest::keyClick(&form.window, Qt::Key_Escape);
            // Once no transfer is running, Escape raises no new question, and the count stays at
            // the one asked during the transfer.
            EXPECT_EQ(form.desktop.questions.size(), 1) << what;
            EXPECT_TRUE(form.window.close()) << what;
            EXPECT_FALSE(form.window.isVisible()) << what;
        }
    }
}

// Answering No to both requests must leave the fetch running to the end, with no message.
TEST(TransferInterrupt, AnsweringNoLetsTheTransferFinish)
{
    HttpTestServer server;
    // The 17-byte body goes out in 4-byte pieces 40 ms apart: five pieces, about 200 ms. That is
    // long enough for both queued requests to arrive while the transfer runs.
    HttpTestResponse slow = HttpTestResponse::ok("<r><a>uno</a></r>");
    slow.pieceSize = 4;
    slow.pieceDelayMs = 40;
    server.route("/slow.xml", slow);
    RetrievalForm form;
    form.row.ID_PROCESADO_DATO_NET = QStringLiteral("NDF");
    form.row.L_PROCESADO_TEXTO_RTV.clear();
    form.row.RUTA_ARCHIVO = server.url(QStringLiteral("/slow.xml")).toString();
    // One No for each request: Escape and the close button both fire on the same workBegin.
    form.desktop.yesNoAnswers = {false, false};
    requestStopDuringTransfer(form, Request::Escape);
    requestStopDuringTransfer(form, Request::CloseButton);
    form.controller->btProcesarXMLClick();
    // Both questions were asked and both were refused, so the document is read and shown as usual.
    EXPECT_EQ(form.desktop.questions.size(), 2);
    EXPECT_TRUE(form.desktop.messages.empty()) << form.desktop.lastMessage().toStdString();
    EXPECT_GT(form.lines().size(), 1) << "the document was read";
    EXPECT_TRUE(form.window.isVisible());
    EXPECT_TRUE(form.window.isEnabled());
}
