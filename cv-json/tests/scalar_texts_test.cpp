#include "cv/json/scalar_texts.hpp"

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace cv::json {
namespace {

// The user's file as the tree rewrites it, sorted and indented.
std::string rewritten(std::string_view text) { return to_string(*parse(text), true); }

TEST(ScalarTexts, UnchangedValuesKeepTheirSpelling) {
    struct Case {
        const char *original, *kept;
    };
    const Case cases[] = {
        {R"({"n": 123456789012345678901234567890})", "{\n  \"n\": 123456789012345678901234567890\n}"},
        {R"({"b": [1e2, -0.50, 7], "a": "\u00e9\/"})",
         "{\n  \"a\": \"\\u00e9\\/\",\n  \"b\": [\n    1e2,\n    -0.50,\n    7\n  ]\n}"},
        // The later of repeated keys is the value the tree holds.
        {R"({"k": 1.0, "k": 2.50})", "{\n  \"k\": 2.50\n}"},
        {R"({"t": true, "z": null})", "{\n  \"t\": true,\n  \"z\": null\n}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keep_scalar_texts(c.original, rewritten(c.original)), c.kept) << c.original;
}

TEST(ScalarTexts, ChangedOrMovedValuesAreAsWritten) {
    const std::string original = R"({"a": 1.50, "list": [1e2, 2e2], "s": "\u0041"})";
    Value v = *parse(original);
    set_member(v.as_object(), "a", Value(2.5));
    v.as_object()[1].value.as_array().erase(v.as_object()[1].value.as_array().begin());
    set_member(v.as_object(), "s", Value("B"));
    const std::string written = to_string(v, true);
    // 2e2 moved to position 0, where the original had another value.
    EXPECT_EQ(keep_scalar_texts(original, written), written);
    EXPECT_EQ(keep_scalar_texts("not json", written), written);
}

} // namespace
} // namespace cv::json
