// How the program's large blocks of memory are kept for reuse once freed.
#pragma once

namespace kvo::app {

// Large blocks (a downloaded body, the table gathered for the rates window, a window's image) come from
// the heap and stay there when freed, ready for the next one, instead of being mapped for each and given
// back. Call first thing in main(); the benches call it too, so that they measure what the program does.
void keepFreedMemoryForReuse();

} // namespace kvo::app
