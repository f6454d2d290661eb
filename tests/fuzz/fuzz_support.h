// What every fuzz entry point shares: the offscreen application the Qt classes under test expect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvo::fuzz {

// Creates the application object once (offscreen, Spanish number formats), on the first call.
void ensureApplication();

// Delivers Qt's posted events, deferred deletions included, when it goes out of scope. A live grid
// leaves work in that queue (replaced columns, its deferred updates) which only an event loop empties;
// a harness that holds one delivers it after every input, or the queue and the memory grow all run.
struct DeliverPostedEvents {
    DeliverPostedEvents() = default;
    DeliverPostedEvents(const DeliverPostedEvents&) = delete;
    DeliverPostedEvents& operator=(const DeliverPostedEvents&) = delete;
    ~DeliverPostedEvents();
};

} // namespace kvo::fuzz

// The entry point of each harness, called with one input at a time by libFuzzer or by the replay.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
