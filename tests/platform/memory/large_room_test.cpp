// Room for large arrays: its place against large-page boundaries, the paging decided stretch by stretch,
// and the release of what an array leaves unused.
#include "platform/memory/large_room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kvo::memory;

namespace {

constexpr std::size_t kRoom = 8 * kLargePage;

struct MappedRoom {
    MappedRoom() : data(static_cast<char*>(mapLargeRoom(kRoom))) {}
    ~MappedRoom() { unmapLargeRoom(data, kRoom); }
    MappedRoom(const MappedRoom&) = delete;
    MappedRoom& operator=(const MappedRoom&) = delete;
    char* data;
};

// Where the system has large pages to ask for, rooms are placed against their boundaries.
bool atBoundary(const void* p)
{
#ifdef __linux__
    return reinterpret_cast<std::uintptr_t>(p) % kLargePage == 0;
#else
    (void)p;
    return true;
#endif
}

#ifdef __linux__
// Whether the system was asked for large pages at `address`: the mapping holding it is marked "hg".
bool largePagesAsked(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2)
            inside = from <= at && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.find(" hg") != std::string::npos;
    }
    return false;
}
#endif

} // namespace

TEST(LargeRoom, LeadInEndsAtALargePageBoundaryAndTheRoomIsWritable)
{
    MappedRoom room;
    ASSERT_NE(room.data, nullptr);
    EXPECT_TRUE(atBoundary(room.data + kLeadIn));
    // Fresh room reads as zero and holds what is written at both ends.
    EXPECT_EQ(room.data[0], 0);
    EXPECT_EQ(room.data[kRoom - 1], 0);
    room.data[0] = 'a';
    room.data[kRoom - 1] = 'z';
    EXPECT_EQ(room.data[0], 'a');
    EXPECT_EQ(room.data[kRoom - 1], 'z');
}

TEST(LargeRoom, AllocatorKeepsContentsAcrossHeapAndMappedRoom)
{
    // Grows from the heap into mapped room and on into larger room: every element survives each move.
    std::vector<std::uint32_t, LargeRoomAllocator<std::uint32_t>> v;
    const std::size_t n = 3 * kLargePage / sizeof(std::uint32_t);
    for (std::uint32_t i = 0; i < n; ++i)
        v.push_back(i * 2654435761u);
    EXPECT_TRUE(atBoundary(reinterpret_cast<const char*>(v.data()) + kLeadIn));
    for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(v[i], i * 2654435761u) << i;
    v.shrink_to_fit();
    EXPECT_EQ(v.back(), static_cast<std::uint32_t>(n - 1) * 2654435761u);
}

#ifdef __linux__
TEST(LargeRoom, StretchesGetLargePagesOnlyWhenExpectedToBeHalfFilled)
{
    MappedRoom room;
    RoomPaging paging;
    const char* firstStretch = room.data + kLeadIn;
    const char* secondStretch = firstStretch + kLargePage;
    const char* thirdStretch = secondStretch + kLargePage;
    struct Case {
        std::size_t needed, expected;
        const char* stretch;
        bool large;
        std::size_t decidedTo;
    };
    const Case cases[] = {
        {100, 1u << 30, room.data, false, kLeadIn}, // the lead-in keeps small pages whatever is expected
        {kLeadIn + 1, kLeadIn + kLargePage / 2, firstStretch, true, kLeadIn + kLargePage},
        {kLeadIn + kLargePage + 1, kLeadIn + kLargePage + kLargePage / 2 - 1, secondStretch, false,
         kLeadIn + 2 * kLargePage},
        // Writing far ahead decides the stretch written to, and skips those in between.
        {kLeadIn + 2 * kLargePage + 10, kRoom, thirdStretch, true, kLeadIn + 3 * kLargePage},
    };
    for (const Case& c : cases) {
        paging.beforeWriting(room.data, c.needed, kRoom, [&] { return c.expected; });
        EXPECT_EQ(paging.decided(), c.decidedTo) << c.needed;
        EXPECT_EQ(largePagesAsked(c.stretch), c.large) << c.needed;
    }
    // Within what is decided nothing is asked again.
    bool asked = false;
    paging.beforeWriting(room.data, kLeadIn + 3 * kLargePage, kRoom, [&] {
        asked = true;
        return std::size_t{0};
    });
    EXPECT_FALSE(asked);
    // Room past the end of the array's own is never advised.
    RoomPaging small;
    small.beforeWriting(room.data, kLeadIn + 1, kLeadIn + kLargePage - 1, [] { return kRoom; });
    EXPECT_EQ(small.decided(), kLeadIn + kLargePage);
}

TEST(LargeRoom, ReleasedTailReadsAsZeroAndTheUsedPartStays)
{
    MappedRoom room;
    std::memset(room.data, 'x', 3 * kLargePage);
    const std::size_t used = kLargePage + 100;
    releaseUnusedRoom(room.data, used, kRoom);
    EXPECT_EQ(room.data[used - 1], 'x');
    // The small page holding the last used byte is kept whole; the next ones are given back.
    EXPECT_EQ(room.data[used + 4095 - (used % 4096)], 'x');
    EXPECT_EQ(room.data[used + 4096 - (used % 4096)], 0);
    EXPECT_EQ(room.data[3 * kLargePage - 1], 0);
}
#endif

TEST(LargeRoom, PreparedRoomKeepsWhatItHoldsAndReadsAsZeroElsewhere)
{
    // Prepared from the middle of a written page to well past the written part.
    MappedRoom room;
    const std::size_t written = 3 * 4096 + 10;
    std::memset(room.data, 'x', written);
    prepareRoom(room.data + 100, 9 * 4096);
    EXPECT_EQ(std::string(room.data, written), std::string(written, 'x'));
    EXPECT_EQ(room.data[written], 0);
    EXPECT_EQ(room.data[10 * 4096 - 1], 0);
    // On the heap the pages at both ends hold other data, which stays as it was.
    std::vector<char> heap(300000, 'h');
    prepareRoom(heap.data() + 1, heap.size() - 2);
    EXPECT_EQ(std::string(heap.data(), heap.size()), std::string(heap.size(), 'h'));
}
