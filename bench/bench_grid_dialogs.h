// The grid dialogs' measurements, printed by `kvo-bench grid-ops`.
#pragma once

#include <QtGlobal>

namespace kvo::data {
class Field;
}
namespace kvo::grid {
class TClientDataSetGrid;
}

// Over a shown grid whose dataset has the fields `text` and `val`:
//   search_ms: the search dialog on `text` for "ABC", "&Busqueda" from the first record and then
//     "&Siguiente" until it is disabled (search_matches counts the records it stopped on);
//   search_find_ms: the same finds on the dataset alone, the grid not following them (search_find_matches
//     counts the matches);
//   calc_ms: the calculations dialog created over all rows, with `val` shown in two columns (the grid's
//     columns become the dataset's fields plus `val` again; calc_rows and calc give its results).
// Each time, wall and processor (_cpu_ms), includes the events the work left queued, the grid's repaint
// among them. Prints the figures as name=value lines.
void benchGridDialogs(kvo::grid::TClientDataSetGrid& grid, kvo::data::Field* text, kvo::data::Field* val);
