// How much of a node's text the tree shows: a text of megabytes would take the view seconds and
// gigabytes to measure and paint, and nobody reads it in one row.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace kvo::retrieval {

// Characters (Unicode code points) a row shows at most before saying how many it leaves out.
inline constexpr qsizetype kMaxShownCharacters = 10000;

// The UTF-8 bytes of a text's first kMaxShownCharacters characters, and how many characters follow.
struct ShownPart {
    std::string_view head;
    qint64 more = 0;
};
ShownPart shownPart(std::string_view utf8);

// The row's text: the whole text, or its head followed by "… (N caracteres más)" with N in the
// locale's format.
QString shownText(std::string_view utf8);

} // namespace kvo::retrieval
