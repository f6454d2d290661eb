// `kvo-bench transfer ADDRESS (--fetch | --save FICHERO) [--mode CODIGO]`: one fetch (to the shown
// tree) or one save of a document from a server, through the program's own commands, then the
// process's wall and CPU time and its peak memory (VmHWM). One command a process, so the peak is that
// command's; the server runs in a process of its own (bench/transfer-memory.sh starts one).
#include "app/retrieval/retrieval.h"
#include "bench_clock.h"
#include "process_memory.h"
#include "retrieval_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

using namespace kvo;
using kvo::test::peakKilobytes;

int benchTransfer(int argc, char** argv)
{
    QString address, saveTo, mode = QStringLiteral("DMC");
    bool fetch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fetch") == 0)
            fetch = true;
        else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            saveTo = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = QString::fromLocal8Bit(argv[++i]);
        else
            address = QString::fromLocal8Bit(argv[i]);
    }
    if (address.isEmpty() || fetch == !saveTo.isEmpty()) {
        std::fprintf(stderr,
                     "uso: kvo-bench transfer DIRECCION (--fetch | --save FICHERO) [--mode CODIGO]\n");
        return 2;
    }
    int qargc = 1;
    char name[] = "kvo-bench";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    test::RetrievalForm form;
    form.row.ID_DATO_NET = QStringLiteral("BENCH");
    form.row.RUTA_ARCHIVO = address;
    form.row.ID_PROCESADO_DATO_NET = mode;
    QApplication::processEvents();
    const long before = peakKilobytes();
    QElapsedTimer wall;
    wall.start();
    const double cpu = bench::cpuMs();
    if (fetch) {
        form.controller->btProcesarXMLClick();
    } else {
        form.desktop.saveAnswers.push_back(saveTo);
        form.controller->btSaveClick();
    }
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const double cpuMs = bench::cpuMs() - cpu;
    if (!form.desktop.messages.empty() || !form.desktop.questions.isEmpty()) {
        std::fprintf(stderr, "El mandato no terminó limpio: %s%s\n",
                     form.desktop.messageTexts().join(QLatin1Char('\n')).toUtf8().constData(),
                     form.desktop.questions.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    std::printf("%s: %.0f ms (CPU %.0f ms), memoria máxima %ld kB (antes del mandato %ld kB)\n",
                fetch ? "descarga" : "guardado", wallMs, cpuMs, peakKilobytes(), before);
    return 0;
}
