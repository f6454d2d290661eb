// How the program's large blocks of memory are kept for reuse once freed.
#pragma once

#include <cstddef>

namespace kvo::memory {

// Large blocks (a downloaded body, the table gathered for the rates window, a window's image) come from
// the heap and stay there when freed, ready for the next one, instead of being mapped for each and given
// back. Call first thing in main(); the benches call it too, so that they measure what the program does.
void keepFreedMemoryForReuse();

// Makes the next `bytes` the heap hands out ready to be written, in one call to the system and on large
// pages where they fill them, rather than one stop at the first write to each small page: for a step that
// is about to take that much fresh heap (a window's widgets and its image). The memory stays in the heap
// for what comes next; nothing is done unless freed memory is kept there (keepFreedMemoryForReuse).
void readyHeap(std::size_t bytes);

} // namespace kvo::memory
