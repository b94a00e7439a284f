#pragma once
// The markups file target's one input, for the fuzzer and the replay test.
#include <cstddef>
#include <cstdint>

// Parses, reads the six sections, writes and reads them back; aborts unless the
// records agree (see fuzz_markups_xml.cpp). Always returns 0.
int markupsFuzzOne(const std::uint8_t *data, std::size_t size);
