#include "conversion/PackBits.h"

#include <algorithm>
#include <cstring>

namespace {

// How many bytes from `p` (at most `limit`, at least 1) equal p[0].
size_t RunLength(const uint8_t* p, size_t limit)
{
    const uint8_t value = p[0];
    const uint64_t pattern = 0x0101010101010101ull * value;
    size_t n = 1;
    while (n + 8 <= limit) {
        uint64_t word;
        std::memcpy(&word, p + n, 8);
        if (word != pattern)
            break;
        n += 8;
    }
    while (n < limit && p[n] == value)
        ++n;
    return n;
}

}  // namespace

size_t PackBitsRow(const uint8_t* row, size_t length, uint8_t* out)
{
    uint8_t* o = out;
    size_t i = 0;
    while (i < length) {
        const size_t run = RunLength(row + i, std::min<size_t>(length - i, 128));
        if (run >= 3) {
            // -(run - 1) as a signed byte, then the byte to repeat.
            *o++ = static_cast<uint8_t>(257 - run);
            *o++ = row[i];
            i += run;
            continue;
        }
        // A literal up to the next run of three equal bytes, 128 at most.
        const size_t start = i;
        const size_t end = std::min(length, start + 128);
        size_t j = i + run;
        while (j < end && !(j + 2 < length && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        const size_t count = j - start;
        *o++ = static_cast<uint8_t>(count - 1);
        std::memcpy(o, row + start, count);
        o += count;
        i = j;
    }
    return static_cast<size_t>(o - out);
}
