// Asking the processor for a cache line ahead of its use, in a form the optimizer keeps.
#pragma once

namespace kvo::data {

// GCC drops a bare __builtin_prefetch whose only purpose is to warm the cache when it sits in a loop or
// branch with no other effect (the walks' look-ahead over columns compiled to nothing). The empty
// statement that takes the address as an input keeps the prefetch and costs no instruction.
inline void prefetchLine(const void* address)
{
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address));
}

} // namespace kvo::data
