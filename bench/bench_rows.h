// The records of the dataset benchmarks: an integer, an 18-character text, a 3-letter code, an integer
// and a float, from a deterministic generator, so a dump and a run describe the same data.
#pragma once

#include <QtGlobal>
#include <cstdint>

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

struct Row {
    qint64 id;
    char text[19];
    char code[4];
    qint64 num;
    double val;
};

inline Row makeRow(SplitMix64& rng, qint64 id)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    Row r{};
    r.id = id;
    for (int i = 0; i < 18; ++i)
        r.text[i] = letters[rng.next() % 52];
    for (int i = 0; i < 3; ++i)
        r.code[i] = letters[rng.next() % 26];
    r.num = qint64(rng.next() % 1000000);
    r.val = double(rng.next() % 100000000) / 100.0;
    return r;
}

} // namespace kvo::bench
