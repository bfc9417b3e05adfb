// A parsed tree lives in its document's arena; these check that nothing read
// from it outlives it and that changing a parsed value changes only that one.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace {

using namespace cv::json;

const char *kText = R"({"b":[1,"two",{"c":null}],"a":"x","long key beyond sixteen bytes":-2.5})";

TEST(Tree, PartsCopiedOutOutliveTheDocument) {
    Value part;
    Member member;
    std::string key;
    {
        auto doc = parse(kText);
        ASSERT_TRUE(doc.ok());
        const Value &root = *doc;
        part = root.find("b")->as_array()[2];
        member = root.as_object().back();
        key = std::string(root.as_object()[1].key);
    }
    // Read after the document is gone: the sanitizer build catches a view
    // left pointing into the freed arena.
    EXPECT_EQ(to_string(part, false), R"({"c":null})");
    EXPECT_EQ(member.key, "long key beyond sixteen bytes");
    EXPECT_EQ(member.value.as_double(), -2.5);
    EXPECT_EQ(key, "b");
}

TEST(Tree, ChangingAParsedRootLeavesItsCopiesAlone) {
    auto doc = parse(kText);
    ASSERT_TRUE(doc.ok());
    Value shared = *doc; // shares the document
    Value moved = std::move(*doc);
    EXPECT_TRUE(doc->is_null());
    set_member(moved.as_object(), "a", Value("changed"));
    moved.find("b")->as_array().push_back(Value(3));
    EXPECT_EQ(to_string(moved, false),
              R"({"a":"changed","b":[1,"two",{"c":null},3],"long key beyond sixteen bytes":-2.5})");
    EXPECT_EQ(to_string(shared, false),
              R"({"a":"x","b":[1,"two",{"c":null}],"long key beyond sixteen bytes":-2.5})");
    EXPECT_EQ(std::as_const(shared).find("a")->as_string(), "x");
}

TEST(Tree, ParsedAndBuiltValuesCompareByContent) {
    auto doc = parse(R"({"k":["v",1,true]})");
    ASSERT_TRUE(doc.ok());
    Value built(Object{Member{"k", Value(Array{Value("v"), Value(1), Value(true)})}});
    EXPECT_EQ(*doc, built);
    EXPECT_EQ(std::as_const(*doc).find("k")->as_array(), built.find("k")->as_array());
    // A string root and a scalar root come back whole too.
    auto s = parse(R"("just text")");
    ASSERT_TRUE(s.ok());
    Value copy = *s;
    s = parse("1");
    EXPECT_EQ(copy.as_string(), "just text");
    EXPECT_EQ(s->as_uint(), 1u);
}

} // namespace
