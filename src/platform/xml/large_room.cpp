// Large-page room on Linux; elsewhere the heap's own.
#include "platform/xml/large_room.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kvo::xml {

namespace {

constexpr std::uintptr_t kSmallPage = 4096;

#ifdef __linux__
std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}
#endif

} // namespace

void* mapLargeRoom(std::size_t bytes)
{
#ifdef __linux__
    // A large page more than asked for, so that the room can be placed against a boundary; the rest is
    // unmapped.
    const std::size_t size = mappedSize(bytes);
    if (size > static_cast<std::size_t>(-1) - kLargePage)
        return nullptr;
    void* mapped =
        mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t boundary = (begin + kLeadIn + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    const std::uintptr_t start = boundary - kLeadIn;
    if (start > begin)
        munmap(mapped, start - begin);
    if (const std::uintptr_t end = begin + size + kLargePage; end > start + size)
        munmap(reinterpret_cast<void*>(start + size), end - start - size);
    return reinterpret_cast<void*>(start);
#else
    return std::malloc(bytes);
#endif
}

void unmapLargeRoom(void* room, std::size_t bytes)
{
#ifdef __linux__
    munmap(room, mappedSize(bytes));
#else
    (void)bytes;
    std::free(room);
#endif
}

void* allocateRoom(std::size_t bytes)
{
    void* room = bytes < kLargePage ? std::malloc(bytes == 0 ? 1 : bytes) : mapLargeRoom(bytes);
    if (!room)
        throw std::bad_alloc();
    return room;
}

void deallocateRoom(void* room, std::size_t bytes)
{
    if (bytes < kLargePage)
        std::free(room);
    else
        unmapLargeRoom(room, bytes);
}

void RoomPaging::decide(const void* data, std::size_t needed, std::size_t capacity, std::size_t expectedBytes)
{
    // An array that moved starts over: its new room is decided from where it is written now.
    if (data != data_) {
        data_ = data;
        decided_ = 0;
    }
    if (needed <= decided_)
        return;
    const auto base = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t stretch = (base + needed - 1) & ~std::uintptr_t{kLargePage - 1};
    const std::uintptr_t stretchEnd = stretch + kLargePage;
    decided_ = stretchEnd - base;
#ifdef __linux__
    // Half a stretch filled already takes fewer stops with a large page than with small ones by far,
    // and leaves at most half of it unused.
    if (stretch >= base && stretchEnd <= base + capacity && stretch - base + kLargePage / 2 <= expectedBytes)
        madvise(reinterpret_cast<void*>(stretch), kLargePage, MADV_HUGEPAGE);
#else
    (void)capacity;
    (void)expectedBytes;
#endif
}

void releaseUnusedRoom(const void* data, std::size_t used, std::size_t bytes)
{
#ifdef __linux__
    if (bytes < kLargePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t start = (begin + used + kSmallPage - 1) & ~(kSmallPage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kSmallPage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    (void)data;
    (void)used;
    (void)bytes;
#endif
}

} // namespace kvo::xml
