#include "widgets/NaturalCompare.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>

namespace {

// Texts compare by their 16-bit character units, so a character outside the
// basic plane counts as its two surrogate units, in their order.
std::u16string ToUnits(const wxString& text)
{
    std::u16string units;
    units.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const auto cp = static_cast<std::uint32_t>((*it).GetValue());
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            const std::uint32_t v = cp - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the run of digits starting at `start`; `last` receives the position
// of its last digit. A run too large for 32 bits counts as the largest value.
std::uint32_t ReadNumber(const std::u16string& s, size_t start, size_t& last)
{
    std::uint64_t value = 0;
    bool overflow = false;
    size_t i = start;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        if (!overflow) {
            value = value * 10 + static_cast<std::uint64_t>(s[i] - u'0');
            if (value > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    last = i - 1;
    return overflow ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

int CompareUnits(const std::u16string& a, const std::u16string& b)
{
    if (b.size() < a.size())
        return -CompareUnits(b, a);
    // From here on a is not longer than b, so b[i] exists wherever a[i] does.
    if (a.empty())
        return 0;
    size_t i = 0;
    for (;;) {
        const char16_t ca = a[i];
        const char16_t cb = b[i];
        if (IsDigit(ca) && IsDigit(cb)) {
            size_t ka = 0;
            size_t kb = 0;
            const std::uint32_t na = ReadNumber(a, i, ka);
            const std::uint32_t nb = ReadNumber(b, i, kb);
            if (na < nb)
                return -1;
            if (na > nb)
                return 1;
            // Equal numbers: the first digits decide (a01 before a1), then
            // both texts go on after a's run.
            i = ka;
        }
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
        ++i;
        if (i >= a.size())
            return 0;
    }
}

}  // namespace

int NaturalCompare(const wxString& a, const wxString& b)
{
    return CompareUnits(ToUnits(a), ToUnits(b));
}

void NaturalSort(std::vector<wxString>& texts)
{
    const size_t n = texts.size();
    if (n < 2)
        return;
    std::vector<std::u16string> keys;
    keys.reserve(n);
    for (const wxString& t : texts)
        keys.push_back(ToUnits(t));

    // Bottom-up merge sort of indices. Every step only ever reads positions
    // inside the two runs being merged and takes from the right run only when
    // its head is strictly smaller, so the result is stable and in bounds
    // whatever the comparison answers (it need not be a strict ordering).
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::vector<size_t> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t left = lo;
            size_t right = mid;
            size_t out = lo;
            while (left < mid && right < hi) {
                if (CompareUnits(keys[order[right]], keys[order[left]]) < 0)
                    buffer[out++] = order[right++];
                else
                    buffer[out++] = order[left++];
            }
            while (left < mid)
                buffer[out++] = order[left++];
            while (right < hi)
                buffer[out++] = order[right++];
        }
        order.swap(buffer);
    }

    std::vector<wxString> sorted;
    sorted.reserve(n);
    for (size_t idx : order)
        sorted.push_back(std::move(texts[idx]));
    texts = std::move(sorted);
}
