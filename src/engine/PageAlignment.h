// Aligning two sequences of page images, so that a page inserted into or
// deleted from a document set does not push every later page against an
// unrelated one. Each page is reduced to a small fingerprint (the mean grey
// of a fixed grid of cells, and the page's size); the two fingerprint
// sequences are aligned globally, edit-distance style, so that identical or
// nearly identical pages pair in order and pages without a counterpart stand
// alone. Pure functions on images and numbers: no files, no project.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class RgbImage;

// The cells of a fingerprint: a grid of kFingerprintGrid x kFingerprintGrid
// over the whole page, whatever its size or resolution.
inline constexpr int kFingerprintGrid = 32;
inline constexpr int kFingerprintCells = kFingerprintGrid * kFingerprintGrid;

struct PageFingerprint {
    int width = 0;  // the page image's size in pixels; 0 for an unreadable image
    int height = 0;
    // Mean grey (0 black to 255 white) of each cell, row by row.
    std::array<uint8_t, kFingerprintCells> grey{};
    bool operator==(const PageFingerprint&) const = default;
};

// The fingerprint of an RGB page image. An invalid image gives a fingerprint
// of size 0, which matches no page.
PageFingerprint FingerprintOf(const RgbImage& page);

// How unlike two pages are: 0 for the same fingerprint, growing as their
// cells differ more, up to two thirds for a page with a good part changed;
// exactly 1 for pages with nothing in common, pages of different shape
// (proportions that differ by more than 2 %, such as portrait against
// landscape) and unreadable pages.
double PageDistance(const PageFingerprint& a, const PageFingerprint& b);

// The cost of leaving a page without a counterpart. More than half the
// largest distance, so that two pages at the same place always pair (a
// changed page stays with its old version) rather than count as one
// deleted and one inserted page.
inline constexpr double kUnpairedPageCost = 0.55;

// One step of an alignment: the indexes of a page of each sequence, or -1
// on the side that has no counterpart.
struct AlignedPair {
    int first = -1;
    int second = -1;
    // A page found elsewhere in the other sequence (PairMovedPages), paired
    // out of order.
    bool moved = false;
    bool operator==(const AlignedPair&) const = default;
};

// Aligns the two sequences with the least total cost (PageDistance for a
// pair, kUnpairedPageCost for a page alone). Every page of both sequences
// appears exactly once, in order. Where several alignments cost the same,
// pages pair by position from the start and the unpaired pages come last,
// so that sequences without any matching page pair as they would by
// position. Pages the same at the start and the end are paired at once, so
// that nearly equal sequences cost time in proportion to their length; the
// rest is aligned within a band around the diagonal wide enough for the
// difference of the lengths and a good number of further insertions.
std::vector<AlignedPair> AlignPages(const std::vector<PageFingerprint>& first,
                                    const std::vector<PageFingerprint>& second);

// Pages closer than this are the same page, perhaps slightly edited: the
// alignment pairs pages this close at the start and the end without its
// table, and a moved page must be at least this close to its old version.
inline constexpr double kSamePageDistance = 0.1;

// At most this many candidate pairs (pages of both sequences whose overall
// grey is close enough to be the same page) are compared when looking for
// moved pages; beyond it no page is taken as moved.
inline constexpr long long kMaxMovedPageCandidates = 20'000'000;

// Finds pages that moved elsewhere in the sequence in an alignment made by
// AlignPages (which keeps pages in order, so that a page moved away is
// deleted at one place and inserted at another, or paired with whatever
// stands at its place). Only "loose" pages take part: pages without a
// counterpart and pages paired with one at least kSamePageDistance away. A
// loose page of the first sequence and one of the second are paired as
// moved when they are closer than kSamePageDistance and neither has any
// other loose page that close (duplicates such as blank pages are never
// told apart by chance). A moved pair takes the place of its second page;
// the pages they were paired with before stand alone. Every page still
// appears exactly once. Candidates are found through each page's overall
// grey, which two pages that close share to within a quarter of a grey
// level, so that unrelated pages cost nothing; when more than
// kMaxMovedPageCandidates pairs are that alike the steps are returned
// unchanged.
std::vector<AlignedPair> PairMovedPages(const std::vector<PageFingerprint>& first,
                                        const std::vector<PageFingerprint>& second,
                                        const std::vector<AlignedPair>& steps);
