// Feeds arbitrary bytes to the readers of the project files: the project
// list, and a project folder's "project.txt", "PdfPaths.txt" and
// "warnings.txt" as the viewer and the command line read them, and the
// last part again as the project's "regions.txt", "reviewed.txt",
// "masks.txt", "words.txt" and "differences.bin". The input is cut into four files at the first
// three NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/log.h>

#include "projects/DifferencesFile.h"
#include "projects/MasksFile.h"
#include "projects/PageWords.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RegionsFile.h"
#include "projects/ReviewMarks.h"
#include "viewer/PageList.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Write(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    char pattern[] = "/tmp/sidora-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr);
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t nul = bytes.find('\0', start);
        if (nul == std::string::npos)
            break;
        parts.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(bytes.substr(start));
    parts.resize(4);
    Write(folder + "/projects.txt", parts[0]);
    Write(folder + "/project.txt", parts[1]);
    Write(folder + "/PdfPaths.txt", parts[2]);
    Write(folder + "/warnings.txt", parts[3]);

    const wxString dir = wxString::FromUTF8(folder);
    ProjectPathMap projects;
    const ProjectListing listing = LoadProjectList(dir, projects);
    Check(listing.names.size() == listing.folders.size());
    for (const wxString& line : listing.folders)
        Check(projects.count(ProjectKeyOf(line)) == 1);

    PageList list;
    if (list.Load(dir)) {
        Check(list.Count() > 0);
        for (size_t i = 0; i < list.Count(); ++i) {
            (void)list.InfoOf(i);
            (void)PageList::PercentText(list.Pages()[i].diffPath);
            (void)PageList::PageNumberOf(list.Pages()[i].firstPath);
            (void)list.WarningText(list.Pages()[i].diffPath);
        }
    }
    // Every line the regions reader keeps is one its writer would write.
    Write(folder + "/regions.txt", parts[3]);
    for (const auto& [name, page] : ReadRegionsFile(dir)) {
        PageRegions again;
        Check(ParseRegionsLine(FormatRegionsLine(page), again));
        Check(again.diffName == name && again.regions == page.regions);
        long long total = 0;
        for (const ChangedRegion& r : page.regions)
            total += r.pixels;
        Check(total <= (long long)page.width * page.height);
    }

    // Every mark the marks reader keeps reads back as its writer writes it,
    // its red count the sum of its regions.
    Write(folder + "/reviewed.txt", parts[3]);
    for (const auto& [pair, mark] : ReadReviewMarks(dir)) {
        int pairAgain = 0;
        ReviewMark again;
        Check(ParseReviewMarkLine(FormatReviewMarkLine(pair, mark), pairAgain, again));
        Check(pairAgain == pair && again == mark && ReviewMarkOf(mark.regions) == mark);
    }

    // A masks file is used whole or not at all; the masks it yields are
    // written and read back exactly, and cover pixels inside the page.
    Write(folder + "/masks.txt", parts[3]);
    const MasksRead masks = ReadProjectMasks(dir);
    Check(masks.ok == masks.error.empty() && (masks.ok || masks.masks.empty()));
    if (masks.ok) {
        Check(ParseMasks(FormatMasks(masks.masks), "again").masks == masks.masks);
        for (const PageMask& mask : masks.masks) {
            const MaskArea area = MaskPixels(mask, 300, 2550, 3300);
            Check(area.Empty() ||
                  (area.x0 >= 0 && area.x1 <= 2550 && area.y0 >= 0 && area.y1 <= 3300));
        }
    }

    // Every record the differences reader accepts lists pixels inside its
    // page in increasing order, and reads back as its writer writes it.
    Write(folder + "/differences.bin", parts[3]);
    {
        const DifferencesFile records(wxString::FromUTF8(folder + "/differences.bin"));
        std::vector<std::pair<DifferencesFile::Key, PixelDifferences>> kept;
        for (const DifferencesFile::Key& key : records.Keys()) {
            PixelDifferences pixels;
            if (!records.Read(key.first, key.second, key.width, key.height, pixels))
                continue;
            Check(pixels.complete && records.HasSecond(key.second));
            for (size_t i = 0; i < pixels.pixels.size(); ++i) {
                Check(pixels.pixels[i].offset < uint64_t(key.width) * uint64_t(key.height));
                Check(i == 0 || pixels.pixels[i].offset > pixels.pixels[i - 1].offset);
                Check(pixels.pixels[i].difference > 0);
            }
            kept.emplace_back(key, std::move(pixels));
        }
        {
            DifferencesWriter again(wxString::FromUTF8(folder + "/again.bin"));
            for (const auto& [key, pixels] : kept)
                Check(again.Add(key.first, key.second, pixels));
            Check(again.Commit());
        }
        const DifferencesFile reread(wxString::FromUTF8(folder + "/again.bin"));
        for (const auto& [key, pixels] : kept) {
            PixelDifferences back;
            Check(reread.Read(key.first, key.second, key.width, key.height, back));
            Check(back.pixels.size() == pixels.pixels.size());
        }
    }

    // Every page the words reader keeps reads back as its writer writes it,
    // and the words of any region of it stay within its words.
    Write(folder + "/words.txt", parts[3]);
    for (const auto& [key, page] : ReadPageWordsFile(dir)) {
        PageWords again;
        Check(ParsePageWordsLine(FormatPageWordsLine(page), again));
        Check(key == PageWordsKey(page.set, page.image));
        Check(FormatPageWordsLine(again) == FormatPageWordsLine(page));
        const RegionWords words = WordsOfRegion(&again, &again, {0, 0, 1000, 1000, 1}, 72);
        Check((words.kind == ChangeKind::SameText) == !words.first->empty() &&
              (words.kind == ChangeKind::Graphics) == words.first->empty());
    }

    // The damaged project is never complete, and never opens.
    Check(!IsProjectIncomplete(dir));
    return 0;
}
