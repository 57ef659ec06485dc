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
constexpr double kNearlySame = kSamePageDistance;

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

namespace {

// What the search for moved pages knows of a loose page: its index, the sum
// of its cells and the sums of its rows of cells. For two pages, the
// difference of the sums, and the summed differences of the row sums, are
// never more than the summed differences of their cells, so either tells
// without the cells that two pages are not close.
struct LoosePage {
    int index = 0;
    long long sum = 0;
    std::array<int, kFingerprintGrid> rows{};
};

std::vector<LoosePage> LoosePagesByGrey(const std::vector<PageFingerprint>& prints,
                                        const std::vector<int>& indexes)
{
    std::vector<LoosePage> pages;
    pages.reserve(indexes.size());
    for (const int index : indexes) {
        LoosePage page;
        page.index = index;
        const PageFingerprint& print = prints[size_t(index)];
        for (int row = 0; row < kFingerprintGrid; ++row) {
            int rowSum = 0;
            for (int column = 0; column < kFingerprintGrid; ++column)
                rowSum += print.grey[size_t(row * kFingerprintGrid + column)];
            page.rows[size_t(row)] = rowSum;
            page.sum += rowSum;
        }
        pages.push_back(page);
    }
    std::sort(pages.begin(), pages.end(),
              [](const LoosePage& a, const LoosePage& b) { return a.sum < b.sum; });
    return pages;
}

}  // namespace

std::vector<AlignedPair> PairMovedPages(const std::vector<PageFingerprint>& first,
                                        const std::vector<PageFingerprint>& second,
                                        const std::vector<AlignedPair>& steps)
{
    std::vector<int> looseFirst, looseSecond;
    for (const AlignedPair& step : steps) {
        if (step.first >= 0 && step.second >= 0 &&
            PageDistance(first[size_t(step.first)], second[size_t(step.second)]) <
                kSamePageDistance)
            continue;
        if (step.first >= 0)
            looseFirst.push_back(step.first);
        if (step.second >= 0)
            looseSecond.push_back(step.second);
    }
    if (looseFirst.empty() || looseSecond.empty())
        return steps;

    // Pages closer than kSamePageDistance differ by less than this in the
    // sum of their cells' differences (PageDistance: m / (m + half) < d for
    // the mean difference m).
    const double limit =
        kFingerprintCells * kHalfDistanceGrey * kSamePageDistance / (1.0 - kSamePageDistance);
    const std::vector<LoosePage> a = LoosePagesByGrey(first, looseFirst);
    const std::vector<LoosePage> b = LoosePagesByGrey(second, looseSecond);
    // The window of second pages whose sum is within the limit of each first
    // page's, counted before any page is compared.
    std::vector<std::pair<size_t, size_t>> windows(a.size());
    long long candidates = 0;
    for (size_t k = 0, low = 0, high = 0; k < a.size(); ++k) {
        while (low < b.size() && double(b[low].sum) <= double(a[k].sum) - limit)
            ++low;
        high = std::max(high, low);
        while (high < b.size() && double(b[high].sum) < double(a[k].sum) + limit)
            ++high;
        windows[k] = {low, high};
        candidates += (long long)(high - low);
    }
    if (candidates > kMaxMovedPageCandidates)
        return steps;

    // The closest loose page on the other side and how many are that close.
    struct Match {
        int best = -1;
        double distance = 2.0;
        int count = 0;
    };
    std::vector<Match> ofFirst(first.size()), ofSecond(second.size());
    auto note = [](Match& match, int other, double distance) {
        ++match.count;
        if (distance < match.distance) {
            match.distance = distance;
            match.best = other;
        }
    };
    for (size_t k = 0; k < a.size(); ++k) {
        for (size_t l = windows[k].first; l < windows[k].second; ++l) {
            int rowDifference = 0;
            for (int row = 0; row < kFingerprintGrid; ++row)
                rowDifference += std::abs(a[k].rows[size_t(row)] - b[l].rows[size_t(row)]);
            if (double(rowDifference) >= limit)
                continue;
            const double distance =
                PageDistance(first[size_t(a[k].index)], second[size_t(b[l].index)]);
            if (distance >= kSamePageDistance)
                continue;
            note(ofFirst[size_t(a[k].index)], b[l].index, distance);
            note(ofSecond[size_t(b[l].index)], a[k].index, distance);
        }
    }
    // Only pages that have exactly one such partner, each the other's.
    std::vector<int> movedPartnerOfFirst(first.size(), -1), movedPartnerOfSecond(second.size(), -1);
    bool any = false;
    for (const int i : looseFirst) {
        const Match& match = ofFirst[size_t(i)];
        if (match.count != 1)
            continue;
        const Match& back = ofSecond[size_t(match.best)];
        if (back.count != 1 || back.best != i)
            continue;
        movedPartnerOfFirst[size_t(i)] = match.best;
        movedPartnerOfSecond[size_t(match.best)] = i;
        any = true;
    }
    if (!any)
        return steps;

    std::vector<AlignedPair> out;
    out.reserve(steps.size() + 4);
    for (const AlignedPair& step : steps) {
        const bool firstMoved = step.first >= 0 && movedPartnerOfFirst[size_t(step.first)] >= 0;
        const bool secondMoved = step.second >= 0 && movedPartnerOfSecond[size_t(step.second)] >= 0;
        if (step.first >= 0 && !firstMoved && (step.second < 0 || secondMoved))
            out.push_back({step.first, -1});
        if (secondMoved)
            out.push_back({movedPartnerOfSecond[size_t(step.second)], step.second, true});
        else if (step.second >= 0)
            out.push_back({firstMoved ? -1 : step.first, step.second});
    }
    return out;
}
