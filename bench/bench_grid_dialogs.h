// The grid dialogs' measurements, for the bench tool's subcommands.
#pragma once

#include <QtGlobal>

namespace kvo::data {
class Field;
}
namespace kvo::grid {
class TClientDataSetGrid;
}

struct GridDialogTimes {
    double searchMs = 0, searchCpuMs = 0;
    long searchMatches = 0; // records the walk stopped on
    double calcMs = 0, calcCpuMs = 0;
    int calcRows = 0; // result rows (two: the float field is shown twice)
    qint64 calcCount = 0;
    double calcSum = 0, calcMean = 0, calcMax = 0, calcMin = 0;
};

// Over a grid that shows `text` and `val` (fields of its dataset): the search dialog on `text` for "ABC",
// walked from the first record to the last match, then the calculations dialog over all rows with `val`
// shown in two columns. The grid's columns are replaced by the dataset's fields plus `val` again.
GridDialogTimes benchGridDialogs(kvo::grid::TClientDataSetGrid& grid, kvo::data::Field* text,
                                 kvo::data::Field* val);
// name=value lines: search_ms, search_cpu_ms, search_matches, calc_ms, calc_cpu_ms, calc_rows, calc.
void printGridDialogTimes(const GridDialogTimes& times);

// `kvo-bench grid-dialogs --rows N [--dump FILE]`.
int benchGridDialogsCommand(int argc, char** argv);
