// The layout and trains files round-trip byte for byte: the fixtures read
// and written again give the same text, and the sample records written give
// the fixtures' text.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cv/base/atomic_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/samples.hpp"

namespace cv {
namespace {

// CV_SAMPLES_DIR is a macro, so the fixture directory is fixed when the test is compiled.
std::filesystem::path data(const std::string &name) {
    return std::filesystem::path(CV_SAMPLES_DIR) / name;
}

// Set CV_WRITE_FIXTURES=1 to write the fixtures from the samples (then
// review them by hand against the file format).
bool regenerating() {
    // Only the presence of the variable is tested, so CV_WRITE_FIXTURES=0 turns writing on as
    // well; unset it to compare against the stored files.
    return std::getenv("CV_WRITE_FIXTURES") != nullptr;
}

// Gives the text that a test compares with. When regenerating, `fresh` replaces the stored file
// and is returned, so that run compares the samples with their own output and not with the earlier
// fixture.
std::string fixture(const std::string &name, const std::string &fresh) {
    if (regenerating()) {
        EXPECT_TRUE(write_atomic(data(name), fresh).ok());
        return fresh;
    }
    auto text = read_file(data(name));
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string. An unreadable file is therefore recorded as a failure, and the caller
    // goes on with empty text.
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? *text : std::string();
}

TEST(LayoutFileRoundTrip, FixturesReadAndWriteBackByteForByte) {
    struct Case {
        const char *file;
        Layout sample;
    };
    for (const Case &c : {Case{"full.cv-layout.json", file_samples::full_layout()},
                          Case{"minimal.cv-layout.json", file_samples::minimal_layout()}}) {
        // Adds the file name to failures inside the loop, which would otherwise look the same for
        // both cases.
        SCOPED_TRACE(c.file);
        // The writer ends its text without a newline while the stored file has one, so the newline
        // is added at each comparison.
        std::string text = fixture(c.file, layout_to_json(c.sample) + "\n");
        auto read = layout_from_json(text);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, c.sample);
        EXPECT_EQ(layout_to_json(*read) + "\n", text);
        // The checked writer returns a result that can hold an error. For a valid layout it must
        // succeed and give the same bytes as the plain writer.
        auto checked = layout_to_json_checked(*read);
        ASSERT_TRUE(checked.ok()) << checked.error();
        EXPECT_EQ(*checked + "\n", text);
    }
}

TEST(LayoutFileRoundTrip, MinimalLayoutWritesTheAlwaysWrittenKeysOnly) {
    // The expected text is exact, so key order, indentation and the empty lists are all part of
    // the format. A new key that is written even at its default value would break this test.
    EXPECT_EQ(layout_to_json(file_samples::minimal_layout()), "{\n"
                                                              "  \"format_version\": 1,\n"
                                                              "  \"name\": \"empty\",\n"
                                                              "  \"nodes\": [],\n"
                                                              "  \"edges\": [],\n"
                                                              "  \"turnouts\": [],\n"
                                                              "  \"track_ends\": [],\n"
                                                              "  \"gaps\": [],\n"
                                                              "  \"sections\": [],\n"
                                                              "  \"point_sensors\": [],\n"
                                                              "  \"blocks\": [],\n"
                                                              "  \"drawings\": []\n"
                                                              "}");
}

TEST(LayoutFileTrainsRoundTrip, FixturesReadAndWriteBackByteForByte) {
    struct Case {
        const char *file;
        TrainsFile sample;
    };
    // The minimal case is simply a default TrainsFile, so the stored file must match what an
    // untouched record writes.
    for (const Case &c : {Case{"full.cv-trains.json", file_samples::full_trains()},
                          Case{"minimal.cv-trains.json", TrainsFile{}}}) {
        SCOPED_TRACE(c.file);
        std::string text = fixture(c.file, trains_to_json(c.sample) + "\n");
        auto read = trains_from_json(text);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, c.sample);
        EXPECT_EQ(trains_to_json(*read) + "\n", text);
    }
}

TEST(LayoutFileTrainsRoundTrip, EmptyFileHasTheFourRootKeys) {
    EXPECT_EQ(trains_to_json(TrainsFile{}), "{\n"
                                            "  \"format_version\": 1,\n"
                                            "  \"vehicles\": [],\n"
                                            "  \"consists\": [],\n"
                                            "  \"placements\": []\n"
                                            "}");
    // Reading is more lenient than writing: the three lists are written even when empty, but a
    // file without them still reads as an empty record.
    auto read = trains_from_json("{\"format_version\": 1}");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, TrainsFile{});
}

} // namespace
} // namespace cv
