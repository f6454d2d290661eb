// Large-page room on Linux; elsewhere the heap's own.
#include "platform/memory/large_room.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kvo::memory {

namespace {

constexpr std::uintptr_t kSmallPage = 4096;

#ifdef __linux__
std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}
#endif

#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

} // namespace

void prepareRoom(const void* data, std::size_t bytes)
{
#ifdef __linux__
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t start = from & ~(kSmallPage - 1);
    const std::uintptr_t end = (from + bytes + kSmallPage - 1) & ~(kSmallPage - 1);
    if (bytes > 0 && end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* mapLargeRoom(std::size_t bytes, std::size_t leadIn)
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
    const std::uintptr_t boundary = (begin + leadIn + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    const std::uintptr_t start = boundary - leadIn;
    if (start > begin)
        munmap(mapped, start - begin);
    if (const std::uintptr_t end = begin + size + kLargePage; end > start + size)
        munmap(reinterpret_cast<void*>(start + size), end - start - size);
    return reinterpret_cast<void*>(start);
#else
    (void)leadIn;
    return std::malloc(bytes);
#endif
}

void adviseLargePages(void* data, std::size_t bytes)
{
#ifdef __linux__
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t start = (from + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    const std::uintptr_t end = (from + bytes) & ~std::uintptr_t{kLargePage - 1};
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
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

LargeBuffer::LargeBuffer(std::size_t size)
    : data_(static_cast<char*>(allocateRoom(size))), size_(size), room_(size)
{
    // Large pages for every stretch the bytes fill whole; the part of one at the end, as the lead-in,
    // keeps small pages.
    RoomPaging paging;
    for (std::size_t at = 1; at <= size; at = paging.decided() + 1)
        paging.decide(data_, at, size, size);
}

LargeBuffer::~LargeBuffer()
{
    if (data_)
        deallocateRoom(data_, room_);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0))
{
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept
{
    if (this != &other) {
        if (data_)
            deallocateRoom(data_, room_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        room_ = std::exchange(other.room_, 0);
    }
    return *this;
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
    if (stretch >= base && stretchEnd <= base + capacity &&
        stretch - base + kLargePage / 2 <= expectedBytes) {
        madvise(reinterpret_cast<void*>(stretch), kLargePage, MADV_HUGEPAGE);
    } else {
        // Small pages, up to where the array is expected to end in this stretch: made ready in one call
        // rather than one stop per page (which is most of what a stop costs).
        const std::uintptr_t from = base + needed - 1;
        const std::uintptr_t end = std::min({stretchEnd, base + capacity, base + expectedBytes});
        if (end > from)
            prepareRoom(reinterpret_cast<const void*>(from), end - from);
    }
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

} // namespace kvo::memory
