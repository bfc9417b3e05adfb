// A value kept with its compact text writes as the value it was made from,
// alone and inside other values, and a change to it shows.

#include "cv/json/kept.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace {

using cv::json::Array;
using cv::json::make_object;
using cv::json::Object;
using cv::json::Value;

// One of each kind, with numbers and strings whose text is not their value's
// plain spelling.
Value entry(double x) {
    return Value(make_object({
        {"a", Value(Array{Value(1.0), Value(-0.0), Value(1e-6), Value(std::int64_t{-3}), Value(nullptr)})},
        {"b", Value("tab\there \"q\" \xc3\xa9")},
        {"c", Value(make_object({{"n", Value(std::numeric_limits<double>::quiet_NaN())}, {"x", Value(x)}}))},
        {"d", Value(true)},
    }));
}

TEST(KeptCompact, WritesAsTheValueItWasMadeFrom) {
    const Value v = entry(12.5);
    const Value k = cv::json::kept_compact(v);
    EXPECT_EQ(cv::json::kept_text(k), cv::json::to_string(v, false));
    // Copies share the text; inside a larger tree, and in the pretty form
    // (which walks the tree), the text is the one the value itself gives.
    const Value outer(make_object({{"list", Value(Array{k, Value(2), k})}, {"z", k}}));
    const Value fresh(make_object({{"list", Value(Array{v, Value(2), v})}, {"z", v}}));
    for (bool pretty : {false, true})
        EXPECT_EQ(cv::json::to_string(outer, pretty), cv::json::to_string(fresh, pretty)) << pretty;
    EXPECT_EQ(cv::json::kept_text(Value(Array{k}).as_array()[0]), cv::json::kept_text(k));
}

TEST(KeptCompact, AChangedRootWritesItsChange) {
    Value k = cv::json::kept_compact(entry(12.5));
    const Value before = k;
    k.find("c")->as_object().back().value = Value(7.25);
    EXPECT_TRUE(cv::json::kept_text(k).empty());
    EXPECT_EQ(cv::json::to_string(k, false), cv::json::to_string(entry(7.25), false));
    // The copy taken before keeps the text it shared.
    EXPECT_EQ(cv::json::to_string(before, false), cv::json::to_string(entry(12.5), false));
}

// What does not read back as itself keeps no text: objects out of key
// order or with a key twice (read back sorted, the later kept), and text
// that is not UTF-8 (which does not read back at all).
TEST(KeptCompact, KeepsNoTextItsTreeWouldNotWrite) {
    const Value unordered(Object{{"b", Value(1)}, {"a", Value(2)}});
    const Value repeated(Object{{"a", Value(1)}, {"a", Value(2)}});
    const Value nested(Array{Value(Object{{"y", Value(1)}, {"x", Value(2)}})});
    const Value bad_text(Array{Value("\xff")});
    for (const Value *v : {&unordered, &repeated, &nested, &bad_text}) {
        const Value k = cv::json::kept_compact(*v);
        EXPECT_TRUE(cv::json::kept_text(k).empty()) << cv::json::to_string(*v, false);
        auto back = cv::json::parse(cv::json::to_string(*v, false));
        if (back.ok())
            EXPECT_EQ(cv::json::to_string(k, false), cv::json::to_string(*back, false));
        else
            EXPECT_EQ(k, *v);
    }
}

// A shared list: copies hold the same elements; a change to one copy
// leaves the others as they were, and the last holder changes the list
// where it stands.
TEST(Shared, ACopyChangesAloneAndTheLastHolderInPlace) {
    Value list = cv::json::shared(Value(Array{Value(1), cv::json::kept_compact(entry(1.5))}));
    const Value copy = list;
    EXPECT_EQ(copy.as_array().data(), std::as_const(list).as_array().data());
    list.as_array()[0] = Value(2);
    EXPECT_EQ(copy.as_array()[0], Value(1));
    EXPECT_EQ(cv::json::to_string(copy, false), "[1," + cv::json::to_string(entry(1.5), false) + "]");
    EXPECT_EQ(cv::json::to_string(list, false), "[2," + cv::json::to_string(entry(1.5), false) + "]");

    Value alone = cv::json::shared(std::move(list));
    const Value *before = std::as_const(alone).as_array().data();
    alone.as_array()[0] = Value(3);
    EXPECT_EQ(std::as_const(alone).as_array().data(), before);
    EXPECT_EQ(std::as_const(alone).as_array()[0], Value(3));
}

// A list shared with the text its holder wrote: the writer copies that
// text, copies keep it, and a change to the list drops it.
TEST(Shared, WithTextWritesTheTextUntilChanged) {
    Value list = cv::json::shared_with_text(Value(Array{Value(1), Value(2)}), "[1,2]");
    EXPECT_EQ(cv::json::kept_text(list), "[1,2]");
    const Value copy = list;
    EXPECT_EQ(cv::json::kept_text(copy), "[1,2]");
    list.as_array()[0] = Value(3);
    EXPECT_TRUE(cv::json::kept_text(list).empty());
    EXPECT_EQ(cv::json::to_string(list, false), "[3,2]");
    EXPECT_EQ(cv::json::to_string(copy, false), "[1,2]");
    // A value shared already keeps its own state.
    EXPECT_TRUE(cv::json::kept_text(cv::json::shared_with_text(copy, "[9]")) == "[1,2]");
}

} // namespace
