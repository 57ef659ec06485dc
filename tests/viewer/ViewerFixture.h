// A compared project written straight to disk in the project formats: PNG
// page images in "1" and "2", difference images named after their
// percentage, and "project.txt", "PdfPaths.txt" and "warnings.txt" with
// CR LF line ends. Used by the viewer's tests and benchmark.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

#include "engine/PageImageFiles.h"
#include "viewer/PageList.h"

struct FixturePage {
    // A second page of -1 is the same number as the first.
    FixturePage(double percentValue, int firstDocIndex = 0, int firstPageNumber = 1,
                int secondDocIndex = 0, int secondPageNumber = -1, wxString warningText = {})
        : percent(percentValue), firstDoc(firstDocIndex), firstPage(firstPageNumber),
          secondDoc(secondDocIndex),
          secondPage(secondPageNumber < 0 ? firstPageNumber : secondPageNumber),
          warning(std::move(warningText))
    {
    }
    double percent;
    int firstDoc;  // position of the PDF in its list
    int firstPage;
    int secondDoc;
    int secondPage;
    wxString warning;
    bool listFirstPdf = true;  // in "PdfPaths.txt"
    bool listSecondPdf = true;
};

// Background colours of the page images, told apart on screen.
// A page image's background colour.
struct PageColour {
    unsigned char red, green, blue;
    unsigned char Red() const { return red; }
    unsigned char Green() const { return green; }
    unsigned char Blue() const { return blue; }
};
inline constexpr PageColour kFirstPageColour{200, 220, 255};
inline constexpr PageColour kSecondPageColour{255, 240, 170};

struct FixtureProject {
    wxString dir;
    std::vector<PageResult> pages;  // in "project.txt" order
    wxString FirstPdf(int doc) const;
    wxString SecondPdf(int doc) const;
};

// Writes the project into `dir` (created). Page images are width x height.
FixtureProject WriteFixtureProject(const wxString& dir, const std::vector<FixturePage>& pages,
                                   int width = 120, int height = 160);

// The difference image name for a percentage and two page image paths.
wxString DiffName(double percent, const wxString& firstPath, const wxString& secondPath);

// A page-like image: background colour with black text-like bars.
RgbImage MakePageImage(int width, int height, const PageColour& background, unsigned seed);

// Writes lines joined by CR LF (each line ended) as UTF-8.
void WriteLines(const wxString& path, const std::vector<wxString>& lines);

// Replaces the difference image at `diffPath` by a faded grey one of
// width x height with red rectangles `marks` (the percentage in its name is
// left as it was).
void WriteDiffWithMarks(const wxString& diffPath, int width, int height,
                        const std::vector<IntRect>& marks);
