#include "platform/data/widgets/char_case.h"

#include <algorithm>

namespace kvo::data {

QString applyCharCase(const QString& text, CharCase charCase)
{
    switch (charCase) {
    case CharCase::Upper: return text.toUpper();
    case CharCase::Lower: return text.toLower();
    case CharCase::Normal: break;
    }
    return text;
}

QValidator::State CharCaseValidator::validate(QString& input, int& pos) const
{
    // A case change keeps the length of ordinary letters, so the caret stays where it was; a letter
    // that grows ("ß" becomes "SS") must not leave it past the end.
    input = applyCharCase(input, charCase_);
    pos = std::min(pos, static_cast<int>(input.size()));
    return Acceptable;
}

void CharCaseValidator::fixup(QString& input) const
{
    input = applyCharCase(input, charCase_);
}

} // namespace kvo::data
