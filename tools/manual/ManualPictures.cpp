// Makes the pictures of the user manual from the real program: it opens the
// program's own windows on example documents and projects and saves what
// they show. Needs an X display without a window manager, so that every
// window sits exactly where it is put (scripts/make-manual-pictures.sh
// gives it one of its own). Usage: sidora-manual-pictures OUTPUT-FOLDER
// Everything it makes lives in /tmp/sidora-manual (emptied first, removed
// at the end), a fixed place so that the paths the pictures show, and so
// the pictures, are the same at every run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "ManualDocuments.h"
#include "WindowCapture.h"
#include "conversion/Pagimo.h"
#include "engine/ChangedRegions.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "engine/ReCompareDialog.h"
#include "projects/FileLists.h"
#include "projects/ProjectEditDialog.h"
#include "report/ProjectReport.h"
#include "runs/Runs.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"

#include "settings/Progress.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/SidoraFrame.h"
#include "viewer/ViewerDialog.h"
#include "widgets/MyListBox.h"
#include "widgets/WxImages.h"

namespace {

// The viewer with the controls the pictures need within reach.
class PictureViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::listCtrl;
    using ViewerDlg::lowerPanel;
    using ViewerDlg::overviewPane;
};

wxString outputFolder;
wxString workFolder;
int failures = 0;

void Fail(const wxString& what)
{
    std::fprintf(stderr, "sidora-manual-pictures: %s\n", what.utf8_string().c_str());
    ++failures;
}

// A viewer on the project in `dir`, shown at the size the pictures use;
// null (with the failure reported) when the project cannot be loaded.
PictureViewer* OpenPictureViewer(const wxString& dir, const char* what)
{
    auto* viewer = new PictureViewer(nullptr);
    if (!viewer->Load(dir)) {
        Fail(wxString("the viewer cannot load ") + what);
        viewer->Destroy();
        return nullptr;
    }
    viewer->Show();
    PumpEvents(150);
    viewer->SetSize(0, 0, 1000, 800);
    PumpEvents(200);
    return viewer;
}

void Save(const wxImage& image, const wxString& name)
{
    const wxString path = outputFolder + "/" + name + ".png";
    if (!image.IsOk() || !image.SaveFile(path, wxBITMAP_TYPE_PNG))
        Fail("cannot write " + path);
    else
        std::printf("%s\n", path.utf8_string().c_str());
}

// Whole windows, menu bar and status bar included, from one capture of the
// screen.
void SaveWholeWindows(const std::vector<std::pair<wxWindow*, wxString>>& shots)
{
    std::vector<wxWindow*> windows;
    for (const auto& shot : shots)
        windows.push_back(shot.first);
    const std::vector<wxImage> images = CaptureWholeWindows(windows, 400);
    for (size_t i = 0; i < shots.size(); ++i)
        Save(images[i], shots[i].second);
}

// The client area of one window, after it has painted.
void SaveClientArea(wxWindow* window, const wxString& name)
{
    Save(CaptureClientArea(window, 200), name);
}

// Makes the project `name` in `folder` from two documents through the run
// that "Compare" starts. Its folder, or empty when the run did not succeed.
wxString MakeProject(const wxString& folder, const wxString& name, const wxString& firstPdf,
                     const wxString& secondPdf, bool reduceErrors, bool alignPages = false)
{
    const wxString savedBaseDir = AppSettings.baseDir;
    AppSettings.baseDir = folder;
    NewProjectRequest request;
    request.name = name;
    request.firstFiles = {firstPdf};
    request.secondFiles = {secondPdf};
    request.threshold = 45;
    request.reduceErrors = reduceErrors;
    request.alignPages = alignPages;
    SilentProgress progress;
    const NewProjectOutcome made = NewProjectRun(request, progress, RunServices{});
    AppSettings.baseDir = savedBaseDir;
    return made.IsDone() ? made.folder : wxString();
}

// The main window with a few projects, the Preferences, the About box and a
// new project with two documents on each side, side by side.
void MainWindows()
{
    const wxString projects = wxGetHomeDir() + "/SidoraProjects";
    wxFileName::Mkdir(projects, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::string list;
    for (const char* name :
         {"Annual report 2024", "Order form", "Price list spring", "User manual v2"}) {
        wxFileName::Mkdir(projects + "/" + name + ".cmp", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        list += (projects + "/" + name + ".cmp\r\n").utf8_string();
    }
    wxFile(projects + "/projects.txt", wxFile::write).Write(list.data(), list.size());

    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->SetSize(0, 0, 640, 360);
    frame->Show();

    // What the Preferences show: the settings of a usual user.
    AppSettings.baseDir = "/home/user/SidoraProjects";
    AppSettings.firstFolder = "System/Documents";
    AppSettings.secondFolder = "System/Pagefiles";
    AppSettings.warnHiRes = true;

    // Two versions of two documents.
    const wxString documents = workFolder;
    std::vector<wxString> firstDocs, secondDocs;
    for (const char* folder : {"old", "new"}) {
        wxFileName::Mkdir(documents + "/" + folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        auto& docs = std::string(folder) == "old" ? firstDocs : secondDocs;
        const bool revised = std::string(folder) == "new";
        for (const char* name : {"Manual.pdf", "Price list.pdf"}) {
            const wxString path = documents + "/" + folder + "/" + name;
            if (!WritePriceListPdf(path, revised))
                Fail("cannot write " + path);
            docs.push_back(path);
        }
    }
    {
        // Gone before the frame, which would otherwise destroy them too.
        SettingsDialog preferences(frame);
        preferences.Move(640, 0);
        preferences.Show();
        AboutDialog about(frame);
        about.Move(0, 380);
        about.Show();
        SaveWholeWindows(
            {{frame, "main-window"}, {&preferences, "preferences"}, {&about, "about"}});
    }
    {
        // Wide enough for the documents' full paths.
        ProjectEditDialog newProject(frame);
        newProject.SetSize(0, 380, 960, 482);
        newProject.NameField()->ChangeValue("Manual and price list");
        newProject.AddFiles(newProject.First(), firstDocs, true);
        newProject.AddFiles(newProject.Second(), secondDocs, true);
        newProject.First().listBox->SetSelection(0);
        newProject.UpdateSelection(newProject.First());
        newProject.Show();
        // On the list, not in a text field whose blinking cursor would make
        // every run's picture a little different.
        newProject.First().listBox->SetFocus();
        SaveClientArea(&newProject, "new-project");
    }
    frame->Destroy();
    PumpEvents(100);
}

// The report of the price list as a browser shows it: written by the
// viewer's "Export report..." and rendered by headless Chromium.
void ReportPicture(ViewerDialog* viewer)
{
    const wxString dir = workFolder + "/Price list report";
    if (!viewer->ExportReport(dir)) {
        Fail("the report of the price list was not written");
        return;
    }
    const wxString shot = outputFolder + "/report.png";
    const wxString url = wxString::FromUTF8(FileUrl(dir + "/index.html"));
    const char* const argv[] = {"chromium",
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--hide-scrollbars",
                                "--force-device-scale-factor=1",
                                "--window-size=980,1100",
                                nullptr};
    wxArrayString args;
    for (const char* const* a = argv; *a; ++a)
        args.Add(*a);
    args.Add("--user-data-dir=" + workFolder + "/chromium");
    args.Add("--screenshot=" + shot);
    args.Add(url);
    std::vector<const wchar_t*> command;
    for (const wxString& a : args)
        command.push_back(a.wc_str());
    command.push_back(nullptr);
    if (wxExecute(command.data(), wxEXEC_SYNC | wxEXEC_HIDE_CONSOLE) != 0 || !wxFileExists(shot))
        Fail("chromium could not show the report (is it installed?)");
    else
        std::printf("%s\n", shot.utf8_string().c_str());
}

// The lower part of the viewer with the page on show marked as reviewed:
// the ticked box, "Next unreviewed" and the list's "Reviewed" column.
void ReviewedPicture(PictureViewer* viewer)
{
    viewer->SetCurrentReviewed(true);
    PumpEvents(100);
    const wxImage whole = CaptureClientArea(viewer, 200);
    const wxRect lower(viewer->ScreenToClient(viewer->lowerPanel->GetScreenPosition()),
                       viewer->lowerPanel->GetSize());
    if (!whole.IsOk() || !wxRect(whole.GetSize()).Contains(lower)) {
        Fail("cannot capture the viewer's page list");
        return;
    }
    Save(whole.GetSubImage(lower), "reviewed");
}

// The viewer in the masks mode on the price page, with a mask drawn over
// the date of validity (it changes with every edition) and selected.
void MasksPicture(PictureViewer* viewer)
{
    for (size_t i = 0; i < viewer->Pages().Count(); ++i) {
        if (viewer->Pages().Pages()[viewer->Pages().Current()].pairNumber == 1)
            break;
        viewer->GoNext();
    }
    PumpEvents(100);
    // The date's line, in points of the Letter page, as image pixels; the
    // detail panes show it.
    const int resolution = ImageResolution(shownImages.diff);
    const double scale = (resolution > 0 ? resolution : 72) / 72.0;
    const wxRect date(int(60 * scale), int(108 * scale), int(170 * scale), int(24 * scale));
    viewer->overviewPane->CentreOnChange(ChangedRegion{date.x, date.y, date.width, date.height, 0});
    viewer->SetMasksMode(true);
    viewer->AddMask(date.GetTopLeft(), date.GetBottomRight());
    PumpEvents(200);
    SaveClientArea(viewer, "masks");
    viewer->SetMasksMode(false);
}

// The viewer on a compared price list, zoomed in near the changed price,
// and the Recompare window on the terms page, whose lines moved.
void ViewerWindows()
{
    const wxString docs = workFolder + "/docs";
    wxFileName::Mkdir(docs, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString march = docs + "/Price list March.pdf";
    const wxString april = docs + "/Price list April.pdf";
    if (!WritePriceListPdf(march, false) || !WritePriceListPdf(april, true)) {
        Fail("cannot write the price lists");
        return;
    }
    const wxString dir = MakeProject(workFolder, "Price list", march, april, true);
    if (dir.empty()) {
        Fail("the price list comparison failed");
        return;
    }
    // The viewer writes review marks only into a project of the projects
    // folder.
    AppSettings.baseDir = workFolder;

    PictureViewer* viewer = OpenPictureViewer(dir, "the price list");
    if (!viewer)
        return;
    // The price page, zoomed in on the changed price.
    for (unsigned i = 0; i < viewer->Pages().Pages().size(); ++i) {
        if (PageList::PageNumberOf(viewer->Pages().Pages()[i].firstPath) == 1)
            break;
        viewer->GoNext();
    }
    PumpEvents(100);
    CustomScrWnd_1* overview = viewer->overviewPane;
    const ZoomState& zoom = overview->Zoom();
    const wxSize size = overview->GetClientSize();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(overview);
    // Near the changed price (460, 264) and the new date (72, 124), in
    // points of the Letter page.
    click.m_x = size.x - zoom.overviewW + static_cast<int>(400 * zoom.overviewW / 612.0);
    click.m_y = size.y - zoom.overviewH + static_cast<int>(220 * zoom.overviewH / 792.0);
    click.m_leftDown = true;
    overview->ProcessWindowEvent(click);
    PumpEvents(150);
    SaveClientArea(viewer, "viewer");

    // The terms page, whose lines moved: it opens on its largest change,
    // and "Next change" goes on to the next largest; every change is
    // outlined on the overview.
    viewer->GoPrevious();
    PumpEvents(100);
    viewer->GoNextChange();
    PumpEvents(200);
    SaveClientArea(viewer, "changes");
    ReportPicture(viewer);
    ReviewedPicture(viewer);
    {
        AppSettings.threshold = 45;
        AppSettings.reduceErrors = true;
        const PageResult& page = viewer->Pages().Pages()[0];
        ReCompareDialog recompare(viewer, page.firstPath, page.secondPath);
        recompare.SetSize(0, 0, 507, 481);
        recompare.Show();
        PumpEvents(200);
        SaveClientArea(&recompare, "recompare");
    }
    MasksPicture(viewer);
    viewer->Destroy();
    PumpEvents(50);
}

// The viewer on a price list whose new version has an inserted page,
// compared with "Align inserted and deleted pages": the inserted page on
// show against white.
void AlignedViewerWindow()
{
    const wxString docs = workFolder + "/aligned";
    wxFileName::Mkdir(docs, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString march = docs + "/Price list March.pdf";
    const wxString spring = docs + "/Price list spring.pdf";
    if (!WritePriceListPdf(march, false) || !WritePriceListWithNewPagePdf(spring)) {
        Fail("cannot write the price lists with a new page");
        return;
    }
    const wxString dir =
        MakeProject(workFolder, "Price list with new page", march, spring, true, true);
    if (dir.empty()) {
        Fail("the aligned price list comparison failed");
        return;
    }
    PictureViewer* viewer = OpenPictureViewer(dir, "the aligned price list");
    if (!viewer)
        return;
    SaveClientArea(viewer, "aligned");
    viewer->Destroy();
    PumpEvents(50);
}

// Draws `image` scaled by `scale` at (x, y) with a caption above it.
void DrawPanel(wxDC& dc, const wxImage& image, int x, int y, int scale, const wxString& caption)
{
    dc.DrawText(caption, x, y);
    const int top = y + dc.GetCharHeight() + 4;
    const wxImage big =
        image.Scale(image.GetWidth() * scale, image.GetHeight() * scale, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(big), x, top);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(x - 1, top - 1, big.GetWidth() + 2, big.GetHeight() + 2);
}

// What "Reduce errors" does to a line that only changed its colour: the
// invoice total in black and in red, and the difference images with the
// switch on (nothing marked) and off (the letters marked).
void ReduceErrorsPicture()
{
    const wxString black = workFolder + "/Invoice black.pdf";
    const wxString red = workFolder + "/Invoice red.pdf";
    if (!WriteRecolouredTotalPdf(black, false) || !WriteRecolouredTotalPdf(red, true)) {
        Fail("cannot write the invoices");
        return;
    }
    PagimoPtr bridge = MakePagimo();
    const wxString blackTiff = workFolder + "/black.tif";
    const wxString redTiff = workFolder + "/red.tif";
    const bool converted =
        bridge && bridge->ConvertToTiff(black, blackTiff) && bridge->ConvertToTiff(red, redTiff);
    const RgbImage first = converted ? LoadTiffImage(blackTiff) : RgbImage();
    const RgbImage second = converted ? LoadTiffImage(redTiff) : RgbImage();
    if (!first.IsOk() || !second.IsOk()) {
        Fail("cannot render the invoices");
        return;
    }
    // The part of the page with the last lines, in pixels at 72 dpi.
    const wxRect part(60, 130, 420, 100);
    struct Result {
        RgbImage diff;
        double percent = 0;
    } results[2];
    for (int i = 0; i < 2; ++i) {
        RgbImage firstCopy = first.Copy();
        RgbImage secondCopy = second.Copy();
        results[i].diff = MakeBlackImage(first.GetWidth(), first.GetHeight());
        const CompareResult r =
            CompareImages(results[i].diff, firstCopy, secondCopy, 45, /*reduceErrors=*/i == 0);
        results[i].percent =
            100.0 * r.diffCount / (static_cast<double>(first.GetWidth()) * first.GetHeight());
    }
    const int scale = 1;
    const int columnWidth = part.width * scale + 40;
    wxBitmap bitmap(columnWidth * 2 + 20, (part.height * scale + 40) * 2 + 20);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(*wxBLACK);
        const int rowHeight = part.height * scale + 40;
        DrawPanel(dc, ToWxImage(first).GetSubImage(part), 20, 10, scale,
                  "First page: the total in black");
        DrawPanel(dc, ToWxImage(second).GetSubImage(part), 20 + columnWidth, 10, scale,
                  "Second page: the same total in red");
        DrawPanel(
            dc, ToWxImage(results[0].diff).GetSubImage(part), 20, 10 + rowHeight, scale,
            wxString::Format("Reduce errors on: %05.2f - nothing marked", results[0].percent));
        DrawPanel(
            dc, ToWxImage(results[1].diff).GetSubImage(part), 20 + columnWidth, 10 + rowHeight,
            scale,
            wxString::Format("Reduce errors off: %05.2f - the letters marked", results[1].percent));
    }
    if (wxString::Format("%05.2f", results[0].percent) != "00.00" || results[1].percent <= 0)
        Fail("the recoloured total did not compare as described in the manual");
    Save(bitmap.ConvertToImage(), "reduce-errors");
}

class PicturesApp : public wxApp {
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        SetExitOnFrameDelete(false);
        RegisterWindowImageCodecs();
        return true;
    }
    int OnRun() override
    {
        CallAfter([this] {
            MainWindows();
            ViewerWindows();
            AlignedViewerWindow();
            ReduceErrorsPicture();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return failures == 0 ? 0 : 1;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PicturesApp);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sidora-manual-pictures OUTPUT-FOLDER\n");
        return 2;
    }
    std::error_code made;
    std::filesystem::create_directories(argv[1], made);
    outputFolder = wxString::FromUTF8(std::filesystem::absolute(argv[1]).string());
    // A home of its own: the user's settings and projects are never touched.
    const std::string root = "/tmp/sidora-manual";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    const std::string home = root + "/home";
    if (!std::filesystem::create_directories(home, ignored)) {
        std::fprintf(stderr, "sidora-manual-pictures: cannot make %s\n", home.c_str());
        return 2;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    workFolder = wxString::FromUTF8(root);
    int one = 1;
    char* args[] = {argv[0], nullptr};
    const int rc = wxEntry(one, args);
    std::filesystem::remove_all(root, ignored);
    return rc;
}
