// kvo-bench: whole-process measurements. `kvo-bench SUBCOMMAND ARGS...`
#include <QApplication>
#include <cstdio>
#include <cstring>

#ifdef KVO_BENCH_DATASET
int benchDataset(int argc, char** argv);
#endif
#ifdef KVO_BENCH_TREE
int benchTree(int argc, char** argv);
#endif
#ifdef KVO_BENCH_GRID
int benchGrid(int argc, char** argv);
#endif
#ifdef KVO_BENCH_GRID_OPS
int benchGridOps(int argc, char** argv);
#endif
#ifdef KVO_BENCH_RATES
int benchRates(int argc, char** argv);
#endif
#ifdef KVO_BENCH_OFFLINE
int benchOffline(int argc, char** argv);
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    [[maybe_unused]] const char* command = argc > 1 ? argv[1] : "";
#ifdef KVO_BENCH_DATASET
    if (std::strcmp(command, "dataset") == 0)
        return benchDataset(argc - 1, argv + 1);
#endif
#ifdef KVO_BENCH_TREE
    if (std::strcmp(command, "tree") == 0)
        return benchTree(argc - 1, argv + 1);
#endif
#ifdef KVO_BENCH_GRID
    if (std::strcmp(command, "grid") == 0)
        return benchGrid(argc - 1, argv + 1);
#endif
#ifdef KVO_BENCH_GRID_OPS
    if (std::strcmp(command, "grid-ops") == 0)
        return benchGridOps(argc - 1, argv + 1);
#endif
#ifdef KVO_BENCH_RATES
    if (std::strcmp(command, "rates") == 0)
        return benchRates(argc - 1, argv + 1);
#endif
#ifdef KVO_BENCH_OFFLINE
    if (std::strcmp(command, "offline") == 0)
        return benchOffline(argc - 1, argv + 1);
#endif
    std::fprintf(
        stderr, "uso: kvo-bench {dataset --rows N | tree FICHERO [--mode CODIGO] [--expand] | grid "
                "--rows N | grid-ops --rows N | rates FICHERO --mode CODIGO | offline FICHERO [--runs N]}\n");
    return 2;
}
