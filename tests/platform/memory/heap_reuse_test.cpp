// The heap's freed blocks kept for reuse, and the pages of the next ones readied before they are written.
#include "platform/memory/heap_reuse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KVO_CHECKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVO_CHECKED_HEAP 1
#endif
#endif

using namespace kvo::memory;

TEST(HeapReuse, ReadiedHeapIsInMemoryBeforeItIsWritten)
{
#if !defined(__GLIBC__) || !defined(__linux__) || defined(KVO_CHECKED_HEAP)
    GTEST_SKIP() << "the C library's own heap is needed (glibc, no address checker)";
#else
    keepFreedMemoryForReuse();
    constexpr std::size_t kBytes = std::size_t{3} << 20;
    readyHeap(kBytes);
    // The next block of that size is carved from the readied memory: every whole page of it is in
    // memory before anything writes to it.
    auto* const block = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + kBytes) & ~(page - 1);
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    std::size_t absent = 0;
    for (const unsigned char r : resident)
        absent += (r & 1) ? 0 : 1;
    EXPECT_EQ(absent, 0u) << "of " << resident.size() << " pages";
    std::free(block);
#endif
}
