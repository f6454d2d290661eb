// The order of texts in sorted views and filter comparisons: letters first, then accents, then case.
#pragma once

#include "platform/data/ascii_text.h"

#include <string>
#include <string_view>

namespace kvo::data {

// The order of texts in sorted views: letters first (no accents, no case), then accents, then lower
// case before upper case; 0 only for identical texts. Filters compare texts by it too.
int compareTextsInOrder(std::string_view a, std::string_view b);
// The same order, optionally without regard to case; folded forms already at hand may be passed in.
int compareText(std::string_view a, std::string_view b, bool caseInsensitive,
                const std::string* foldedA = nullptr, const std::string* foldedB = nullptr);
// Sort key of a text: letters without accents and without case, "ñ" kept after "n" as in Spanish.
std::string foldText(std::string_view s);
// The same by Qt's normalization and case folding for any text; foldText() takes shortcuts for the
// common characters and gives the same bytes.
std::string foldTextByUnicodeRules(std::string_view s);

} // namespace kvo::data
