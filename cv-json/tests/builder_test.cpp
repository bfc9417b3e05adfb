// A tree built in one arena reads, compares and writes as the same tree
// built from values, and outlives the builder.
#include <string>

#include <gtest/gtest.h>

#include "cv/json/builder.hpp"
#include "cv/json/write.hpp"

namespace {

using namespace cv::json;

TEST(Builder, BuildsTheTreeTheValuesMake) {
    Value built;
    {
        Builder b(64); // small blocks: the tree spans several
        b.begin_object();
        b.key("z");
        b.begin_array();
        b.uint(1);
        b.sint(-2);
        b.sint(3);
        b.number(0.5);
        b.string("a string longer than a block of sixty-four bytes, so it gets one of its own");
        b.boolean(false);
        b.null();
        b.begin_object();
        b.end_object();
        b.begin_array();
        b.end_array();
        b.end_array();
        b.key("b"); // out of order, and repeated: the later one stays
        b.string("first");
        b.key("a");
        b.begin_object();
        b.key("k");
        b.string("");
        b.end_object();
        b.key("b");
        b.string("second");
        b.end_object();
        built = b.take();
    }
    const Value values = make_object(
        {{"z", Array{Value(1), Value(-2), Value(3), Value(0.5),
                     Value("a string longer than a block of sixty-four bytes, so it gets one of "
                           "its own"),
                     Value(false), Value(), Value(Object{}), Value(Array{})}},
         {"a", make_object({{"k", ""}})},
         {"b", "second"}});
    EXPECT_EQ(built, values);
    EXPECT_EQ(to_string(built, false), to_string(values, false));
    EXPECT_EQ(to_string(built), to_string(values));
    ASSERT_NE(built.find("z"), nullptr);
    EXPECT_EQ(built.find("z")->as_array()[1].kind(), Kind::NegInt);
    EXPECT_EQ(built.find("z")->as_array()[2].kind(), Kind::UInt);
}

TEST(Builder, CopiesKeepTheirOrderAndChangesStayApart) {
    // An object built out of key order is copied as it stands.
    const Value unordered(Object{{"y", 1}, {"x", Array{Value("p")}}});
    Builder b;
    b.begin_array();
    b.value(unordered);
    b.value(Value("alone"));
    b.end_array();
    Value built = b.take();
    EXPECT_EQ(to_string(built, false), R"([{"y":1,"x":["p"]},"alone"])");

    const Value shared = built;
    built.as_array().emplace_back(2); // its own tree first
    EXPECT_EQ(to_string(built, false), R"([{"y":1,"x":["p"]},"alone",2])");
    EXPECT_EQ(to_string(shared, false), R"([{"y":1,"x":["p"]},"alone"])");

    // The builder is empty after it hands out a root, and builds anew.
    b.uint(7);
    EXPECT_EQ(b.take(), Value(7));
}

} // namespace
