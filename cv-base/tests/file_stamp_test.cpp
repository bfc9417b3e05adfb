#include "cv/base/file_stamp.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using cv::test::TempDir;

std::string text_of(const fs::path &p) {
    return cv::read_file(p).value();
}

bool temp_file_in(const fs::path &dir) {
    for (auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp")
            return true;
    return false;
}

cv::FileIdentity read_identity(const fs::path &p) {
    const auto stamp = cv::stamp_of(p);
    EXPECT_TRUE(stamp.has_value()) << p;
    return cv::identity_of(stamp.value_or(cv::FileStamp{}), text_of(p));
}

// Another program's rewrite that puts size and modification time back is
// still seen: in place by the change time, by rename by the inode. The
// same bytes under a new stamp are the same version.
TEST(FileStamp, ARewriteThatPutsSizeAndTimeBackIsAnotherVersion) {
    const struct {
        const char *what;
        const char *bytes;
        bool by_rename;
        bool changed;
    } cases[] = {
        {"other bytes in place", "theirs", false, true},
        {"other bytes renamed into place", "theirs", true, true},
        {"the same bytes renamed into place", "minemi", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const fs::path plan = d.path() / "p.cv-layout.json";
        ASSERT_TRUE(cv::write_atomic(plan, "minemi").ok());
        const cv::FileIdentity known = read_identity(plan);
        const auto time = fs::last_write_time(plan);
        if (c.by_rename) {
            const fs::path other = d.path() / "other";
            std::ofstream(other, std::ios::binary) << c.bytes;
            fs::last_write_time(other, time);
            fs::rename(other, plan);
        } else {
            std::fstream(plan, std::ios::binary | std::ios::in | std::ios::out) << c.bytes;
            fs::last_write_time(plan, time);
        }
        ASSERT_EQ(fs::file_size(plan), known.stamp.size);
        ASSERT_EQ(fs::last_write_time(plan), time);
        EXPECT_NE(cv::stamp_of(plan), known.stamp);
        EXPECT_EQ(cv::changed_on_disk(plan, known, {}), c.changed);
    }
}

// A write over a known version replaces it; over another version, or
// where none was and one is now, it writes nothing.
TEST(FileStamp, WriteUnlessChangedNeverReplacesAnotherVersion) {
    TempDir d;
    const fs::path plan = d.path() / "p.cv-layout.json";
    auto first = cv::write_unless_changed(plan, "mine 1", std::nullopt, {});
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->stamp, cv::stamp_of(plan));

    auto second = cv::write_unless_changed(plan, "mine 2", **first, {});
    ASSERT_TRUE(second.ok() && second->has_value());
    EXPECT_EQ(text_of(plan), "mine 2");

    ASSERT_TRUE(cv::write_atomic(plan, "theirs").ok());
    const std::optional<cv::FileIdentity> stale = **first, none;
    for (const auto &known : {stale, none}) {
        auto refused = cv::write_unless_changed(plan, "mine 3", known, {});
        ASSERT_TRUE(refused.ok()) << refused.error();
        EXPECT_FALSE(refused->has_value());
        EXPECT_EQ(text_of(plan), "theirs");
    }
    EXPECT_FALSE(temp_file_in(d.path()));
}

// What the last look before the rename refuses leaves the target as it
// was and no temporary file.
TEST(FileStamp, ARefusalBeforeTheRenameLeavesTheTarget) {
    TempDir d;
    const fs::path plan = d.path() / "p.cv-layout.json";
    ASSERT_TRUE(cv::write_atomic(plan, "old").ok());
    bool asked = false;
    auto r = cv::write_atomic(plan, "new", [&]() -> cv::Status {
        asked = true;
        EXPECT_TRUE(temp_file_in(d.path()));
        return cv::fail("not now");
    });
    EXPECT_TRUE(asked);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "not now");
    EXPECT_EQ(text_of(plan), "old");
    EXPECT_FALSE(temp_file_in(d.path()));
}

} // namespace

// The same stamp is the same file only where a later write moves its
// times: not on times of whole seconds within 2 s of them, nor within a
// clock tick of fine ones. The content settles it there.
TEST(FileStamp, TimesTellOnlyPastTheirGranularity) {
    constexpr std::int64_t s = 1'000'000'000;
    const struct {
        const char *what;
        std::int64_t modified, changed, seen;
        bool tell;
    } cases[] = {
        {"whole seconds, seen in the same second", 100 * s, 100 * s, 100 * s + s / 2, false},
        {"whole seconds, seen 1.5 s after", 100 * s, 100 * s, 101 * s + s / 2, false},
        {"whole seconds, seen 3 s after", 100 * s, 100 * s, 103 * s, true},
        {"fine times, seen at once", 100 * s + 7, 100 * s + 7, 100 * s + 1'000'000, false},
        {"fine times, seen a tenth of a second after", 100 * s + 7, 100 * s + 7, 100 * s + s / 10, true},
        {"a change after the modification counts", 100 * s + 7, 103 * s + 7, 103 * s + 1'000'000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cv::FileStamp st;
        st.modified_ns = c.modified;
        st.changed_ns = c.changed;
        st.seen_ns = c.seen;
        EXPECT_EQ(st.times_tell(), c.tell);
    }
}

// A same-length rewrite in place right after a write keeps size, inode
// and, within a tick, the times: the identity taken at the write is still
// compared by its content.
TEST(FileStamp, ARewriteRightAfterTheWriteIsSeen) {
    TempDir d;
    const fs::path plan = d.path() / "p.cv-layout.json";
    auto mine = cv::write_unless_changed(plan, "mine 1", std::nullopt, {});
    ASSERT_TRUE(mine.ok() && mine->has_value());
    cv::FileIdentity known = **mine;
    std::fstream(plan, std::ios::binary | std::ios::in | std::ios::out) << "them 1";
    // The stamp put back as a clock of coarse ticks would have left it.
    known.stamp = cv::stamp_of(plan).value();
    known.stamp.seen_ns = known.stamp.changed_ns;
    EXPECT_TRUE(cv::changed_on_disk(plan, known, {}));
}
