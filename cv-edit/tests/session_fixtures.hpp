#pragma once
// Small layouts and fake command arms for the frame, session and query tests.

#include <string>

#include <gtest/gtest.h>

#include "cv/edit/outcome.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::test {

inline Node node(std::string id, double x, double y = 0, double z = 0) {
    return Node{std::move(id), Vec3{x, y, z}};
}

inline Edge straight(std::string id, const Node &a, const Node &b, std::size_t index) {
    Edge e;
    e.id = std::move(id);
    e.a = a.id;
    e.b = b.id;
    e.geometry = Straight{a.pos.xy(), b.pos.xy()};
    e.length_mm = std::hypot(b.pos.x - a.pos.x, b.pos.y - a.pos.y);
    e.height_a = a.pos.z;
    e.height_b = b.pos.z;
    e.source.part_no = "24188";
    e.source.index = index;
    return e;
}

// n straight pieces e1 … en of 100 mm along x from n0 to nn, open at both ends.
inline Layout chain(std::size_t n) {
    Layout l;
    l.name = "chain";
    for (std::size_t i = 0; i <= n; ++i)
        l.nodes.push_back(node("n" + std::to_string(i), 100.0 * static_cast<double>(i)));
    for (std::size_t i = 1; i <= n; ++i)
        l.edges.push_back(straight("e" + std::to_string(i), l.nodes[i - 1], l.nodes[i], i));
    l.track_ends.push_back({"n0", false});
    l.track_ends.push_back({"n" + std::to_string(n), false});
    return l;
}

// A fake arm: renames the layout, so every edit is a change that undo can show.
inline auto rename_to(std::string name) {
    return [name](Layout &l) -> Result<EditOutcome> {
        l.name = name;
        return EditOutcome::make("Rename " + name);
    };
}

inline json::Value args(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

} // namespace cv::edit::test
