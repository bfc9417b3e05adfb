// File mode on a file that another program writes too: two real cv-mcp
// processes on one layout file, and other programs' writes at any moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/write_pause.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::McpProcess;

std::string path_args(const fs::path &p) {
    return fmt::format(R"({{"path":{}}})", compact(json::Value(p.string())));
}

std::size_t pieces_in(const fs::path &p) {
    auto l = load_layout_file(p);
    EXPECT_TRUE(l.ok()) << l.error();
    return l.ok() ? l->edges.size() : 0;
}

std::string changed_text(const fs::path &p) {
    return p.string() +
           " was changed by another program since this session read it: open_layout it again to "
           "edit the new version";
}

std::string warning_of(const test::ToolAnswer &a) {
    const json::Value *w = a.value.is_object() ? a.value.find("warning") : nullptr;
    return w && w->is_string() ? std::string(w->as_string()) : std::string();
}

constexpr const char *kStraight = R"({"part_no":"24188","x":0,"y":0})";
constexpr const char *kCurve = R"({"part_no":"24130","x":0,"y":500})";

// The issue's pair of assistants: each session's write is refused once the
// other wrote the file, undo included, until it opens the file again; a
// session is told at opening who else has the file, and a crashed one is
// no longer named.
TEST(SharedFile, TwoSessionsNeverWriteOverEachOther) {
    cv::test::TempDir d("cv-mcp-shared");
    const fs::path file = d / "shared.cv-layout.json";
    auto a = std::make_unique<McpProcess>();
    McpProcess b;
    auto made = call(*a, 1, "new_layout", path_args(file));
    ASSERT_FALSE(made.is_error) << made.text;
    EXPECT_EQ(warning_of(made), "");
    auto opened = call(b, 1, "open_layout", path_args(file));
    ASSERT_FALSE(opened.is_error) << opened.text;
    EXPECT_EQ(
        warning_of(opened),
        fmt::format(
            "{} is open in another cv-mcp session too (process {}): once one session writes the "
            "file, the other's edits are refused until it opens the file again",
            file.string(), a->pid()));

    ASSERT_FALSE(call(*a, 2, "add_piece", kStraight).is_error);
    EXPECT_EQ(pieces_in(file), 1u);
    EXPECT_EQ(call(b, 2, "add_piece", kCurve).text, changed_text(file));
    EXPECT_EQ(pieces_in(file), 1u);

    // Opened again, B edits the version A wrote; now A is the stale one,
    // for its undo too.
    ASSERT_FALSE(call(b, 3, "open_layout", path_args(file)).is_error);
    ASSERT_FALSE(call(b, 4, "add_piece", kCurve).is_error);
    EXPECT_EQ(pieces_in(file), 2u);
    EXPECT_EQ(call(*a, 3, "add_piece", R"({"part_no":"24188","x":0,"y":1000})").text,
              changed_text(file));
    EXPECT_EQ(call(*a, 4, "undo").text, changed_text(file));
    EXPECT_EQ(call(*a, 5, "save").text, changed_text(file));
    EXPECT_EQ(pieces_in(file), 2u);
    // B's own writes are its version: its undo takes only its curve.
    ASSERT_FALSE(call(b, 5, "undo").is_error);
    ASSERT_EQ(pieces_in(file), 1u);
    EXPECT_EQ(load_layout_file(file)->edges[0].source.part_no, "24188");

    // Killed, A leaves its lock file, which names nobody to the next.
    const long a_pid = a->pid();
    ::kill(static_cast<pid_t>(a_pid), SIGKILL);
    a.reset();
    EXPECT_TRUE(fs::exists(file.string() + ".mcp.lock"));
    McpProcess c;
    auto third = call(c, 1, "open_layout", path_args(file));
    ASSERT_FALSE(third.is_error) << third.text;
    EXPECT_NE(warning_of(third).find(fmt::format("(process {})", b.pid())), std::string::npos)
        << third.text;
    EXPECT_EQ(warning_of(third).find(std::to_string(a_pid)), std::string::npos) << third.text;
}

// Sessions through other names of one file (a hard link beside it, a
// symbolic link to it) are told of each other, and the file stays one:
// a save through one name is what the others find, and refuses their
// stale edits.
TEST(SharedFile, EveryNameOfTheFileIsTheSameFile) {
    cv::test::TempDir d("cv-mcp-shared");
    const fs::path file = d / "shared.cv-layout.json", linked = d / "linked.cv-layout.json",
                   named = d / "named.cv-layout.json";
    McpProcess a, b, c;
    ASSERT_FALSE(call(a, 1, "new_layout", path_args(file)).is_error);
    fs::create_hard_link(file, linked);
    fs::create_symlink(file.filename(), named);
    auto by_link = call(b, 1, "open_layout", path_args(linked));
    ASSERT_FALSE(by_link.is_error) << by_link.text;
    EXPECT_NE(warning_of(by_link).find(fmt::format("(process {})", a.pid())), std::string::npos) << by_link.text;
    auto by_name = call(c, 1, "open_layout", path_args(named));
    ASSERT_FALSE(by_name.is_error) << by_name.text;
    EXPECT_NE(warning_of(by_name).find(fmt::format("(process {}, process {})", a.pid(), b.pid())),
              std::string::npos)
        << by_name.text;

    ASSERT_FALSE(call(a, 2, "add_piece", kStraight).is_error);
    EXPECT_TRUE(fs::equivalent(file, linked));
    EXPECT_EQ(pieces_in(linked), 1u);
    EXPECT_EQ(call(b, 2, "add_piece", kCurve).text, changed_text(linked));
    ASSERT_FALSE(call(b, 3, "open_layout", path_args(linked)).is_error);
    ASSERT_FALSE(call(b, 4, "add_piece", kCurve).is_error);
    EXPECT_TRUE(fs::equivalent(file, linked));
    EXPECT_EQ(pieces_in(file), 2u);
    EXPECT_EQ(call(c, 2, "add_piece", kCurve).text, changed_text(named));
    EXPECT_TRUE(fs::is_symlink(named));
    EXPECT_EQ(pieces_in(named), 2u);
}

// Another account's session in a shared folder, made under a umask that
// lets nobody else read its files: a plain user's session is told of it,
// with the account. Only root may run the programs as other accounts.
TEST(SharedFile, AnotherAccountsSessionIsNamedWithTheAccount) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root, to run cv-mcp as other accounts";
    cv::test::TempDir d("cv-mcp-shared");
    const fs::path shared = d / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path file = shared / "plan.cv-layout.json";
    Layout plan;
    plan.name = "plan";
    ASSERT_TRUE(save_layout_file(file, plan).ok());
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    McpProcess theirs({"-c", fmt::format("umask 077; exec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                                         "--clear-groups {} --layout {}",
                                         CV_MCP_EXE, file.string())},
                      "/bin/sh");
    ASSERT_FALSE(call(theirs, 1, "plan_summary").is_error);
    McpProcess mine({"--reuid=1", "--regid=1", "--clear-groups", CV_MCP_EXE}, "/usr/bin/setpriv");
    auto opened = call(mine, 1, "open_layout", path_args(file));
    ASSERT_FALSE(opened.is_error) << opened.text;
    EXPECT_NE(warning_of(opened).find(fmt::format("(process {} of account nobody)", theirs.pid())),
              std::string::npos)
        << opened.text;
}

// Another program's rewrite with size and modification time put back is
// seen as the editor sees it.
TEST(SharedFile, ARewriteThatKeepsSizeAndTimeIsSeen) {
    cv::test::TempDir d("cv-mcp-shared");
    const fs::path file = d / "shared.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_args(file)).is_error);
    ASSERT_FALSE(call(p, 2, "add_piece", kStraight).is_error);
    const auto time = fs::last_write_time(file);
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    std::string theirs = text.str();
    const auto at = theirs.find("\"shared\"");
    ASSERT_NE(at, std::string::npos);
    theirs.replace(at, 8, "\"theirs\"");
    std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << theirs;
    fs::last_write_time(file, time);

    EXPECT_EQ(call(p, 3, "add_piece", kCurve).text, changed_text(file));
    EXPECT_EQ(load_layout_file(file)->name, "theirs");
    EXPECT_EQ(pieces_in(file), 1u);
}

// An ext4 filesystem of 128-byte inodes, whose times are whole seconds,
// mounted from an image in `d` for the test's life; none where the
// process may not make and mount one (only root may).
class WholeSecondMount {
  public:
    explicit WholeSecondMount(const fs::path &d) : image_(d / "seconds.img"), at_(d / "mnt") {
        if (::geteuid() != 0)
            return;
        fs::create_directories(at_);
        const std::string make = fmt::format("truncate -s 16M '{}' && mkfs.ext4 -q -F -I 128 '{}' >/dev/null 2>&1 && "
                                             "mount -o loop '{}' '{}' 2>/dev/null",
                                             image_.string(), image_.string(), image_.string(), at_.string());
        mounted_ = std::system(make.c_str()) == 0;
    }
    ~WholeSecondMount() {
        if (mounted_)
            (void)!std::system(fmt::format("umount '{}' || umount -l '{}'", at_.string(), at_.string()).c_str());
    }
    bool mounted() const { return mounted_; }
    const fs::path &path() const { return at_; }

  private:
    fs::path image_, at_;
    bool mounted_ = false;
};

// On times of whole seconds, another program's same-length rewrite in
// place within the second of the session's write leaves size, inode and
// times as they were: the session compares the content, and refuses.
TEST(SharedFile, ARewriteWithinTheSecondOfTheWriteIsSeenOnWholeSecondTimes) {
    cv::test::TempDir d("cv-mcp-shared");
    WholeSecondMount seconds(d.path());
    if (!seconds.mounted())
        GTEST_SKIP() << "needs root, to mount a filesystem of whole-second times";
    const fs::path file = seconds.path() / "shared.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_args(file)).is_error);
    int id = 2, rounds = 0;
    for (int round = 0; round < 6; ++round) {
        ASSERT_FALSE(call(p, id++, "add_piece", kStraight).is_error);
        std::stringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        std::string theirs = text.str();
        // The other program renames the plan, keeping the file's length.
        const std::string mine = load_layout_file(file)->name, other = mine == "shared" ? "theirs" : "shared";
        const auto at = theirs.find("\"" + mine + "\"");
        ASSERT_NE(at, std::string::npos);
        theirs.replace(at + 1, mine.size(), other);
        const auto written = fs::last_write_time(file);
        std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << theirs;
        // Only a rewrite in the same second keeps the times.
        if (fs::last_write_time(file) != written) {
            ASSERT_FALSE(call(p, id++, "open_layout", path_args(file)).is_error);
            continue;
        }
        ++rounds;
        EXPECT_EQ(call(p, id++, "add_piece", kCurve).text, changed_text(file));
        EXPECT_EQ(load_layout_file(file)->name, other);
        ASSERT_FALSE(call(p, id++, "open_layout", path_args(file)).is_error);
    }
    EXPECT_GT(rounds, 0) << "no rewrite came within the second of the write";
}

// A version put in place while the session's write is on (a large plan
// takes a while): the write ends without replacing it, and the edit is
// taken back, so that nothing answered as failed stays in the session.
TEST(SharedFile, AVersionPutInPlaceDuringTheWriteIsKept) {
    cv::test::TempDir d("cv-mcp-shared");
    const fs::path file = d / "large.cv-layout.json";
    Layout large;
    large.name = "large";
    large.notes = std::string(std::size_t{24} << 20, 'n');
    ASSERT_TRUE(save_layout_file(file, large).ok());
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "open_layout", path_args(file)).is_error);

    // The program is stopped within microseconds of making its temporary
    // file; a stop that came after the write ended is tried again.
    bool during = false;
    std::uint64_t laid = 0;
    for (int attempt = 0; attempt < 5 && !during; ++attempt) {
        cv::test::WritePause pause(file, p.pid());
        p.send(test::call_line(10 + attempt, "add_piece", kStraight));
        during = pause.during_write([&] {
            Layout theirs;
            theirs.name = "theirs";
            ASSERT_TRUE(save_layout_file(file, theirs).ok());
        });
        auto reply = p.line();
        ASSERT_TRUE(reply) << p.stderr_text();
        const test::ToolAnswer a = test::tool_answer(*reply);
        if (!during) {
            ASSERT_FALSE(a.is_error) << a.text;
            ++laid;
            continue;
        }
        EXPECT_EQ(a.text, changed_text(file));
    }
    ASSERT_TRUE(during) << "the write always ended before the program was stopped";
    EXPECT_EQ(load_layout_file(file)->name, "theirs");
    auto plan = call(p, 20, "plan_summary", R"({"limit":0})");
    ASSERT_FALSE(plan.is_error) << plan.text;
    const json::Value *pieces = plan.value.find("pieces");
    ASSERT_TRUE(pieces) << plan.text;
    // The pieces of the writes that ended before the stop, not the refused one.
    EXPECT_EQ(pieces->as_uint(), laid);
}

} // namespace
} // namespace cv::mcp
