#include "conversion/PackBits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

uint64_t Load(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The index of the first byte in memory order that is not zero in `word`,
// which is not zero.
size_t FirstNonZeroByte(uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return size_t(std::countr_zero(word)) / 8;
    else
        return size_t(std::countl_zero(word)) / 8;
}

// The index of the first byte in memory order that is zero in `word`, or 8.
// The subtraction marks every zero byte; a borrow can only mark a byte
// after a zero one, never before, so the first mark is exact.
size_t FirstZeroByte(uint64_t word)
{
    const uint64_t marks = (word - kOnes) & ~word & (kOnes * 0x80);
    return marks ? FirstNonZeroByte(marks) : 8;
}

// How many bytes from `p` (at most `limit`, at least 1) equal p[0].
size_t RunLength(const uint8_t* p, size_t limit)
{
    // Short runs (the gray edges of letters) byte by byte: their lengths
    // repeat, so the branches predict them.
    size_t n = 1;
    while (n < limit && n < 4 && p[n] == p[0])
        ++n;
    if (n < 4 || n == limit)
        return n;
    const uint64_t pattern = kOnes * p[0];
    while (n + 8 <= limit) {
        const uint64_t differ = Load(p + n) ^ pattern;
        if (differ)
            return n + FirstNonZeroByte(differ);
        n += 8;
    }
    while (n < limit && p[n] == p[0])
        ++n;
    return n;
}

// How many of the `limit` bytes from `p` equal `value`, 32 at a time: the
// white of a page row runs for thousands of bytes.
size_t LongRunLength(const uint8_t* p, size_t limit, uint8_t value)
{
    const uint64_t pattern = kOnes * value;
    size_t n = 0;
    while (n + 32 <= limit && ((Load(p + n) ^ pattern) | (Load(p + n + 8) ^ pattern) |
                               (Load(p + n + 16) ^ pattern) | (Load(p + n + 24) ^ pattern)) == 0)
        n += 32;
    while (n + 8 <= limit) {
        const uint64_t differ = Load(p + n) ^ pattern;
        if (differ)
            return n + FirstNonZeroByte(differ);
        n += 8;
    }
    while (n < limit && p[n] == value)
        ++n;
    return n;
}

// The first j from `j` on, before `end`, where a run of three equal bytes
// starts within the row's `length` bytes; `end` when there is none.
size_t NextTriple(const uint8_t* row, size_t j, size_t end, size_t length)
{
    // Eight starting places at a time, while three words can be read.
    while (j < end && j + 10 <= length) {
        const uint64_t here = Load(row + j);
        const size_t first = FirstZeroByte((here ^ Load(row + j + 1)) | (here ^ Load(row + j + 2)));
        if (first < 8)
            return std::min(j + first, end);
        j += 8;
    }
    if (j >= end)
        return end;
    while (j < end && !(j + 2 < length && row[j] == row[j + 1] && row[j] == row[j + 2]))
        ++j;
    return j;
}

}  // namespace

size_t PackBitsRow(const uint8_t* row, size_t length, uint8_t* out)
{
    uint8_t* o = out;
    size_t i = 0;
    while (i < length) {
        const size_t run = RunLength(row + i, std::min<size_t>(length - i, 128));
        if (run == 128) {
            // A run of 128 or more: every whole 128 of it is the same code,
            // written at once; what is left over is coded as it comes.
            const size_t whole =
                (128 + LongRunLength(row + i + 128, length - i - 128, row[i])) / 128;
            const uint8_t code[2] = {uint8_t(257 - 128), row[i]};
            for (size_t k = 0; k < whole; ++k, o += 2)
                std::memcpy(o, code, 2);
            i += whole * 128;
            continue;
        }
        if (run >= 3) {
            // -(run - 1) as a signed byte, then the byte to repeat.
            *o++ = static_cast<uint8_t>(257 - run);
            *o++ = row[i];
            i += run;
            continue;
        }
        // A literal up to the next run of three equal bytes, 128 at most.
        const size_t start = i;
        const size_t j = NextTriple(row, i + run, std::min(length, start + 128), length);
        const size_t count = j - start;
        *o++ = static_cast<uint8_t>(count - 1);
        std::memcpy(o, row + start, count);
        o += count;
        i = j;
    }
    return static_cast<size_t>(o - out);
}
