#include "app/memory_reuse.h"

#include <cstdlib> // says whether the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvo::app {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // By default glibc maps each block of 128 KB or more on its own and unmaps it when it is freed, so the
    // next block of that size is faulted in again, page by page (some 15 us a page on a virtual machine:
    // a 1000 x 600 window's image is 586 stops). Once such a block is freed glibc raises both limits by
    // itself, up to 32 MB and twice that; these are that ceiling, set from the start, so that the first
    // document and the first rates window reuse memory as later ones do. Blocks of 32 MB and more are
    // still mapped on their own, and the large arrays of a document and its tree have rooms of their own.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace kvo::app
