// The three pictures of the search dialog's tool bar (previous, next, search), drawn in code.
#pragma once

#include <QList>
#include <QPixmap>

namespace kvo::grid_dialogs {

// Positions in the picture lists.
enum SearchPicture { spPrevious = 0, spNext = 1, spSearch = 2 };

// 22 by 22 pixels each, in list order; `enabled` false gives the grey forms shown on a disabled button.
QList<QPixmap> searchPictures(bool enabled);

} // namespace kvo::grid_dialogs
