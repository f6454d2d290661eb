// `kvo-bench offline FILE [--mode CODE] [--runs N]`: the fetch command on a document served by a local
// server that revalidates it (304, the kept copy shown) beside the same command reading the document as
// a local file, each up to the shown, painted tree. Runs alternate so a busy machine weighs on both alike.
#include "app/retrieval/document_cache.h"
#include "app/retrieval/retrieval.h"
#include "bench_clock.h"
#include "http_test_server.h"
#include "retrieval_form.h"
#include "tree_pipeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kvo;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int benchOffline(int argc, char** argv)
{
    int runs = 7;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    auto args = bench::parseTreeArgs(static_cast<int>(rest.size()), rest.data(), false);
    if (!args) {
        std::fprintf(stderr, "uso: kvo-bench offline FICHERO [--mode CODIGO] [--runs N]\n");
        return 2;
    }
    if (args->mode.isEmpty())
        args->mode = QStringLiteral("DMC");
    // The kept copy goes to a folder of this run, not to the user's cache.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    int qargc = 1;
    char name[] = "kvo-bench";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    std::optional<QByteArray> document = bench::readWholeFile(args->file);
    if (!document)
        return 1;
    const QByteArray etag = "\"bench-1\"";
    test::HttpTestServer server;
    server.handler = [&](const test::HttpTestRequest& request) -> std::optional<test::HttpTestResponse> {
        test::HttpTestResponse r = test::HttpTestResponse::ok(*document, "text/xml");
        if (request.header("If-None-Match") == etag) {
            r.status = 304;
            r.reason = "Not Modified";
            r.body.clear();
        }
        r.headers.append({QByteArrayLiteral("ETag"), etag});
        return r;
    };

    // The widgets the command drives, the command, and desktop services that answer the open dialog
    // and record any message: the test suite's own form.
    test::RetrievalForm form;
    form.window.resize(780, 480);
    form.row.ID_DATO_NET = QStringLiteral("ECB_HIST");
    form.row.RUTA_ARCHIVO = server.url(QStringLiteral("/eurofxref-hist.xml")).toString();
    form.row.ID_PROCESADO_DATO_NET = args->mode;
    retrieval::TRetrieval& command = *form.controller;
    QApplication::processEvents();

    struct Timing {
        double wallMs;
        double cpuMs;
    };
    // One press of the button until the new tree has been painted.
    auto fetch = [&](bool local) {
        form.ckbALocal->setChecked(local);
        if (local)
            form.desktop.openAnswers = {args->file};
        QElapsedTimer wall;
        wall.start();
        const double cpu = bench::cpuMs();
        command.btProcesarXMLClick();
        QApplication::processEvents();
        form.tvDatos->viewport()->repaint();
        return Timing{static_cast<double>(wall.nsecsElapsed()) / 1e6, bench::cpuMs() - cpu};
    };

    const Timing download = fetch(false);
    const std::size_t nodes = command.treeModel().tree().size();
    std::vector<double> localMs, localCpu, revalidatedMs, revalidatedCpu;
    for (int i = 0; i < runs; ++i) {
        const Timing l = fetch(true);
        localMs.push_back(l.wallMs);
        localCpu.push_back(l.cpuMs);
        const Timing r = fetch(false);
        if (!form.lblSize->text().startsWith(QStringLiteral("Sin cambios desde "))) {
            std::fprintf(stderr, "La descarga no se revalidó: %s\n",
                         form.lblSize->text().toUtf8().constData());
            return 1;
        }
        revalidatedMs.push_back(r.wallMs);
        revalidatedCpu.push_back(r.cpuMs);
    }
    if (!form.desktop.messages.empty() || !form.desktop.questions.isEmpty() ||
        command.treeModel().tree().size() != nodes) {
        std::fprintf(stderr, "La prueba no mostró el documento: %s\n",
                     form.desktop.messageTexts().join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    // The exchange alone: a conditional GET answered 304, without the copy or the tree.
    std::vector<double> exchangeMs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer wall;
        wall.start();
        command.IdHTTP1().get(QUrl(*form.row.RUTA_ARCHIVO), {{QByteArrayLiteral("If-None-Match"), etag}});
        exchangeMs.push_back(static_cast<double>(wall.nsecsElapsed()) / 1e6);
    }
    // What a full download adds for its copy: the document written beside and renamed into place.
    const retrieval::DocumentCache cache;
    const std::optional<retrieval::KeptCopy> kept = cache.find(*form.row.ID_DATO_NET);
    if (!kept) {
        std::fprintf(stderr, "No se guardó la copia del documento\n");
        return 1;
    }
    QElapsedTimer keepWall;
    keepWall.start();
    cache.keep(*kept, *document);
    const double keepMs = static_cast<double>(keepWall.nsecsElapsed()) / 1e6;
    const qsizetype requests = server.requests().size();
    std::printf("bytes=%lld\nnodes=%zu\nruns=%d\nrequests=%lld\n", static_cast<long long>(document->size()),
                nodes, runs, static_cast<long long>(requests));
    std::printf("first_download_ms=%.1f\nlocal_file_ms=%.1f\nrevalidated_304_ms=%.1f\nrevalidated_minus_"
                "local_ms=%.1f\n",
                download.wallMs, median(localMs), median(revalidatedMs),
                median(revalidatedMs) - median(localMs));
    std::printf("exchange_304_ms=%.1f\nkeep_copy_ms=%.1f\n", median(exchangeMs), keepMs);
    std::printf("local_file_cpu_ms=%.1f\nrevalidated_304_cpu_ms=%.1f\n", median(localCpu),
                median(revalidatedCpu));
    return 0;
}
