#include "platform/memory/heap_reuse.h"

#include "platform/memory/large_room.h"

#include <atomic>
#include <cstdint>
#include <cstdlib> // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvo::memory {

namespace {

constexpr std::size_t kMappedFrom = std::size_t{32} << 20;
constexpr std::size_t kTrimmedFrom = std::size_t{64} << 20;
// Whether the allocator was told to keep freed blocks (keepFreedMemoryForReuse): the process-wide setting
// of the C library, mirrored here as the library has no way to read it back.
std::atomic<bool> keepingFreedMemory{false};

} // namespace

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // By default glibc maps each block of 128 KB or more on its own and unmaps it when it is freed, so the
    // next block of that size is faulted in again, page by page (some 15 us a page on a virtual machine:
    // a 1000 x 600 window's image is 586 stops). Once such a block is freed glibc raises both limits by
    // itself, up to 32 MB and twice that; these are that ceiling, set from the start, so that the first
    // document and the first rates window reuse memory as later ones do. Blocks of 32 MB and more are
    // still mapped on their own, and the large arrays of a document and its tree have rooms of their own.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimmedFrom));
    keepingFreedMemory = true;
#endif
}

void readyHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    // A block of that size, freed again at once, is where the next blocks are carved from: its pages are
    // made ready while it is held. Under the mapping threshold it comes from the heap, and under the trim
    // threshold it stays there when freed.
    if (!keepingFreedMemory || bytes == 0 || bytes >= kMappedFrom / 2)
        return;
    void* block = std::malloc(bytes);
    if (!block)
        return;
    // Grown (in place, at the heap's top) to end on a large-page boundary, so that only its start, up to
    // the first boundary, is readied in small pages, and the rest in whole large pages.
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = (begin + bytes + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    if (void* grown = std::realloc(block, end - begin))
        block = grown;
    const std::size_t size = malloc_usable_size(block);
    adviseLargePages(block, size);
    prepareRoom(block, size);
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace kvo::memory
