// Allocator of the dataset's column arrays: large blocks are mapped from the system and given back whole.
#pragma once

#include "platform/data/column_room.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace kvo::data {

// A column grows by doubling, and each step copies it to a block twice the size and frees the old one.
// Taken from the heap, the freed blocks stay in the process as holes that later, larger blocks do not fit
// (the C library raises its own threshold for mapping blocks once large ones are freed), so a table of a
// million records held nearly twice its size. Large blocks are mapped here instead: a freed one goes back
// to the system at once, and the unused half of a fresh one takes no memory until it is written.
// Column arrays of this many bytes or more are mapped on their own.
inline constexpr std::size_t kColumnMappedFrom = 256 * 1024;

template <class T> class ColumnAllocator {
public:
    using value_type = T;
    ColumnAllocator() = default;
    template <class U> ColumnAllocator(const ColumnAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (void* p = takeColumnRoom(bytes))
            return static_cast<T*>(p);
#if defined(__unix__)
        if (bytes >= kMapped) {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
#endif
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (giveBackColumnRoom(p))
            return;
#if defined(__unix__)
        if (n * sizeof(T) >= kMapped) {
            munmap(p, n * sizeof(T));
            return;
        }
#else
        (void)n;
#endif
        std::free(p);
    }
    friend bool operator==(const ColumnAllocator&, const ColumnAllocator&)
    {
        return true;
    }

private:
    static constexpr std::size_t kMapped = kColumnMappedFrom;
};

template <class T> using ColumnVector = std::vector<T, ColumnAllocator<T>>;

} // namespace kvo::data
