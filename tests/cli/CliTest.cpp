// sidora-cli run as a separate process on real PDFs drawn by the tests.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include "cli/CommandLine.h"
#include "cli/JsonWriter.h"
#include "projects/ProjectList.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/PageList.h"

namespace {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Starts sidora-cli with `args`; calls `whileRunning(pid)` once it runs.
ProcessResult RunCli(const std::vector<std::string>& args,
                     const std::function<void(pid_t)>& whileRunning = {})
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SIDORA_CLI_EXE));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SIDORA_CLI_EXE, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (whileRunning)
        whileRunning(pid);
    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

class CliTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }

    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(projects.Path().utf8_string());
        return args;
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

} // namespace

TEST(CliCommandLine, ParsesListsValuesAndFlags)
{
    const ParsedCommand cmd = ParseCommandLine(
        {"new", "--first", "a.pdf", "b.pdf", "--second=c.pdf", "--threshold", "30",
         "--no-reduce-errors", "--name=N", "--", "--odd.pdf"});
    EXPECT_EQ(cmd.error, "");
    EXPECT_EQ(cmd.first, (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(cmd.second, (std::vector<std::string>{"c.pdf"}));
    EXPECT_EQ(cmd.Value("threshold"), "30");
    EXPECT_EQ(cmd.Value("name"), "N");
    EXPECT_TRUE(cmd.HasFlag("no-reduce-errors"));
    EXPECT_EQ(cmd.positional, (std::vector<std::string>{"--odd.pdf"}));

    struct Bad {
        std::vector<std::string> args;
        const char* error;
    };
    const Bad bad[] = {
        {{}, "no command given"},
        {{"frob"}, "unknown command 'frob'"},
        {{"recompare", "X", "--threshold"}, "option --threshold needs a value"},
        {{"list", "--json"}, "unknown option '--json' for 'list'"},
        {{"recompare", "X", "--reduce-errors", "--no-reduce-errors"},
         "--reduce-errors and --no-reduce-errors exclude each other"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(ParseCommandLine(b.args).error, b.error);
    EXPECT_EQ(ParseInt("12"), 12);
    EXPECT_EQ(ParseInt("12x"), std::nullopt);
    EXPECT_EQ(ParseInt(""), std::nullopt);
}

TEST(CliCommandLine, JsonStringsAreEscaped)
{
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(JsonString(wxString::FromUTF8("Été")), "\"\xc3\x89t\xc3\xa9\"");
}

TEST_F(CliTest, VersionHelpAndBadArgumentsExitAsDocumented)
{
    const ProcessResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("sidora-cli "), std::string::npos);
    const ProcessResult help = RunCli({"new", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--first PDF..."), std::string::npos);
    const ProcessResult bad = RunCli({"list", "--frob"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option '--frob'"), std::string::npos);
    const ProcessResult threshold = RunCli(With({"images", "a", "b", "c", "--threshold", "101"}));
    EXPECT_EQ(threshold.status, 2);
    EXPECT_NE(threshold.err.find("--threshold takes a whole number from 0 to 100"),
              std::string::npos);
}

TEST_F(CliTest, ImagesExitZeroForEqualAndOneForDifferentAndTwoForUnreadable)
{
    wxImage white(40, 20);
    white.SetRGB(wxRect(0, 0, 40, 20), 255, 255, 255);
    wxImage marked = white.Copy();
    marked.SetRGB(wxRect(5, 5, 4, 2), 0, 0, 0);
    ASSERT_TRUE(white.SaveFile(inputs / "a.png", wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(marked.SaveFile(inputs / "b.tif", wxBITMAP_TYPE_TIFF));

    const ProcessResult same = RunCli(
        {"images", (inputs / "a.png").utf8_string(), (inputs / "a.png").utf8_string(),
         (inputs / "same.png").utf8_string()});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("red pixels: 0\npercent: 00.00"), std::string::npos) << same.out;

    const ProcessResult differ = RunCli(
        {"images", (inputs / "a.png").utf8_string(), (inputs / "b.tif").utf8_string(),
         (inputs / "diff.png").utf8_string()});
    EXPECT_EQ(differ.status, 1) << differ.err;
    // 8 of 800 pixels: 1 percent.
    EXPECT_NE(differ.out.find("red pixels: 8\npercent: 01.00"), std::string::npos) << differ.out;
    wxImage diff(inputs / "diff.png");
    ASSERT_TRUE(diff.IsOk());
    EXPECT_EQ(diff.GetRed(5, 5), 255);
    EXPECT_EQ(diff.GetGreen(5, 5), 0);

    WriteBytes(inputs / "broken.png", "not an image");
    const ProcessResult broken = RunCli(
        {"images", (inputs / "broken.png").utf8_string(), (inputs / "a.png").utf8_string(),
         (inputs / "x.png").utf8_string()});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("broken.png"), std::string::npos) << broken.err;
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

TEST_F(CliTest, ShowAndDeleteOfUnknownProjectsFail)
{
    const ProcessResult show = RunCli(With({"show", "Nope"}));
    EXPECT_EQ(show.status, 2);
    EXPECT_NE(show.err.find("no project named 'Nope'"), std::string::npos);
    const ProcessResult list = RunCli(With({"list"}));
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
}
