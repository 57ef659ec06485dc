/*
 * Drives the project dialog as a user would and checks what it shows, what it leaves in the shared
 * settings and what a comparison writes to disk. The fixture resets the global state and prepares
 * a temporary folder and a parent frame; each test opens the dialog itself, so it can change
 * settings first. Choosers are replaced by callbacks and message boxes are answered by
 * expectations. Clicks are mostly synthetic events, while real pointer and key input is used where
 * focus, caret or native behaviour matters. Tests that look at stored settings set up a test home,
 * then a configuration, before opening the dialog. The plain tests at the end check message texts
 * without a dialog.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/dcclient.h>
#include <wx/progdlg.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include "projects/ProjectEditDialog.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/TextFile.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/RendererSettings.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "widgets/MyListBox.h"

namespace {

// A configuration in the test home, held in appConfig while it lives (also
// when a test ends early).
struct ScopedAppConfig {
    // appConfig only borrows the object; config owns it. Tests declare their ScopedTestHome first,
    // so the home is still in place when the configuration is destroyed.
    ScopedAppConfig() : config(CreateAppConfig()) { appConfig = config.get(); }
    // The body runs before config is destroyed, so appConfig never points at a dead object. The
    // dialog outlives this: TearDown deletes it after the test body's locals are gone, when
    // appConfig is already null.
    ~ScopedAppConfig() { appConfig = nullptr; }
    std::unique_ptr<wxConfigBase> config;
};

// GoogleTest builds a new fixture for each test, so the members start fresh every time. The
// settings and the other globals do not, which is why they are reset on both sides of a test.
class ProjectEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = tmp / "Projects";
        // This value counts as "no folder used yet": with it "Add..." starts in the home folder,
        // as AddStartsInTheHomeFolderOnFirstUse checks.
        AppSettings.srcDir = "/.";
        // These two names decide which list "Quick add" puts a document in; its test builds its
        // folders to match.
        AppSettings.firstFolder = "Documents";
        AppSettings.secondFolder = "Pagefiles";
        AppSettings.threshold = 45;
        AppSettings.reduceErrors = true;
        // Only the path was set above. The folder has to exist because a test writes straight into
        // it.
        MakeFolders(AppSettings.baseDir);
        parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(300, 200));
        parent->Show();
    }
    void TearDown() override
    {
        // The dialog is a child of the frame, so it goes first; deleting a child takes it off its
        // parent's list, and the frame will not delete it again. A null pointer, left by a test
        // that deleted the dialog itself, is harmless.
        delete dialog;
        parent->Destroy();
        // Destroy() only queues a top-level window for deletion. Handling events here lets that
        // happen before the next test starts.
        PumpEvents(50);
        ResetGlobals();
    }

    // Shows the dialog without a modal loop, so control comes back to the test. The pointer is
    // overwritten: a test that opens a second dialog must first delete the old one and set the
    // member to null.
    ProjectEditDialog* Open()
    {
        dialog = new ProjectEditDialog(parent);
        dialog->Show();
        PumpEvents(50);
        return dialog;
    }

    wxString Pdf(const wxString& relative, int pages)
    {
        const wxString path = tmp / relative;
        MakeFolders(path.BeforeLast('/'));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. The test goes on after a failure here.
        EXPECT_TRUE(WriteSimplePdf(path, pages));
        return path;
    }

    // Answers the next "Add..." with `paths`.
    void ChooseFiles(const std::vector<wxString>& paths)
    {
        // The list is captured by copy, since the callback runs after this call has returned. It
        // must not be empty: the folder reported as chosen is that of the first path.
        dialog->choosers.chooseFiles = [paths](wxWindow*, const wxString&) {
            return std::optional<ChosenFiles>(ChosenFiles{paths.front().BeforeLast('/'), paths});
        };
    }
    void ChooseFolder(const wxString& folder)
    {
        // Answers every later folder question with the same folder, until a test sets another
        // callback.
        dialog->choosers.chooseFolder = [folder](wxWindow*, const wxString&) {
            return std::optional<wxString>(folder);
        };
    }

    // Sends the button's event straight to its handlers, without pointer or focus. As a command
    // event it travels up to the dialog if the button does not handle it. The call returns only
    // when the handler is done, so results can be checked on the next line.
    static void Click(wxWindow* button)
    {
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }
    // Makes exactly these rows the selection; an empty list clears it.
    static void Select(MyListBox* list, const std::vector<int>& rows)
    {
        list->DeselectAll();
        for (int r : rows)
            list->SetSelection(r);
        // Selecting rows from code does not count as a user's choice, so the list's event is sent
        // by hand. The labels and the "Remove" button follow it.
        wxCommandEvent ev(wxEVT_LISTBOX, list->GetId());
        ev.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(ev);
    }
    // Delivers the key press to one window's handlers directly, whatever has the focus. That lets
    // a test ask what each control does with it.
    static void CtrlA(wxWindow* target)
    {
        wxKeyEvent ev(wxEVT_KEY_DOWN);
        ev.m_keyCode = 'A';
        ev.m_controlDown = true;
        ev.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(ev);
    }
    // The documents a list shows, one row each (the rows show them
    // shortened to the list's width; see FileListsShowTheFileNames).
    std::vector<wxString> Rows(MyListBox* list) const
    {
        // Any list other than the first is taken for the second, so pass only the dialog's own two
        // lists.
        const FileListGroup& side =
            list == dialog->First().listBox ? dialog->First() : dialog->Second();
        // Every look at the rows also checks that the list box and the documents behind it have
        // the same length.
        EXPECT_EQ(list->GetCount(), side.files.size());
        return side.files;
    }
    wxButton* Add(int side)
    {
        // The buttons are found by number, which must match the dialog's own ids. With a wrong id
        // the result is null, and Click would then dereference it.
        return dynamic_cast<wxButton*>(dialog->FindWindow(side == 1 ? 1015 : 1020));
    }
    wxButton* Remove(int side)
    {
        return dynamic_cast<wxButton*>(dialog->FindWindow(side == 1 ? 1017 : 1022));
    }

    // As a fixture member the folder is made before SetUp and removed after TearDown, so the
    // documents exist for as long as the dialog does.
    TempDir tmp;
    wxFrame* parent = nullptr;
    ProjectEditDialog* dialog = nullptr;
};

}  // namespace

TEST_F(ProjectEditTest, StartsWithAUniqueNameAndTheStoredSettings)
{
    // Only the map knows this project and no folder is made for it. The "-1" in the proposed name
    // must therefore come from looking at the map.
    ProjectMap["Untitled.cmp"] = AppSettings.baseDir + "/Untitled.cmp";
    // Changed before Open, because the dialog takes these over when it is built.
    AppSettings.threshold = 30;
    AppSettings.reduceErrors = false;
    Open();
    EXPECT_EQ(dialog->GetTitle(), "New project");
    EXPECT_EQ(dialog->NameField()->GetValue(), "Untitled-1");
    EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), 30);
    EXPECT_EQ(dialog->ThresholdText()->GetValue(), "30");
    EXPECT_FALSE(dialog->ReduceErrorsBox()->GetValue());
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());
    EXPECT_FALSE(Remove(1)->IsEnabled());
    EXPECT_FALSE(Remove(2)->IsEnabled());
    EXPECT_EQ(dialog->First().listBox->tag, "m_listBox1");
    EXPECT_EQ(dialog->Second().listBox->tag, "m_listBox2");
}

TEST_F(ProjectEditTest, AddKeepsNaturalOrderRefusesUnreadableAndSkipsDuplicates)
{
    Open();
    // The pages add up to 3 + 2 + 1 = 6. A plain text sort would put d10 before d9; the natural
    // order compares the numbers.
    const wxString d10 = Pdf("docs/d10.pdf", 3);
    const wxString d9 = Pdf("docs/d9.pdf", 2);
    const wxString d1 = Pdf("docs/D1.pdf", 1);
    const wxString empty = tmp / "docs/empty.pdf";
    WriteBytes(empty, "");
    // The unreadable document stands second, so the two after it show that a refusal does not end
    // the adding.
    ChooseFiles({d10, empty, d9, d1});
    wxTEST_DIALOG(Click(Add(1)), wxExpectModal<wxMessageDialog>(wxID_OK).Describe("unreadable"));
    EXPECT_EQ(Rows(dialog->First().listBox), (std::vector<wxString>{d1, d9, d10}));
    EXPECT_EQ(dialog->First().pageTotal, 6);
    // The folder the chooser reported is remembered, even though one of its documents was refused.
    EXPECT_EQ(AppSettings.srcDir, tmp / "docs");
    EXPECT_TRUE(dialog->First().totalLabel->IsShown());
    EXPECT_EQ(dialog->First().totalLabel->GetLabel(), "6 pages total");
    EXPECT_FALSE(dialog->Second().totalLabel->IsShown());

    // A document either list holds already: no change, no message.
    ChooseFiles({d9});
    Click(Add(2));
    EXPECT_TRUE(Rows(dialog->Second().listBox).empty());
    EXPECT_EQ(dialog->Second().pageTotal, 0);
}

TEST_F(ProjectEditTest, ErrorMessageNamesTheUnreadableDocument)
{
    Open();
    // The "%s" belongs to the file name. It must come out unchanged, which it would not if the
    // name were used as a format string.
    const wxString text = tmp / "not really %s.pdf";
    WriteBytes(text, "just text");
    ChooseFiles({text});
    wxString shown;
    wxTEST_DIALOG(Click(Add(1)), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "Error");
                      return wxID_OK;
                  }));
    // The bridge's reason follows on a line of its own.
    EXPECT_EQ(shown.BeforeFirst('\n'), "Error reading file - " + text);
    EXPECT_EQ(shown.AfterFirst('\n'), "Cannot read the PDF document " + text);
    EXPECT_TRUE(Rows(dialog->First().listBox).empty());
}

// A page too large for the resolution is named with its pixel size, not
// reported as an unreadable file.
TEST_F(ProjectEditTest, PageTooLargeForTheResolutionIsNamedWithItsSize)
{
    Open();
    const wxString big = tmp / "poster.pdf";
    // The first page has the default size and is fine. The second is 14400 points wide, and at 72
    // dpi one point is one pixel, hence the size and the page number in the message. One such page
    // keeps the whole document out.
    ASSERT_TRUE(WritePdf(big, {PdfPage{}, PdfPage{14400, 14400, {}}}));
    ChooseFiles({big});
    wxString shown;
    wxTEST_DIALOG(Click(Add(1)), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, "Page 2 of " + big +
                         " is too large to render at 72 dpi (14400 x 14400 pixels).\n"
                         "Choose a lower resolution in the Preferences.");
    EXPECT_TRUE(Rows(dialog->First().listBox).empty());
}

TEST_F(ProjectEditTest, CompareFollowsTheTotalsAndLabelsFollowTheSelection)
{
    Open();
    // The page counts are chosen so that totals can be made even and uneven: a and b together
    // equal c, and d tips the balance.
    const wxString a = Pdf("a.pdf", 3), b = Pdf("b.pdf", 2), c = Pdf("c.pdf", 5),
                   d = Pdf("d.pdf", 1);
    ChooseFiles({a, b});
    Click(Add(1));
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());
    ChooseFiles({c});
    Click(Add(2));
    EXPECT_TRUE(dialog->CompareButton()->IsEnabled());  // 3 + 2 against 5
    Select(dialog->First().listBox, {0});
    SaveScreenshot(dialog, "project-edit-dialog");

    ChooseFiles({d});
    Click(Add(1));
    // The total follows the documents, 3 + 2 + 1, whatever is selected.
    EXPECT_EQ(dialog->First().totalLabel->GetLabel(), "6 pages total");
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());  // 6 against 5

    // Rows: a (3), b (2), d (1).
    Select(dialog->First().listBox, {2});
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "1 page selected");
    EXPECT_TRUE(Remove(1)->IsEnabled());
    // The selected pages are summed over the rows, 3 + 2, and the label changes between "page" and
    // "pages".
    Select(dialog->First().listBox, {0, 1});
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "5 pages selected");
    // An empty selection clears the label and turns "Remove" off again.
    Select(dialog->First().listBox, {});
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "");
    EXPECT_FALSE(Remove(1)->IsEnabled());

    // Removing d evens the totals; removing everything hides the total.
    Select(dialog->First().listBox, {2});
    Click(Remove(1));
    EXPECT_EQ(Rows(dialog->First().listBox), (std::vector<wxString>{a, b}));
    EXPECT_TRUE(dialog->CompareButton()->IsEnabled());
    // The page count of a removed document goes with it; the map does not keep entries for
    // documents that are in no list.
    EXPECT_EQ(dialog->PageCounts().count(d), 0u);
    Select(dialog->First().listBox, {0, 1});
    Click(Remove(1));
    EXPECT_TRUE(Rows(dialog->First().listBox).empty());
    EXPECT_FALSE(dialog->First().totalLabel->IsShown());
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());
    EXPECT_FALSE(Remove(1)->IsEnabled());
    EXPECT_EQ(dialog->First().pageTotal, 0);
}

TEST_F(ProjectEditTest, ThresholdBoxReadsLikeAtoiAndClamps)
{
    Open();
    struct Case {
        const char* typed;
        int value;
    };
    // Values end up between 0 and 100: "150" becomes 100 and "-5" becomes 0. The long number does
    // not fit an int and must still give 100, not a wrapped value. "x7" gives 7, where atoi itself
    // would give 0.
    const Case cases[] = {{"150", 100}, {"-5", 0},    {"", 0},
                          {"7x", 7},    {"  42", 42}, {"99999999999999", 100},
                          {"x7", 7}};  // characters of no number are dropped
    for (const Case& c : cases) {
        // SetValue sends a text event, as typing does, and the dialog corrects the box in answer
        // to it. ChangeValue would send none.
        dialog->ThresholdText()->SetValue(c.typed);
        EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), c.value) << c.typed;
        EXPECT_EQ(dialog->ThresholdText()->GetValue(), wxString::Format("%d", c.value)) << c.typed;
    }
    // Moving the slider writes its value into the box.
    dialog->ThresholdSlider()->SetValue(63);
    // Setting a slider from code sends no scroll event, so the one a drag would cause is made by
    // hand.
    wxScrollEvent ev(wxEVT_SCROLL_THUMBTRACK, dialog->ThresholdSlider()->GetId(), 63);
    ev.SetEventObject(dialog->ThresholdSlider());
    dialog->ThresholdSlider()->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(dialog->ThresholdText()->GetValue(), "63");
}

// Real key presses, one at a time, into the box with all its text selected
// (as after a click and Ctrl+A): each digit must land where it is typed.
TEST_F(ProjectEditTest, ThresholdBoxTypedKeyByKey)
{
    Open();
    // In the table below "\b" is Backspace. A lone "-" may stay while the box has the focus, since
    // a number could still follow, and becomes "0" when the focus leaves. After "\b" the box shows
    // "0", and typing "35" then must give "35", not "035".
    wxTextCtrl* box = dialog->ThresholdText();
    const struct {
        const char* keys;
        int value;
        const char* shown;       // while the box still has the focus
        const char* shownAfter;  // once the focus has left it
    } cases[] = {
        {"150", 100, "100", "100"}, {"-5", 0, "0", "0"},      {"\b", 0, "0", "0"},
        {"7x", 7, "7", "7"},        {"35", 35, "35", "35"},   {"3", 3, "3", "3"},
        {"\b35", 35, "35", "35"},   {"-", 0, "-", "0"},       {"abc", 0, "0", "0"},
        {"007", 7, "7", "7"},       {"\b\b\b8", 8, "8", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each round starts with the text the last one left. Selecting it all makes the first key
        // replace it.
        FocusForTyping(box);
        box->SelectAll();
        TypeKeys(c.keys);
        EXPECT_EQ(box->GetValue().utf8_string(), c.shown);
        EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), c.value);
        // Moving the focus away is the step under test here: it makes the box tidy up text that is
        // not yet a number.
        FocusForTyping(dialog->NameField());
        EXPECT_EQ(box->GetValue().utf8_string(), c.shownAfter);
        EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), c.value);
    }
    // A digit typed in the middle stays in the middle.
    FocusForTyping(box);
    // ChangeValue prepares the box without an event, so the dialog reacts only to the key that
    // follows. The "2" makes 125, which is cut to 100.
    box->ChangeValue("15");
    box->SetInsertionPoint(1);
    TypeKeys("2");
    EXPECT_EQ(box->GetValue(), "100");
    // With the caret before the "5" the result is 25. If the key landed at the end it would be 52.
    box->ChangeValue("5");
    box->SetInsertionPoint(0);
    TypeKeys("2");
    EXPECT_EQ(box->GetValue(), "25");
    EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), 25);
}

// The "Add..." chooser's own filter, asked through GTK (the toolkit has no
// call for it): upper- and mixed-case extensions are shown.
TEST_F(ProjectEditTest, AddChooserShowsPdfsOfAnyCase)
{
    // Has the same fields in the same order as GTK's GtkFileFilterInfo. GTK reads the struct
    // through a bare pointer, so the layout must not be changed.
    struct FilterInfo {
        int contains;  // GTK_FILE_FILTER_DISPLAY_NAME = 1 << 2
        const char* filename;
        const char* uri;
        const char* displayName;
        const char* mimeType;
    };
    using GetFilter = void* (*)(void*);
    using Filter = int (*)(void*, const FilterInfo*);
    // GTK is loaded with the toolkit; its functions are looked up by name.
    auto getFilter =
        reinterpret_cast<GetFilter>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filter"));
    // RTLD_DEFAULT searches the libraries already loaded, so the test needs no GTK headers. A
    // missing function gives null, which the check below turns into a clear failure.
    auto filter = reinterpret_cast<Filter>(dlsym(RTLD_DEFAULT, "gtk_file_filter_filter"));
    ASSERT_TRUE(getFilter && filter);

    Open();
    // The chooser is built but never shown; the filter already exists and can be asked.
    wxFileDialog chooser(dialog, "Choose pdf files", tmp.Path(), wxEmptyString, kPdfWildcard,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    void* gtkFilter = getFilter(chooser.GetHandle());
    ASSERT_NE(gtkFilter, nullptr);
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"a.pdf", true},  {"X.PDF", true}, {"b.Pdf", true},     {"c.pDf", true},
                 {"d.txt", false}, {"pdf", false},  {"e.pdf.txt", false}};
    for (const auto& c : cases) {
        // The first field tells GTK which of the others are filled in. Only the display name is,
        // so the rest may be null.
        const FilterInfo info{1 << 2, nullptr, nullptr, c.name, nullptr};
        EXPECT_EQ(filter(gtkFilter, &info) != 0, c.shown) << c.name;
    }
}

// "Add folder..." and a drop on a large tree without PDFs: the
// "Searching..." window is up and answers Cancel while the tree is walked
// (the watcher below can only act inside a pulse, and without PDFs there is
// nothing to pulse for after the walk); nothing is added.
TEST_F(ProjectEditTest, SearchingWindowShowsAndCancelsDuringTheWalk)
{
    // Forty folders of 250 files, 10,000 in all, make the walk long enough for the window to come
    // up and pulse.
    const wxString root = tmp / "tree";
    for (int d = 0; d < 40; ++d) {
        const wxString dir = root + wxString::Format("/d%02d", d);
        MakeFolders(dir);
        for (int f = 0; f < 250; ++f)
            WriteBytes(dir + wxString::Format("/f%03d.txt", f), "");
    }
    Open();

    // A window that keeps repainting itself: its paints are among the few
    // events the "Searching..." window lets through while it pulses, so the
    // paint handler is how the test acts from inside the walk. It presses
    // Cancel of the "Searching..." window as soon as that is up.
    int seen = 0;
    // The watcher looks for the window only while this is set, so its paints outside a search do
    // nothing.
    bool armed = false;
    wxString searchingText;
    int searchingDecorations = -1;
    // Stands at x = 900, clear of the parent frame, so that it is not covered and really gets its
    // paint events.
    auto* watcher = new wxFrame(nullptr, wxID_ANY, "watcher", wxPoint(900, 0), wxSize(100, 100));
    watcher->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        // A paint handler has to create this even when it draws nothing, so it comes before the
        // early return.
        wxPaintDC dc(watcher);
        if (!armed)
            return;
        // The dialog hands out no pointer to its "Searching..." window, so it is looked up among
        // all top-level windows by type and title.
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown() || progress->GetTitle() != "Searching...")
                continue;
            ++seen;
            // Switched off before the click, so a later paint cannot press Cancel twice. Each
            // search then adds exactly one to seen.
            armed = false;
            // It says what it does, and offers no minimise or maximise box.
            searchingText = progress->GetMessage();
            using GetWindow = void* (*)(void*);
            using GetDecorations = int (*)(void*, int*);
            auto window = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
            auto decorations =
                reinterpret_cast<GetDecorations>(dlsym(RTLD_DEFAULT, "gdk_window_get_decorations"));
            // The GDK window exists only once the widget is realized. Without it the value stays
            // -1, and the ASSERT_GE after the search reports that.
            if (window && decorations && window(progress->GetHandle()))
                decorations(window(progress->GetHandle()), &searchingDecorations);
            wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
            return;
        }
        // Reached only when no such window is up yet. Asking for another paint keeps the watcher
        // looking until there is one.
        watcher->Refresh();
    });
    watcher->Show();
    PumpEvents(50);
    auto cancelWhenSearching = [&] {
        armed = true;
        watcher->Refresh();
    };
    // Arming happens inside the chooser's answer, the last moment the test has control before the
    // walk begins.
    dialog->choosers.chooseFolder = [&](wxWindow*, const wxString&) {
        cancelWhenSearching();
        return std::optional<wxString>(root);
    };
    Click(dialog->AddFolderButton(1));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(searchingText, "Looking for PDF documents...");
    // GDK_DECOR_MINIMIZE (1 << 5) and GDK_DECOR_MAXIMIZE (1 << 6).
    ASSERT_GE(searchingDecorations, 0);
    // The two bits together are 96. Neither may be set; other decorations are left open.
    EXPECT_EQ(searchingDecorations & ((1 << 5) | (1 << 6)), 0) << searchingDecorations;
    EXPECT_TRUE(Rows(dialog->First().listBox).empty());
    EXPECT_EQ(dialog->First().pageTotal, 0);

    // A drop asks no chooser, so the watcher is armed just before the call.
    cancelWhenSearching();
    // The drop handler is called directly with the id of the list the files fall on.
    dialog->DropFiles(dialog->Second().listBox->GetId(), {root});
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(Rows(dialog->Second().listBox).empty());

    // Not cancelled, the tree gives its documents.
    armed = false;
    // The documents are added to the same large tree only now, because the cancelled walks above
    // needed a tree without any. Their pages make 1 + 2 = 3.
    Pdf("tree/d07/a.pdf", 1);
    Pdf("tree/d33/b.pdf", 2);
    ChooseFolder(root);
    Click(dialog->AddFolderButton(1));
    EXPECT_EQ(dialog->First().pageTotal, 3);
    watcher->Destroy();
}

// At its minimum size nothing of the dialog is cut, and the lists keep their
// place when the selection label grows.
TEST_F(ProjectEditTest, MinimumSizeShowsEverythingAndTheListsStayPut)
{
    Open();
    EXPECT_GE(dialog->GetMinSize().x, 450);
    EXPECT_GE(dialog->GetMinSize().y, 400);
    // It fits a screen of 800 x 600 with a title bar and a panel.
    EXPECT_LE(dialog->GetMinSize().x, 780);
    EXPECT_LE(dialog->GetMinSize().y, 520);
    // Everything below is measured at the smallest size the dialog allows, the worst case for its
    // layout.
    dialog->SetSize(dialog->GetMinSize());
    PumpEvents(100);
    const wxSize client = dialog->GetClientSize();
    for (wxWindow* child : dialog->GetChildren()) {
        if (!child->IsShown())
            continue;
        const wxRect r = child->GetRect();
        SCOPED_TRACE(child->GetLabel().utf8_string() + " " + child->GetName().utf8_string());
        EXPECT_GE(r.GetLeft(), 0);
        // GetRight() is the last pixel inside the rectangle, left + width - 1, so a control that
        // just fits ends at client.x - 1.
        EXPECT_LE(r.GetRight(), client.x - 1);
        EXPECT_LE(r.GetBottom(), client.y - 1);
        // No control is given less width than it needs (lists may shrink).
        if (!dynamic_cast<MyListBox*>(child) && !dynamic_cast<wxTextCtrl*>(child)) {
            EXPECT_GE(r.GetWidth(), child->GetBestSize().x);
        }
    }
    SaveScreenshot(dialog, "edit-dialog-minimum-size");

    // With 18 pages and 1 page the label takes its short and long forms: "18 pages selected", "19
    // pages selected" and "1 page selected".
    ChooseFiles({Pdf("long.pdf", 18), Pdf("short.pdf", 1)});
    Click(Add(1));
    // Position and width are noted before anything is selected, so the loop compares with the
    // layout for an empty label.
    const wxPoint listAt = dialog->First().listBox->GetPosition();
    const int listWidth = dialog->First().listBox->GetSize().x;
    for (const std::vector<int>& rows :
         {std::vector<int>{0}, std::vector<int>{0, 1}, std::vector<int>{1}}) {
        Select(dialog->First().listBox, rows);
        PumpEvents(30);
        EXPECT_EQ(dialog->First().listBox->GetPosition(), listAt);
        EXPECT_EQ(dialog->First().listBox->GetSize().x, listWidth);
    }
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "1 page selected");
    Select(dialog->First().listBox, {0, 1});
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "19 pages selected");
    // The label must end to the left of the list; at its longest text it may not run under it.
    EXPECT_TRUE(dialog->First().selectionLabel->GetRect().GetRight() <
                dialog->First().listBox->GetRect().GetLeft());
}

TEST_F(ProjectEditTest, CtrlASelectsAllRowsOfTheFocusedListOnly)
{
    Open();
    ChooseFiles({Pdf("a.pdf", 1), Pdf("b.pdf", 2)});
    Click(Add(1));
    // In the name box the same keys must leave the lists alone. Checking this first, while nothing
    // is selected, makes a wrong selection visible.
    CtrlA(dialog->NameField());
    wxArrayInt sel;
    EXPECT_EQ(dialog->First().listBox->GetSelections(sel), 0);
    CtrlA(dialog->First().listBox);
    // GetSelections returns the number of selected rows. The label then shows 1 + 2 = 3 pages, so
    // the dialog noticed the change without a separate list event from the test.
    EXPECT_EQ(dialog->First().listBox->GetSelections(sel), 2);
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "3 pages selected");
    EXPECT_TRUE(Remove(1)->IsEnabled());
}

TEST_F(ProjectEditTest, DropAddsFoldersAndPdfFilesOnly)
{
    Open();
    const wxString folder = tmp / "drop";
    // Hidden folders are searched as well, and the mixed-case ending of the next document counts
    // as PDF.
    Pdf("drop/sub/.hidden/x.pdf", 1);
    Pdf("drop/y.Pdf", 2);
    WriteBytes(folder + "/note.txt", "text");
    const wxString upper = Pdf("X.PDF", 1);
    const wxString txt = tmp / "plain.txt";
    WriteBytes(txt, "text");
    // 1019 is the id of the second list. The drop mixes a folder, a document and a text file; the
    // text files, loose or in the folder, are left out without a message.
    dialog->DropFiles(1019, {folder, upper, txt});
    EXPECT_EQ(Rows(dialog->Second().listBox),
              (std::vector<wxString>{upper, folder + "/sub/.hidden/x.pdf", folder + "/y.Pdf"}));
    // All three documents count: 1 from the hidden folder, 2 from y.Pdf and 1 from X.PDF.
    EXPECT_EQ(dialog->Second().pageTotal, 4);
    // No progress window may stay registered once the drop is done.
    EXPECT_EQ(currentProgress, nullptr);
    // Another id does nothing.
    dialog->DropFiles(4242, {upper});
    EXPECT_TRUE(Rows(dialog->First().listBox).empty());
}

TEST_F(ProjectEditTest, QuickAddSortsByFolderAndNamesTheProject)
{
    Open();
    const wxString chosen = tmp / "Release 2";
    const wxString one = Pdf("Release 2/Documents/a.pdf", 2);
    // Both documents are called a.pdf, so only the folder can decide the list. The one in "Other"
    // matches neither name and is not added.
    const wxString two = Pdf("Release 2/Pagefiles/a.pdf", 2);
    Pdf("Release 2/Other/c.pdf", 1);
    // The slash at the end must not make the project's name empty: it is still "Release 2", while
    // the remembered folder keeps the slash.
    ChooseFolder(chosen + "/");
    Click(dialog->QuickAddButton());
    EXPECT_EQ(Rows(dialog->First().listBox), std::vector<wxString>{one});
    EXPECT_EQ(Rows(dialog->Second().listBox), std::vector<wxString>{two});
    EXPECT_EQ(dialog->NameField()->GetValue(), "Release 2");
    EXPECT_TRUE(dialog->CompareButton()->IsEnabled());
    EXPECT_EQ(AppSettings.srcDir, chosen + "/");

    // Without both filters: a message and nothing else.
    AppSettings.secondFolder.clear();
    // This callback fails the test if it is called: the message has to come before any folder is
    // asked for.
    dialog->choosers.chooseFolder = [](wxWindow*, const wxString&) -> std::optional<wxString> {
        ADD_FAILURE() << "folder chooser opened";
        return std::nullopt;
    };
    wxString shown;
    wxTEST_DIALOG(Click(dialog->QuickAddButton()),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, "Please define the \"Quick add\" folders in the Preferences!");
}

TEST_F(ProjectEditTest, AddFolderCollectsPdfsOfAnyCase)
{
    Open();
    // By file name alone 2.PDF would come before 10.pdf. The folder is compared first, so the one
    // in "a" leads.
    const wxString a = Pdf("tree/b/2.PDF", 1);
    const wxString b = Pdf("tree/a/10.pdf", 1);
    ChooseFolder(tmp / "tree");
    Click(dialog->AddFolderButton(1));
    EXPECT_EQ(Rows(dialog->First().listBox), (std::vector<wxString>{b, a}));
    EXPECT_EQ(AppSettings.srcDir, tmp / "tree");
}

TEST_F(ProjectEditTest, CancelMarksTheRunCancelledAndWritesNoSettings)
{
    ScopedTestHome home;
    ScopedAppConfig config;
    Open();
    // Changes a setting in the dialog, so there is something that Cancel could wrongly store.
    dialog->ThresholdText()->SetValue("12");
    Click(dialog->CancelButton());
    EXPECT_TRUE(runCancelled);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(appConfig->Exists("threshold"));
}

TEST_F(ProjectEditTest, CompareCreatesAndRegistersTheProject)
{
    ScopedTestHome home;
    ScopedAppConfig config;
    Open();
    ChooseFiles({Pdf("a.pdf", 1)});
    Click(Add(1));
    ChooseFiles({Pdf("b.pdf", 1)});
    Click(Add(2));
    // Stands for the errors of an earlier run; starting a comparison must remove it.
    WriteBytes(AppSettings.baseDir + "/errors.txt", "old");
    dialog->ThresholdText()->SetValue("12");
    // "Untitled" is confirmed in the name box.
    wxTEST_DIALOG(Click(dialog->CompareButton()),
                  ExpectDialog<wxTextEntryDialog>([](wxTextEntryDialog* d) {
                      EXPECT_EQ(d->GetTitle(), "Project's name");
                      // The name was left at the proposed "Untitled", so the dialog asks for it
                      // and offers that name again.
                      EXPECT_EQ(d->GetValue(), "Untitled");
                      // The box says what it asks for.
                      bool asked = false;
                      for (wxWindow* child : d->GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                              asked = asked || text->GetLabel() == kProjectNameQuestion;
                      EXPECT_TRUE(asked);
                      // The comma is not kept in a project's name. It becomes "_" and the space
                      // stays, giving "Spring_ 2026" for both the name and its folder.
                      d->SetValue("Spring, 2026");
                      return wxID_OK;
                  }));
    EXPECT_FALSE(runCancelled);
    EXPECT_EQ(currentProjectName, "Spring_ 2026");
    EXPECT_EQ(currentProjectDir, AppSettings.baseDir + "/Spring_ 2026.cmp");
    EXPECT_TRUE(wxDirExists(currentProjectDir + "/1/temp"));
    EXPECT_FALSE(wxFileExists(AppSettings.baseDir + "/errors.txt"));
    // The list file holds just this project's folder, on a line ended by CRLF.
    EXPECT_EQ(ReadBytes(ProjectListPath(AppSettings.baseDir)),
              (currentProjectDir + "\r\n").utf8_string());
    // Unlike Cancel, "Compare" carries the typed threshold into the settings in memory and into
    // the stored configuration.
    EXPECT_EQ(AppSettings.threshold, 12);
    long stored = 0;
    EXPECT_TRUE(appConfig->Read("threshold", &stored));
    EXPECT_EQ(stored, 12);
    EXPECT_FALSE(dialog->IsShown());
    // The documents were converted and their page images listed.
    EXPECT_EQ(dialog->firstPageImages,
              std::vector<wxString>{currentProjectDir + "/1/0__Page_1.tif"});
    EXPECT_EQ(dialog->secondPageImages,
              std::vector<wxString>{currentProjectDir + "/2/0__Page_1.tif"});
    // ...and compared: one page, three lines, its difference image on disk.
    TextFile project;
    // ASSERT is needed here and for the line count: the lines read below exist only if both hold.
    ASSERT_EQ(project.Load(currentProjectDir + "/project.txt"), TextFile::Status::Ok);
    ASSERT_EQ(project.LineCount(), 3u);
    EXPECT_TRUE(project.Line(0).AfterLast('/').EndsWith("-DIFF 0__Page_1---0__Page_1.png"));
    EXPECT_TRUE(wxFileExists(project.Line(0)));
}

TEST_F(ProjectEditTest, BadDocumentsAreRefusedOnceEachAndOddNamesAreAdded)
{
    Open();
    const wxString good = Pdf("docs/good.pdf", 2);
    const std::string whole = ReadBytes(good);
    const wxString zero = tmp / "docs/zero.pdf";
    WriteBytes(zero, "");
    const wxString truncated = tmp / "docs/truncated.pdf";
    // A third of a real document has the right beginning but lacks its end.
    WriteBytes(truncated, whole.substr(0, whole.size() / 3));
    const wxString text = tmp / "docs/text.pdf";
    WriteBytes(text, "%PDF-1.4 but not really");
    std::vector<wxString> odd;
    // The names would trip code that takes a dash for an option, a comma for a separator, a
    // percent sign for a format or bytes for Latin text.
    for (const char* name : {"-leading dash.pdf", "with, comma [1] 100%.pdf",
                             "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80 \xE6\x97\xA5.pdf"}) {
        const wxString path = tmp / "docs/" + wxString::FromUTF8(name);
        WriteBytes(path, whole);
        odd.push_back(path);
    }
    // Bad and good documents alternate, so each refusal is followed by one that must still be
    // added.
    ChooseFiles({zero, odd[0], truncated, odd[1], text, odd[2]});
    std::vector<wxString> messages;
    auto answer = [&](wxMessageDialog* d) {
        messages.push_back(d->GetMessage());
        return wxID_OK;
    };
    wxTEST_DIALOG(Click(Add(1)), ExpectDialog<wxMessageDialog>(answer),
                  ExpectDialog<wxMessageDialog>(answer), ExpectDialog<wxMessageDialog>(answer));
    // Drops the reason after the first line; only the document's name and the order of the
    // messages matter here.
    for (wxString& m : messages)
        m = m.BeforeFirst('\n');
    EXPECT_EQ(messages, (std::vector<wxString>{"Error reading file - " + zero,
                                               "Error reading file - " + truncated,
                                               "Error reading file - " + text}));
    // Both sides are sorted before the comparison, since this test is about which documents are
    // in, not about their order.
    std::vector<wxString> rows = Rows(dialog->First().listBox);
    std::sort(rows.begin(), rows.end());
    std::sort(odd.begin(), odd.end());
    EXPECT_EQ(rows, odd);
    // Each of the three copies has 2 pages; the refused documents add none.
    EXPECT_EQ(dialog->First().pageTotal, 6);
}

TEST_F(ProjectEditTest, NoToTheHighResolutionWarningKeepsTheDialogAsItWas)
{
    ScopedTestHome home;
    ScopedAppConfig config;
    // The resolution of 150 and the switch below together bring up the warning. Both are set
    // before the dialog opens.
    WriteRendererSettings(*appConfig, RendererSettings{150, wxString()});
    AppSettings.warnHiRes = true;
    Open();
    ChooseFiles({Pdf("a.pdf", 1)});
    Click(Add(1));
    ChooseFiles({Pdf("b.pdf", 1)});
    Click(Add(2));
    wxTEST_DIALOG(Click(dialog->CompareButton()),
                  ExpectDialog<wxMessageDialog>([](wxMessageDialog* d) {
                      EXPECT_EQ(d->GetCaption(), "Warning");
                      return wxID_NO;
                  }));
    // Answering No is not a cancelled run. It takes the user back to the dialog: no project
    // folder, every control usable again and no settings written.
    EXPECT_FALSE(runCancelled);
    EXPECT_TRUE(currentProjectDir.empty());
    // The casts give all entries one type, without which the braced list could not be looped over.
    for (wxWindow* w :
         {static_cast<wxWindow*>(dialog->CompareButton()),
          static_cast<wxWindow*>(dialog->CancelButton()),
          static_cast<wxWindow*>(dialog->QuickAddButton()), static_cast<wxWindow*>(Add(1)),
          static_cast<wxWindow*>(Add(2)), static_cast<wxWindow*>(dialog->NameField())})
        EXPECT_TRUE(w->IsEnabled()) << w->GetLabel();
    EXPECT_FALSE(appConfig->Exists("threshold"));
}

TEST_F(ProjectEditTest, AlignPagesLetsUnevenTotalsCompareAndIsRemembered)
{
    ScopedTestHome home;
    ScopedAppConfig config;
    Open();
    wxCheckBox* align = dialog->AlignPagesBox();
    EXPECT_EQ(align->GetLabel(), "Align inserted and deleted pages");
    EXPECT_FALSE(align->GetValue());
    ChooseFiles({Pdf("a.pdf", 3)});
    Click(Add(1));
    ChooseFiles({Pdf("b.pdf", 2)});
    Click(Add(2));
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());

    // Clicked as a user clicks it: 3 pages against 2 may then be compared.
    auto clickBox = [align] {
        wxUIActionSimulator sim;
        sim.MouseMove(align->GetScreenPosition() + wxPoint(8, align->GetSize().y / 2));
        PumpEvents(20);
        sim.MouseClick();
        PumpEvents(50);
    };
    clickBox();
    EXPECT_TRUE(align->GetValue());
    EXPECT_TRUE(dialog->CompareButton()->IsEnabled());
    // The second click proves the button follows the box both ways. The third leaves it ticked for
    // the comparison.
    clickBox();
    EXPECT_FALSE(dialog->CompareButton()->IsEnabled());
    clickBox();
    ASSERT_TRUE(dialog->CompareButton()->IsEnabled());

    // A name other than the proposed one, so the name box stays away; no expectation is set for it
    // here.
    dialog->NameField()->SetValue("Aligned");
    Click(dialog->CompareButton());
    ASSERT_FALSE(runCancelled);
    EXPECT_TRUE(wxFileExists(currentProjectDir + "/aligned.txt"));
    TextFile project;
    ASSERT_EQ(project.Load(currentProjectDir + "/project.txt"), TextFile::Status::Ok);
    // Three lines for each page compared, as in the one-page project. Three pages against two give
    // three entries, the unpaired page having one of its own: 3 x 3 = 9.
    EXPECT_EQ(project.LineCount(), 9u);
    bool stored = false;
    EXPECT_TRUE(appConfig->Read("alignPages", &stored));
    EXPECT_TRUE(stored);

    // The next dialog starts with the choice made.
    delete dialog;
    dialog = nullptr;
    Open();
    EXPECT_TRUE(dialog->AlignPagesBox()->GetValue());
}

// Real Tab and Shift+Tab presses from the name box: every enabled control
// of the dialog gets the focus on the way, both lists included, and the
// focus comes back round.
TEST_F(ProjectEditTest, TabAndShiftTabReachEveryControl)
{
    Open();
    dialog->SetSize(0, 0, 800, 600);
    ChooseFiles({Pdf("a.pdf", 1)});
    Click(Add(1));
    ChooseFiles({Pdf("b.pdf", 1)});
    Click(Add(2));
    // A selected row in each list turns its "Remove" button on. A disabled control takes no focus
    // and could not be reached by Tab.
    Select(dialog->First().listBox, {0});
    Select(dialog->Second().listBox, {0});
    ASSERT_TRUE(dialog->CompareButton()->IsEnabled());

    std::vector<wxWindow*> wanted = {dialog->NameField(),
                                     dialog->ThresholdSlider(),
                                     dialog->ThresholdText(),
                                     dialog->ReduceErrorsBox(),
                                     dialog->QuickAddButton(),
                                     Add(1),
                                     dialog->AddFolderButton(1),
                                     Remove(1),
                                     dialog->First().listBox,
                                     dialog->Second().listBox,
                                     Add(2),
                                     dialog->AddFolderButton(2),
                                     Remove(2),
                                     dialog->AlignPagesBox(),
                                     dialog->CompareButton(),
                                     dialog->CancelButton()};
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        FocusForTyping(dialog->NameField());
        wxUIActionSimulator input;
        std::vector<wxWindow*> seen;
        // The limit is well above the 16 controls. It ends the loop if some control keeps the
        // focus and the round never closes.
        for (int i = 0; i < 40; ++i) {
            input.Char(WXK_TAB, backwards ? wxMOD_SHIFT : wxMOD_NONE);
            PumpEvents(40);
            wxWindow* focus = wxWindow::FindFocus();
            // A list's own inner window counts as the list.
            while (focus && focus->GetParent() && focus->GetParent() != dialog)
                focus = focus->GetParent();
            // May record null when no window of the program has the focus; such an entry matches
            // none of the wanted controls.
            seen.push_back(focus);
            if (focus == dialog->NameField())
                break;
        }
        for (wxWindow* w : wanted)
            EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end())
                << w->GetName() << " " << w->GetLabel();
        // Shows that the loop ended by coming back to the name box and not by running out of
        // presses.
        EXPECT_EQ(seen.back(), dialog->NameField());
    }
}

// The arrow keys move the selection of a document list, and the page
// count of the selection follows.
TEST_F(ProjectEditTest, ArrowKeysMoveTheListSelection)
{
    Open();
    ChooseFiles({Pdf("a.pdf", 1), Pdf("b.pdf", 2), Pdf("c.pdf", 3)});
    Click(Add(1));
    MyListBox* list = dialog->First().listBox;
    // The rectangle is that of the whole list; 20 pixels in and 8 down from its corner lies on the
    // first row. The real click also gives the list the focus the arrow keys need.
    const wxRect firstRow = list->GetScreenRect();
    wxUIActionSimulator input;
    input.MouseMove(firstRow.x + 20, firstRow.y + 8);
    input.MouseClick();
    PumpEvents(60);
    wxArrayInt rows;
    list->GetSelections(rows);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0], 0);
    input.Char(WXK_DOWN);
    PumpEvents(60);
    input.Char(WXK_DOWN);
    PumpEvents(60);
    list->GetSelections(rows);
    ASSERT_EQ(rows.size(), 1u);
    // Two presses lead from row 0 to row 2, and only one row stays selected. That is c.pdf, whose
    // 3 pages the label shows.
    EXPECT_EQ(rows[0], 2);
    EXPECT_EQ(dialog->First().selectionLabel->GetLabel(), "3 pages selected");
    input.Char(WXK_UP);
    PumpEvents(60);
    list->GetSelections(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], 1);
}

// Escape, wherever the focus is, and Ctrl+W close the dialog as "Cancel"
// does.
TEST_F(ProjectEditTest, EscapeAndCtrlWCancelTheDialog)
{
    const struct {
        int key;
        int modifiers;
        bool inList;
    } cases[] = {{WXK_ESCAPE, wxMOD_NONE, false},
                 {WXK_ESCAPE, wxMOD_NONE, true},
                 {'W', wxMOD_CONTROL, false},
                 {'W', wxMOD_CONTROL, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.inList ? " in the list" : " in the name"));
        // The round before left this true, so without the reset a later case would pass by itself.
        runCancelled = false;
        delete dialog;
        dialog = nullptr;
        Open();
        ChooseFiles({Pdf("a.pdf", 1)});
        Click(Add(1));
        // The cast gives both branches of the choice the common type wxWindow*.
        FocusForTyping(c.inList ? static_cast<wxWindow*>(dialog->First().listBox)
                                : dialog->NameField());
        wxUIActionSimulator input;
        input.Char(c.key, c.modifiers);
        PumpEvents(100);
        EXPECT_FALSE(dialog->IsShown());
        // The return code is checked as well as the hidden window, since it is what tells a cancel
        // from any other way of closing.
        EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
        EXPECT_TRUE(runCancelled);
    }
}

// One stray key typed into "42" anywhere: the box keeps "42", the caret
// stays where it was, and the slider does not move.
TEST_F(ProjectEditTest, StrayKeyInTheThresholdBoxChangesNothing)
{
    Open();
    wxTextCtrl* box = dialog->ThresholdText();
    for (const char* key : {"a", ".", " ", ",", "x"}) {
        // 0, 1 and 2 are all the places the caret can have in "42": before, between and after its
        // digits.
        for (long at = 0; at <= 2; ++at) {
            SCOPED_TRACE(testing::Message() << '"' << key << "\" at " << at);
            FocusForTyping(box);
            // The digit typed at the end of each round changed the text, so "42" is entered anew
            // every time.
            box->SelectAll();
            TypeKeys("42");
            ASSERT_EQ(box->GetValue(), "42");
            // Setting the caret also drops any selection, so the stray key is inserted and
            // replaces nothing.
            box->SetInsertionPoint(at);
            TypeKeys(key);
            EXPECT_EQ(box->GetValue(), "42");
            EXPECT_EQ(box->GetInsertionPoint(), at);
            EXPECT_EQ(dialog->ThresholdSlider()->GetValue(), 42);
            // The next digit lands where the caret stood.
            TypeKeys("1");
            // Works out the text with the digit at the caret, then applies the limit of the box:
            // at position 0 it is "142", shown as 100.
            const wxString expected = wxString("42").insert(static_cast<size_t>(at), "1");
            EXPECT_EQ(box->GetValue(), wxString::Format("%d", std::min(100, wxAtoi(expected))));
        }
    }
}

// Rows show the file name however deep the folder; the row under the
// pointer has its full path as tooltip. Headings name the two lists.
TEST_F(ProjectEditTest, FileListsShowTheFileNames)
{
    Open();
    dialog->SetSize(0, 0, 800, 600);
    PumpEvents(50);
    const wxString deep = "a-rather-long-folder-name/another-long-folder-name/yet-another-folder/"
                          "and-one-more-long-folder-name/";
    const wxString one = Pdf(deep + "first-report.pdf", 1);
    const wxString two = Pdf(deep + "second-report.pdf", 1);
    ChooseFiles({one, two});
    Click(Add(1));
    MyListBox* list = dialog->First().listBox;
    ASSERT_EQ(list->GetCount(), 2u);
    // The stored string itself is shortened. Its end has to survive, because that is where the
    // file name stands.
    EXPECT_TRUE(list->GetString(0).EndsWith("first-report.pdf"))
        << list->GetString(0).utf8_string() << " " << list->GetClientSize().x;
    EXPECT_TRUE(list->GetString(1).EndsWith("second-report.pdf")) << list->GetString(1);
    // The shortened text fits the list's inner width, so the name is not cut off on the right.
    EXPECT_LE(list->GetTextExtent(list->GetString(0)).x, list->GetClientSize().x);

    wxUIActionSimulator input;
    const wxRect r = list->GetScreenRect();
    // Only the pointer is moved, with no click; the tooltip follows the row under it.
    input.MouseMove(r.x + 30, r.y + 8);
    PumpEvents(100);
    EXPECT_EQ(list->GetToolTipText(), one);

    // The second list has a heading of its own, over it.
    bool firstHeading = false, secondHeading = false;
    // The headings are found by their text. A missing one leaves its flag false, and so does one
    // that is not wholly above its list.
    for (wxWindow* child : dialog->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (!text)
            continue;
        if (text->GetLabel() == "First documents")
            firstHeading = text->GetRect().GetBottom() < list->GetRect().GetTop();
        if (text->GetLabel() == "Second documents")
            secondHeading =
                text->GetRect().GetBottom() < dialog->Second().listBox->GetRect().GetTop();
    }
    EXPECT_TRUE(firstHeading);
    EXPECT_TRUE(secondHeading);
}

// A greyed "Compare" says why; the choice that enables it is named.
TEST_F(ProjectEditTest, GreyedCompareSaysWhy)
{
    Open();
    // Even with both lists empty the reason is given.
    EXPECT_FALSE(dialog->CompareHint()->GetLabel().empty());
    ChooseFiles({Pdf("a.pdf", 3)});
    Click(Add(1));
    ChooseFiles({Pdf("b.pdf", 2)});
    Click(Add(2));
    ASSERT_FALSE(dialog->CompareButton()->IsEnabled());
    const wxString why = dialog->CompareHint()->GetLabel();
    EXPECT_TRUE(why.Contains("3") && why.Contains("2")) << why;
    EXPECT_TRUE(why.Contains("Align inserted and deleted pages")) << why;
    EXPECT_TRUE(dialog->CompareHint()->IsShownOnScreen());
    // Whole at the dialog's smallest size.
    dialog->SetSize(dialog->GetMinSize());
    PumpEvents(60);
    EXPECT_LE(dialog->CompareHint()->GetRect().GetRight(), dialog->GetClientSize().x);
    // At least the best width means that the text is shown whole, not cut with dots.
    EXPECT_GE(dialog->CompareHint()->GetSize().x, dialog->CompareHint()->GetBestSize().x);
    SaveScreenshot(dialog, "edit-dialog-compare-hint");
    // Ticking the option named in the hint removes the reason, so the hint empties as the button
    // turns on.
    ClickLikeAUser(dialog->AlignPagesBox());
    EXPECT_TRUE(dialog->CompareButton()->IsEnabled());
    EXPECT_TRUE(dialog->CompareHint()->GetLabel().empty());
}

// "Add..." starts in the home folder on first use, later in the folder
// documents came from.
TEST_F(ProjectEditTest, AddStartsInTheHomeFolderOnFirstUse)
{
    Open();
    std::vector<wxString> starts;
    const wxString doc = Pdf("docs/a.pdf", 1);
    // Records the folder the dialog proposes on each call and answers with the same document both
    // times.
    dialog->choosers.chooseFiles = [&](wxWindow*, const wxString& start) {
        starts.push_back(start);
        return std::optional<ChosenFiles>(ChosenFiles{doc.BeforeLast('/'), {doc}});
    };
    Click(Add(1));
    // The document is already in the first list and is not added again. What counts is the folder
    // offered, which the first "Add..." has moved.
    Click(Add(2));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], wxGetHomeDir());
    EXPECT_EQ(starts[1], doc.BeforeLast('/'));
}

// The high-resolution warning keeps its text and names Sidora's own
// setting with its value, before its question.
TEST(ProjectEditMessages, HighResolutionWarningNamesTheOwnSetting)
{
    const wxString warning = "Acrobat pdf to tiff settings are set to high resolution. Processing "
                             "will be slow!\nContinue?";
    // The sentence about the setting goes in before the last line, so the first line and the
    // closing "Continue?" stay as they were.
    const wxString shown = WithOwnResolution(warning, 150);
    EXPECT_TRUE(shown.StartsWith("Acrobat pdf to tiff settings are set to high resolution. "
                                 "Processing will be slow!\n"));
    EXPECT_TRUE(shown.EndsWith("\nContinue?"));
    EXPECT_TRUE(shown.Contains("150 dots per inch")) << shown;
    EXPECT_TRUE(shown.Contains("Page image resolution")) << shown;
}

// The line under the lists counts pages in words a person would write.
TEST(CompareHint, NamesWhatGreysCompare)
{
    // The arguments are the two page totals and whether pages are to be aligned. An empty result
    // means that "Compare" is available.
    EXPECT_EQ(CompareHintText(0, 0, false), "Add the first and the second documents to compare.");
    EXPECT_EQ(CompareHintText(3, 0, false), "Add the second documents to compare.");
    EXPECT_EQ(CompareHintText(3, 3, false), "");
    // With alignment on, 1 page against 3 needs no hint.
    EXPECT_EQ(CompareHintText(1, 3, true), "");
    EXPECT_TRUE(
        CompareHintText(1, 3, false).StartsWith("The first documents have 1 page, the second 3:"));
    EXPECT_TRUE(
        CompareHintText(4, 1, false).StartsWith("The first documents have 4 pages, the second 1:"));
}
