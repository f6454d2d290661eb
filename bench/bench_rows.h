// The records of the dataset benchmarks: an integer, an 18-character text, a 3-letter code, an integer
// and a float, from a deterministic generator, so a dump and a run describe the same data. The texts
// come in three kinds: ASCII letters (the best case of the text paths), letters with accents and of
// other scripts (no ASCII shortcut applies), and keys with a long shared prefix and many duplicates.
#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace kvo::bench {

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

enum class TextKind { Ascii, Accented, SharedPrefix };

// The data options both dataset benches take: --texts ascii|accented|shared-prefix and --locale C|es_ES.
struct DataOptions {
    TextKind texts = TextKind::Ascii;
    QLocale locale = QLocale::c();

    // Takes argv[i] (and its value) when it is one of these options; false otherwise or on a bad value.
    bool take(int argc, char** argv, int& i, bool& bad)
    {
        if (i + 1 >= argc)
            return false;
        const char* value = argv[i + 1];
        if (std::strcmp(argv[i], "--texts") == 0) {
            if (std::strcmp(value, "ascii") == 0)
                texts = TextKind::Ascii;
            else if (std::strcmp(value, "accented") == 0)
                texts = TextKind::Accented;
            else if (std::strcmp(value, "shared-prefix") == 0)
                texts = TextKind::SharedPrefix;
            else
                bad = true;
        } else if (std::strcmp(argv[i], "--locale") == 0) {
            if (std::strcmp(value, "C") == 0)
                locale = QLocale::c();
            else if (std::strcmp(value, "es_ES") == 0)
                locale = QLocale(QLocale::Spanish, QLocale::Spain);
            else
                bad = true;
        } else {
            return false;
        }
        ++i;
        return true;
    }
    static constexpr const char* usage = "[--texts ascii|accented|shared-prefix] [--locale C|es_ES]";
};

struct Row {
    qint64 id;
    std::string text; // UTF-8, 18 characters
    char code[4];
    qint64 num;
    double val;
    QString qtext() const { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
};

inline Row makeRow(SplitMix64& rng, qint64 id, TextKind texts = TextKind::Ascii)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Half ASCII letters (so "ABC" still occurs), half Latin letters with accents, Greek, Cyrillic and CJK.
    static const char* const wide[] = {"á", "é", "í", "ó", "ú", "ñ", "Á", "É", "Í", "Ó", "Ú", "Ñ",  "ç",
                                       "ü", "ß", "ł", "Ł", "ø", "λ", "Λ", "ж", "Ж", "я", "Я", "日", "本"};
    Row r{};
    r.id = id;
    switch (texts) {
    case TextKind::Ascii:
        for (int i = 0; i < 18; ++i)
            r.text += letters[rng.next() % 52];
        break;
    case TextKind::Accented:
        for (int i = 0; i < 18; ++i) {
            const std::uint64_t pick = rng.next();
            if (pick & 1)
                r.text += letters[(pick >> 1) % 52];
            else
                r.text += wide[(pick >> 1) % (sizeof wide / sizeof wide[0])];
        }
        break;
    case TextKind::SharedPrefix:
        // 11 shared characters, then 7 of "ABCD": 16,384 keys, each about N / 16,384 times.
        r.text = "REFERENCIA-";
        for (int i = 0; i < 7; ++i)
            r.text += "ABCD"[rng.next() % 4];
        break;
    }
    for (int i = 0; i < 3; ++i)
        r.code[i] = letters[rng.next() % 26];
    r.num = qint64(rng.next() % 1000000);
    r.val = double(rng.next() % 100000000) / 100.0;
    return r;
}

} // namespace kvo::bench
