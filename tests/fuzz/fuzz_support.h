// What every fuzz entry point shares: the offscreen application the Qt classes under test expect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvo::fuzz {

// Creates the application object once (offscreen, Spanish number formats), on the first call.
void ensureApplication();

} // namespace kvo::fuzz

// The entry point of each harness, called with one input at a time by libFuzzer or by the replay.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
