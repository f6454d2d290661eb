// The plain-ASCII test that text ordering and LIKE matching rely on to take their byte-level paths.
#include "platform/data/ascii_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using kvo::data::isAscii;

TEST(AsciiText, FindsAHighByteWhereverItStands)
{
    // The test reads whole 8-byte words, then the bytes left over: a byte from 0x80 up must be seen at
    // every position of either part, and nothing past the text may count.
    for (std::size_t length = 0; length <= 19; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(isAscii(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xC3', '\xFF'}) {
                std::string text = plain;
                text[at] = high;
                EXPECT_FALSE(isAscii(text)) << "length " << length << ", at " << at;
            }
        }
    }
    const std::string padded = "abc\xC3\xB1";
    EXPECT_TRUE(isAscii(std::string_view(padded).substr(0, 3)));
    EXPECT_TRUE(isAscii(std::string("\x7F\x01 ~\0", 5)));
}

} // namespace
