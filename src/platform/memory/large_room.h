// Room for large arrays (a document's, its tree's, a table's columns): mapped apart from the heap at a
// large-page boundary and asked to be backed by large pages, as the first write to each small page of
// fresh memory stops the program for the kernel (on a virtual machine for far longer than the write).
#pragma once

#include <cstddef>
#include <new>

namespace kvo::memory {

// The large page of the system's memory, and the least room that is mapped apart rather than taken
// from the heap.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// The first bytes of a growing array's room, before its first large-page boundary: small pages, written
// while too little of the array is known to tell how far it will grow.
inline constexpr std::size_t kLeadIn = std::size_t{64} << 10;

// Room of at least `bytes` bytes whose first `leadIn` bytes (a multiple of the small page) end at a
// large-page boundary; null when the system has no room to give. Only the pages written to become
// memory, each on its first write; which stretches are backed by large pages is for RoomPaging (or
// adviseLargePages) to decide.
void* mapLargeRoom(std::size_t bytes, std::size_t leadIn = kLeadIn);
// Gives back room from mapLargeRoom of the same size.
void unmapLargeRoom(void* room, std::size_t bytes);
// Asks for the whole large pages within `bytes` of room at `data` to be backed by large pages.
void adviseLargePages(void* data, std::size_t bytes);
// Gives back the whole small pages of `bytes` of room at `data` past its first `used` (read as zero
// again when written later): what a large page holds beyond an array's end.
void releaseUnusedRoom(const void* data, std::size_t used, std::size_t bytes);

// Makes the small pages holding `bytes` of room at `data` ready to be written, their contents as they
// were: one call to the system instead of a stop at the first write to each page, which is most of what
// such a stop costs. Does nothing where the system cannot.
void prepareRoom(const void* data, std::size_t bytes);

// Decides, one 2 MB stretch at a time as an array grows into room from mapLargeRoom, which stretches
// are backed by large pages: those the array is expected to fill at least half of. A large page takes
// one stop for 512 small ones, but holds its whole size in memory from the first write on; what the
// array leaves of it unused costs memory until releaseUnusedRoom. Any other stretch keeps small pages,
// prepared (prepareRoom) as far as the array is expected to reach in it.
class RoomPaging {
public:
    // Before the array at `data` (in room of `capacity` bytes) is written up to `needed` bytes.
    // `expectedBytes()` is how far the array is expected to grow, asked once per stretch.
    template <typename Expected>
    [[gnu::always_inline]] void beforeWriting(const void* data, std::size_t needed, std::size_t capacity,
                                              Expected expectedBytes)
    {
        if (needed > decided_ || data != data_) [[unlikely]]
            decide(data, needed, capacity, expectedBytes());
    }
    // Up to where the array may be written without asking again.
    std::size_t decided() const { return decided_; }
    void decide(const void* data, std::size_t needed, std::size_t capacity, std::size_t expectedBytes);

private:
    const void* data_ = nullptr;
    std::size_t decided_ = 0;
};

// Bytes in room of their own, for a whole input held in memory: written all at once, every whole
// large page of them is backed by one where the system allows it.
class LargeBuffer {
public:
    LargeBuffer() = default;
    // Room for `size` bytes (their content unset); throws std::bad_alloc when the system has none.
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

// Room of `bytes` from mapLargeRoom when it is kLargePage or more, else from the heap; given back by
// size the same way. Kept out of line, so that the containers' own growth stays small.
void* allocateRoom(std::size_t bytes);
void deallocateRoom(void* room, std::size_t bytes);

// An allocator for the standard containers that takes rooms of kLargePage or more from mapLargeRoom
// and smaller ones from the heap.
template <typename T> struct LargeRoomAllocator {
    using value_type = T;

    LargeRoomAllocator() = default;
    template <typename U> LargeRoomAllocator(const LargeRoomAllocator<U>&) {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateRoom(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { deallocateRoom(p, n * sizeof(T)); }
    friend bool operator==(const LargeRoomAllocator&, const LargeRoomAllocator&) { return true; }
};

} // namespace kvo::memory
