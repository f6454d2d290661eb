// The shown part of a node's text, found without decoding the rest.
#include "app/retrieval/shown_text.h"

#include <QLocale>

namespace kvo::retrieval {

namespace {

bool startsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

} // namespace

ShownPart shownPart(std::string_view utf8)
{
    // Every character takes at least one byte: a short text is shown whole without a count.
    if (utf8.size() <= static_cast<std::size_t>(kMaxShownCharacters))
        return {utf8, 0};
    qsizetype characters = 0;
    std::size_t end = 0;
    for (; end < utf8.size(); ++end) {
        if (startsCharacter(utf8[end]) && characters++ == kMaxShownCharacters)
            break;
    }
    qint64 more = 0;
    for (std::size_t i = end; i < utf8.size(); ++i)
        more += startsCharacter(utf8[i]) ? 1 : 0;
    return {utf8.substr(0, end), more};
}

QString shownText(std::string_view utf8)
{
    const ShownPart part = shownPart(utf8);
    QString text = QString::fromUtf8(part.head.data(), static_cast<qsizetype>(part.head.size()));
    if (part.more > 0)
        text += QStringLiteral("… (%1 caracteres más)").arg(QLocale().toString(part.more));
    return text;
}

} // namespace kvo::retrieval
