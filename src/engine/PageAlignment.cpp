#include "engine/PageAlignment.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/RgbImage.h"

namespace {

// The mean grey difference (0 to 255) at which two pages count as half
// unlike. A word changed on a text page moves the mean by a few hundredths;
// two different pages of running text differ by about ten.
constexpr double kHalfDistanceGrey = 2.0;

// Pages whose mean grey differs by more than this have nothing in common:
// they all cost the same (1), so that where no page matches the pages pair
// by position rather than by chance likenesses.
constexpr double kNoMatchGrey = 4.0;

// Pairs at the start and the end this close are paired without the table.
constexpr double kNearlySame = 0.1;

// Proportions that differ by more than this are different shapes.
constexpr double kShapeTolerance = 0.02;

// Costs are kept in single precision; sums that differ by less than this
// are the same cost.
constexpr float kCostEpsilon = 1e-4f;

// The band of the table is narrowed, when the sequences are long, until it
// holds no more than this many cells (32 MB of costs), but never below
// what the difference of the lengths needs.
constexpr long long kMaxBandCells = 8'000'000;

int MeanGreyDifferenceSum(const PageFingerprint& a, const PageFingerprint& b)
{
    int sum = 0;
    for (int k = 0; k < kFingerprintCells; ++k)
        sum += std::abs(int(a.grey[size_t(k)]) - int(b.grey[size_t(k)]));
    return sum;
}

// Aligns first[firstBegin, firstEnd) with second[secondBegin, secondEnd)
// within a band of diagonals and appends the steps to `out`.
void AlignMiddle(const std::vector<PageFingerprint>& first, int firstBegin, int firstEnd,
                 const std::vector<PageFingerprint>& second, int secondBegin, int secondEnd,
                 std::vector<AlignedPair>& out)
{
    const int rows = firstEnd - firstBegin;
    const int cols = secondEnd - secondBegin;
    if (rows == 0 || cols == 0) {
        for (int i = firstBegin; i < firstEnd; ++i)
            out.push_back({i, -1});
        for (int j = secondBegin; j < secondEnd; ++j)
            out.push_back({-1, j});
        return;
    }

    // Cell (i, j) aligns first[i..] with second[j..] (suffixes), so that the
    // path can be followed from the start, preferring pairs on ties: the
    // unpaired pages of equal-cost alignments then come last. The band
    // holds the diagonals j - i from `low` to `high`.
    const int lengthDifference = cols - rows;
    int slack = std::max(rows, cols) / 4 + 32;
    const long long widest = kMaxBandCells / (rows + 1);
    const long long fitting = (widest - std::abs(lengthDifference) - 1) / 2;
    slack = int(std::max<long long>(std::min<long long>(slack, fitting), 0));
    const int low = std::min(0, lengthDifference) - slack;
    const int high = std::max(0, lengthDifference) + slack;
    const int width = high - low + 1;

    constexpr float kUnreachable = std::numeric_limits<float>::infinity();
    std::vector<float> cost(size_t(rows + 1) * size_t(width), kUnreachable);
    auto inBand = [&](int i, int j) {
        return i >= 0 && i <= rows && j >= 0 && j <= cols && j - i >= low && j - i <= high;
    };
    auto at = [&](int i, int j) -> float& { return cost[size_t(i) * width + size_t(j - i - low)]; };
    auto valueAt = [&](int i, int j) { return inBand(i, j) ? at(i, j) : kUnreachable; };
    auto pairCost = [&](int i, int j) {
        return float(PageDistance(first[size_t(firstBegin + i)], second[size_t(secondBegin + j)]));
    };
    constexpr float gap = float(kUnpairedPageCost);

    for (int i = rows; i >= 0; --i) {
        const int jFirst = std::min(cols, i + high);
        const int jLast = std::max(0, i + low);
        for (int j = jFirst; j >= jLast; --j) {
            if (i == rows && j == cols) {
                at(i, j) = 0;
                continue;
            }
            float best = kUnreachable;
            if (i < rows && j < cols)
                best = std::min(best, pairCost(i, j) + valueAt(i + 1, j + 1));
            if (i < rows)
                best = std::min(best, gap + valueAt(i + 1, j));
            if (j < cols)
                best = std::min(best, gap + valueAt(i, j + 1));
            at(i, j) = best;
        }
    }

    int i = 0, j = 0;
    while (i < rows || j < cols) {
        const float best = at(i, j) + kCostEpsilon;
        if (i < rows && j < cols && pairCost(i, j) + valueAt(i + 1, j + 1) <= best) {
            out.push_back({firstBegin + i, secondBegin + j});
            ++i;
            ++j;
        } else if (i < rows && gap + valueAt(i + 1, j) <= best) {
            out.push_back({firstBegin + i, -1});
            ++i;
        } else {
            out.push_back({-1, secondBegin + j});
            ++j;
        }
    }
}

}  // namespace

PageFingerprint FingerprintOf(const RgbImage& page)
{
    PageFingerprint print;
    print.grey.fill(255);
    if (!page.IsOk() || page.GetWidth() <= 0 || page.GetHeight() <= 0)
        return print;
    const int width = page.GetWidth(), height = page.GetHeight();
    print.width = width;
    print.height = height;

    std::vector<int> cellOfColumn(size_t(width), 0);
    std::array<long long, kFingerprintGrid> columnsInCell{};
    for (int x = 0; x < width; ++x) {
        cellOfColumn[size_t(x)] = int((long long)x * kFingerprintGrid / width);
        ++columnsInCell[size_t(cellOfColumn[size_t(x)])];
    }
    std::array<unsigned long long, kFingerprintCells> sums{};
    std::array<long long, kFingerprintGrid> rowsInCell{};
    const unsigned char* p = page.GetData();
    for (int y = 0; y < height; ++y) {
        const int cellRow = int((long long)y * kFingerprintGrid / height);
        ++rowsInCell[size_t(cellRow)];
        unsigned long long* rowSums = sums.data() + size_t(cellRow) * kFingerprintGrid;
        for (int x = 0; x < width; ++x, p += 3) {
            // Luma weights that add up to 256: white stays 255.
            rowSums[cellOfColumn[size_t(x)]] += (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8;
        }
    }
    for (int row = 0; row < kFingerprintGrid; ++row) {
        for (int column = 0; column < kFingerprintGrid; ++column) {
            const long long count = rowsInCell[size_t(row)] * columnsInCell[size_t(column)];
            if (count == 0)
                continue;  // a page narrower than the grid: the cell stays white
            const size_t cell = size_t(row) * kFingerprintGrid + size_t(column);
            print.grey[cell] =
                uint8_t((sums[cell] + (unsigned long long)count / 2) / (unsigned long long)count);
        }
    }
    return print;
}

double PageDistance(const PageFingerprint& a, const PageFingerprint& b)
{
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return 1.0;
    const double crossA = double(a.width) * b.height;
    const double crossB = double(b.width) * a.height;
    if (std::abs(crossA - crossB) > kShapeTolerance * std::max(crossA, crossB))
        return 1.0;
    const double meanGrey = double(MeanGreyDifferenceSum(a, b)) / kFingerprintCells;
    if (meanGrey > kNoMatchGrey)
        return 1.0;
    return meanGrey / (meanGrey + kHalfDistanceGrey);
}

std::vector<AlignedPair> AlignPages(const std::vector<PageFingerprint>& first,
                                    const std::vector<PageFingerprint>& second)
{
    const int n = int(first.size());
    const int m = int(second.size());
    std::vector<AlignedPair> steps;
    steps.reserve(size_t(n) + size_t(m));

    int head = 0;
    while (head < n && head < m &&
           PageDistance(first[size_t(head)], second[size_t(head)]) < kNearlySame)
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head &&
           PageDistance(first[size_t(n - 1 - tail)], second[size_t(m - 1 - tail)]) < kNearlySame)
        ++tail;

    for (int k = 0; k < head; ++k)
        steps.push_back({k, k});
    AlignMiddle(first, head, n - tail, second, head, m - tail, steps);
    for (int k = tail - 1; k >= 0; --k)
        steps.push_back({n - 1 - k, m - 1 - k});
    return steps;
}
