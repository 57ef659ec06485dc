/*
 * Builds a ready-made project folder on disk, so that the viewer can be run without a real
 * comparison. WriteFixtureProject derives the paths of each page, draws its two page images and
 * its difference image, and gathers the text lines, which go to the three list files after the
 * loop. The PDFs are only named in those lists, not created. The returned project holds the same
 * paths, for tests to compare with what the viewer shows.
 */
#include "ViewerFixture.h"

#include <algorithm>

#include <wx/filename.h>

#include "support/TestSupport.h"

wxString FixtureProject::FirstPdf(int doc) const
{
    return dir + "/docs/first " + wxString::Format("%d", doc) + ".pdf";
}

wxString FixtureProject::SecondPdf(int doc) const
{
    return dir + "/docs/second & co " + wxString::Format("%d", doc) + ".pdf";
}

wxString DiffName(double percent, const wxString& firstPath, const wxString& secondPath)
{
    // Zero padding to five characters gives 2.5 as "02.50", while 100 becomes the longer "100.00".
    // GetName drops folder and extension, leaving for example "0__Page_1".
    return wxString::Format("%05.2f", percent) + "-DIFF " + wxFileName(firstPath).GetName() +
           "---" + wxFileName(secondPath).GetName() + ".png";
}

RgbImage MakePageImage(int width, int height, const PageColour& background, unsigned seed)
{
    RgbImage image(width, height);
    image.SetRGB(IntRect(0, 0, width, height), background.Red(), background.Green(),
                 background.Blue());
    // Unsigned arithmetic wraps, so a given seed and size draw the same bars on every run.
    unsigned state = seed * 2654435761u + 1;
    for (int y = height / 10; y + 4 < height - height / 10; y += 9) {
        for (int x = width / 10; x < width - width / 10;) {
            state = state * 1103515245u + 12345u;
            // Bars are 3 to 14 pixels wide; the min below cuts the last one off at the right
            // margin.
            const int w = 3 + static_cast<int>((state >> 16) % 12);
            image.SetRGB(IntRect(x, y, std::min(w, width - width / 10 - x), 4), 0, 0, 0);
            x += w + 3;
        }
    }
    return image;
}

void WriteLines(const wxString& path, const std::vector<wxString>& lines)
{
    std::string bytes;
    for (const wxString& line : lines)
        bytes += line.utf8_string() + "\r\n";
    WriteBytes(path, bytes);
}

FixtureProject WriteFixtureProject(const wxString& dir, const std::vector<FixturePage>& pages,
                                   int width, int height)
{
    FixtureProject project;
    project.dir = dir;
    MakeFolders(dir + "/1");
    MakeFolders(dir + "/2");
    std::vector<wxString> projectLines, pdfLines, warningLines;
    unsigned seed = 1;
    for (const FixturePage& page : pages) {
        PageResult result;
        result.firstPath =
            dir + wxString::Format("/1/%d__Page_%d.png", page.firstDoc, page.firstPage);
        // Document and page number alone make the name, so entries that repeat both overwrite each
        // other's page image.
        result.secondPath =
            dir + wxString::Format("/2/%d__Page_%d.png", page.secondDoc, page.secondPage);
        result.diffPath = dir + "/" + DiffName(page.percent, result.firstPath, result.secondPath);

        (void)SavePng(MakePageImage(width, height, kFirstPageColour, seed), result.firstPath);
        (void)SavePng(MakePageImage(width, height, kSecondPageColour, seed + 7), result.secondPath);
        // Faded grey with a red block whose size follows the percentage.
        RgbImage diff(width, height);
        diff.SetRGB(IntRect(0, 0, width, height), 230, 230, 230);
        // Truncated to whole rows: at height 160, 2.5 percent gives 4 red rows and 0.5 percent
        // gives none.
        const int redRows = static_cast<int>(height * page.percent / 100.0);
        if (redRows > 0)
            diff.SetRGB(IntRect(0, 0, width, redRows), 255, 0, 0);
        (void)SavePng(diff, result.diffPath);
        ++seed;

        projectLines.push_back(result.diffPath);
        projectLines.push_back(result.firstPath);
        projectLines.push_back(result.secondPath);
        // Each page image follows its PDF on the next line, so a PDF is repeated for every page
        // listed from it.
        if (page.listFirstPdf) {
            pdfLines.push_back(project.FirstPdf(page.firstDoc));
            pdfLines.push_back(result.firstPath);
        }
        if (page.listSecondPdf) {
            pdfLines.push_back(project.SecondPdf(page.secondDoc));
            pdfLines.push_back(result.secondPath);
        }
        if (!page.warning.empty()) {
            warningLines.push_back(result.diffPath);
            warningLines.push_back(page.warning);
        }
        project.pages.push_back(result);
    }
    WriteLines(dir + "/project.txt", projectLines);
    WriteLines(dir + "/PdfPaths.txt", pdfLines);
    WriteLines(dir + "/warnings.txt", warningLines);
    return project;
}

void WriteDiffWithMarks(const wxString& diffPath, int width, int height,
                        const std::vector<IntRect>& marks)
{
    RgbImage diff(width, height);
    diff.SetRGB(IntRect(0, 0, width, height), 240, 240, 240);
    // With no marks the image stays plain grey, a page without any red pixel whatever percentage
    // its name carries.
    for (const IntRect& mark : marks)
        diff.SetRGB(mark, 255, 0, 0);
    (void)SavePng(diff, diffPath);
}
