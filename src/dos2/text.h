// Atari text and PC text: their line ends and tabs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t ATASCII_EOL = 0x9B;  // end of line
constexpr std::uint8_t ATASCII_TAB = 0x7F;  // tab

// Turns the len bytes of an Atari text into PC text in place: ATASCII_EOL
// becomes 0x0A and ATASCII_TAB 0x09; every other byte is kept.
void text_to_pc(std::uint8_t* bytes, std::size_t len);

// Turns the len bytes of a PC text into Atari text in place; returns the new
// length. 0x0A and a 0x0D 0x0A pair become one ATASCII_EOL, 0x09 becomes
// ATASCII_TAB; a lone 0x0D, ATASCII_EOL and ATASCII_TAB are kept.
std::size_t text_from_pc(std::uint8_t* bytes, std::size_t len);
