#include "platform/data/text_collation.h"

#include <QString>
#include <algorithm>

namespace kvo::data {

std::string foldText(std::string_view s)
{
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    q.replace(QChar(0x00F1), QStringLiteral("n\x7f"));
    q.replace(QChar(0x00D1), QStringLiteral("N\x7f"));
    q = q.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(q.size());
    for (QChar c : q)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded().toStdString();
}

namespace {

inline unsigned char swapCaseAscii(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 'a' && c <= 'z')
        return c - 32;
    return c;
}

} // namespace

// Texts compare by their letters first (no accents, no case), then by accents, then, unless case is
// ignored, with lower case before upper case: "a" < "A" < "á" < "b".
int compareText(std::string_view a, std::string_view b, bool caseInsensitive, const std::string* foldedA,
                const std::string* foldedB)
{
    if (isAscii(a) && isAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
            const unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (caseInsensitive)
            return 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = swapCaseAscii(static_cast<unsigned char>(a[i]));
            const unsigned char y = swapCaseAscii(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
    std::string ownA, ownB;
    if (!foldedA)
        foldedA = &(ownA = foldText(a));
    if (!foldedB)
        foldedB = &(ownB = foldText(b));
    if (const int c = foldedA->compare(*foldedB); c != 0)
        return c < 0 ? -1 : 1;
    // Same letters: accents decide next ("a" < "á"), then, unless case is ignored, letter case.
    const QString qa = QString::fromUtf8(a.data(), qsizetype(a.size()));
    const QString qb = QString::fromUtf8(b.data(), qsizetype(b.size()));
    if (const int c = qa.toCaseFolded().compare(qb.toCaseFolded()); c != 0)
        return c < 0 ? -1 : 1;
    if (caseInsensitive)
        return 0;
    const int c = a.compare(b);
    return c < 0 ? 1 : c > 0 ? -1 : 0; // lower case (the greater code) first
}

int compareTextsInOrder(std::string_view a, std::string_view b)
{
    return compareText(a, b, false);
}
} // namespace kvo::data
