/*
 * Checks how the fault settings are read from JSON, written to it and changed by a patch.
 * from_json builds a full set from an object or a positional array and fills gaps with defaults,
 * while patch starts from the current set and touches only the keys it is given. Both return a
 * value or an error text, so ok() has to be checked before the value is used.
 */
#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/sim/realism.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

json::Value parse(std::string_view text) {
    // The function returns a value, so it can only use EXPECT and not ASSERT; a text that does not
    // parse yields a null value and a failed test.
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? std::move(*v) : json::Value{};
}

TEST(RealismJson, DefaultsWithCountsAsIntegersAndRealsWithAFraction) {
    EXPECT_EQ(test::json_text(Realism{}.to_json()),
              R"({"bounce_ms":40,"dropout_every_s":120.0,"dropout_ms":300,"enabled":false,)"
              R"("speed_variation_pct":5.0,"stuck_every_m":50.0,"unstick_after_s":0.0})");
    auto back = Realism::from_json(Realism{}.to_json());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, Realism{});
}

TEST(RealismJson, ObjectOrArray) {
    auto obj = Realism::from_json(parse(R"({"enabled":true,"other":"ignored"})"));
    ASSERT_TRUE(obj.ok()) << obj.error();
    EXPECT_TRUE(obj->enabled);
    EXPECT_EQ(obj->bounce_ms, 40u);

    // Array values are matched by position: enabled, bounce_ms, dropout_every_s and so on. There
    // are seven settings, so the eight values below are refused.
    auto arr = Realism::from_json(parse("[true, 20, 1.5]"));
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_TRUE(arr->enabled);
    EXPECT_EQ(arr->bounce_ms, 20u);
    EXPECT_EQ(arr->dropout_every_s, 1.5);
    EXPECT_EQ(arr->dropout_ms, 300u) << "missing trailing values take their defaults";

    EXPECT_FALSE(Realism::from_json(parse("[true,40,1,300,5,50,0,9]")).ok());
    EXPECT_FALSE(Realism::from_json(parse("7")).ok());
    // Of two wrong values the first key in byte order decides.
    auto both = Realism::from_json(parse(R"({"enabled":1,"bounce_ms":"x"})"));
    ASSERT_FALSE(both.ok());
    EXPECT_NE(both.error().find("u64"), std::string::npos) << both.error();
}

TEST(RealismPatch, ChangesOnlyWhatItNamesAndRefusesBadValues) {
    const std::string range =
        "times and distances must not be negative; speed_variation_pct is 0 to 50";
    struct Case {
        std::string_view patch;
        std::string error; // empty: accepted; "*": a type error
    };
    // Counts must be written as integers, so 40.0 fails where 40 passes. The limit of 50 itself is
    // allowed. Of several unknown keys the first in byte order is named, here aa before zz.
    const Case cases[] = {
        {R"({"enabled":true})", ""},
        {R"({"bounce_ms":40})", ""},
        {R"({"bounce_ms":40.0})", "*"},
        {R"({"dropout_ms":-1})", "*"},
        {R"({"enabled":null})", "*"},
        {R"({"speed_variation_pct":50})", ""},
        {R"({"speed_variation_pct":50.5})", range},
        {R"({"speed_variation_pct":-1})", range},
        {R"({"dropout_every_s":-1})", range},
        {R"({"zz":1,"aa":2})", "unknown test-mode setting aa"},
    };
    Realism current;
    // Differs from the default of 50, so a patch that fell back to defaults would be noticed.
    current.stuck_every_m = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patch);
        auto r = Realism::patch(current, parse(c.patch));
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r->stuck_every_m, 7) << "keys left out keep their values";
        } else if (c.error == "*") {
            ASSERT_FALSE(r.ok());
            EXPECT_NE(r.error().find("expected"), std::string::npos) << r.error();
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        }
    }
    EXPECT_TRUE(Realism::patch(current, parse(R"({"enabled":true})"))->enabled);
    // A patch that is not an object is accepted and changes nothing.
    for (std::string_view other : {"null", "[1,2]", "3"}) {
        auto r = Realism::patch(current, parse(other));
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, current) << other;
    }
}

} // namespace
} // namespace cv::sim
