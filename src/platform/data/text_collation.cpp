#include "platform/data/text_collation.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

namespace kvo::data {

std::string foldTextByUnicodeRules(std::string_view s)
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

// The folded form of every two-byte UTF-8 character (U+0080 to U+07FF: accented Latin, Greek, Cyrillic,
// ...), worked out once by the general rules. A text folds character by character as long as each
// character decomposes to a letter first (no mark that normalization could move across the characters
// around it); a character that does not has no entry here.
struct TwoByteFolds {
    std::array<std::string, 0x800> fold;
    std::array<bool, 0x800> alone{};
    TwoByteFolds()
    {
        for (char32_t cp = 0x80; cp < 0x800; ++cp) {
            const QString ch = QString::fromUcs4(&cp, 1);
            const QString nfd = ch.normalized(QString::NormalizationForm_D);
            if (ch.at(0).combiningClass() != 0 || nfd.isEmpty() || nfd.at(0).combiningClass() != 0)
                continue;
            const QByteArray utf8 = ch.toUtf8();
            fold[cp] = foldTextByUnicodeRules(std::string_view(utf8.constData(), std::size_t(utf8.size())));
            alone[cp] = true;
        }
    }
};

const TwoByteFolds& twoByteFolds()
{
    static const TwoByteFolds folds;
    return folds;
}

} // namespace

// Sorting folds every text with accents or other scripts, so the common characters take a table instead
// of Qt's normalization: ASCII, the two-byte characters and the CJK ideographs (U+4E00 to U+9FFF, which
// have neither case nor decomposition). Any other character sends the whole text to the general rules.
std::string foldText(std::string_view s)
{
    const TwoByteFolds& table = twoByteFolds();
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out += char(lowerAscii(c));
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            const std::size_t cp = (std::size_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            if (!table.alone[cp])
                return foldTextByUnicodeRules(s);
            out += table.fold[cp];
            i += 2;
        } else if (c >= 0xE4 && c <= 0xE9 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
                   (p[i + 2] & 0xC0) == 0x80) {
            const std::uint32_t cp =
                (std::uint32_t(c & 0x0F) << 12) | (std::uint32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (cp < 0x4E00 || cp > 0x9FFF)
                return foldTextByUnicodeRules(s);
            out.append(s.data() + i, 3);
            i += 3;
        } else {
            return foldTextByUnicodeRules(s);
        }
    }
    return out;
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
