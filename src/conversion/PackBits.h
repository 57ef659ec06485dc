// PackBits, the run-length code of TIFF page images, written faster than
// the general encoder of the TIFF library: short runs are found byte by
// byte, longer runs and the ends of literals eight bytes at a time, and
// the white of a page 32 bytes at a time with its whole codes written at
// once. The bytes are those of the plain greedy encoder, always.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes PackBitsRow writes for `length` input bytes.
constexpr size_t PackBitsBound(size_t length)
{
    return length + (length + 127) / 128;
}

// Encodes one row of `length` bytes at `out` (room for PackBitsBound
// bytes) and returns the number of bytes written. Each row is encoded on
// its own, as TIFF readers expect. Runs of three or more equal bytes become
// repeat codes, everything else literal codes of up to 128 bytes.
size_t PackBitsRow(const uint8_t* row, size_t length, uint8_t* out);
