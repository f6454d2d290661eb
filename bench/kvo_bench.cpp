// kvo-bench: whole-process measurements. `kvo-bench SUBCOMMAND ARGS...`
#include "platform/memory/heap_reuse.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

// Each entry point is defined in its own file and receives the arguments from the subcommand's
// name on, so its argv[0] is that name and its own parsing starts at index 1.
int benchDataset(int argc, char** argv);
int benchTree(int argc, char** argv);
int benchGrid(int argc, char** argv);
int benchGridOps(int argc, char** argv);
int benchRates(int argc, char** argv);
int benchOffline(int argc, char** argv);
int benchTransfer(int argc, char** argv);

namespace {

// Each subcommand with its entry point (given the arguments from the subcommand's name on) and the
// arguments it takes.
struct BenchCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* arguments;
};

// The first entry whose name matches wins, and this order is also the order of the usage message.
constexpr BenchCommand kCommands[] = {
    {"dataset", benchDataset, "--rows N [--dump FICHERO] [--texts CLASE] [--locale NOMBRE]"},
    {"tree", benchTree, "FICHERO [--mode CODIGO] [--expand] [--charset NOMBRE]"},
    {"grid", benchGrid, "--rows N"},
    {"grid-ops", benchGridOps, "--rows N [--texts CLASE] [--locale NOMBRE] [--paste-text FICHERO]"},
    {"rates", benchRates, "FICHERO --mode CODIGO [--filter MONEDA] [--local]"},
    {"offline", benchOffline, "FICHERO [--mode CODIGO] [--runs N]"},
    {"transfer", benchTransfer, "DIRECCION (--fetch | --save FICHERO) [--mode CODIGO]"},
};

} // namespace

int main(int argc, char** argv)
{
    // As the program does first thing.
    kvo::memory::keepFreedMemoryForReuse();
    // The offscreen platform is set only when none is chosen, so a run can still ask for a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // With no subcommand the empty string matches no name and falls through to the usage message.
    const char* command = argc > 1 ? argv[1] : "";
    for (const BenchCommand& c : kCommands)
        if (std::strcmp(command, c.name) == 0)
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "uso: kvo-bench {");
    for (const BenchCommand& c : kCommands)
        std::fprintf(stderr, "%s%s %s", &c == kCommands ? "" : " | ", c.name, c.arguments);
    std::fprintf(stderr, "}\n");
    return 2;
}
