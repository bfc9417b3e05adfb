/*
 * Builds a closed oval of catalogue track in memory, then indexes it, checks it, writes it to a
 * file and reads it back. `Chain` turns part numbers into nodes and edges, carrying the end pose
 * and end node of each piece over to the next. `run` drives it and stops with exit code 1 at the
 * first step that fails, the reason going to stderr. The run succeeds only when the loaded layout
 * has the same JSON form as the one in memory.
 */
#include "demo.hpp"

#include <cstdio>
#include <string>

#include "cv/layout/check.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::demo {
namespace {

constexpr const char *kSystem = "Maerklin H0 C";

// Lays pieces end to end from a pose, each joined to the one before.
class Chain {
public:
    // Both references are kept, so the layout and the library must outlive the chain. `start` has
    // to come before `add`, as it sets the pose and the node the first piece begins at.
    Chain(Layout &layout, const tracklib::Library &lib) : layout_(layout), lib_(lib) {}

    void start(double x, double y, double heading) {
        pose_ = {{x, y}, heading};
        node_ = new_node(x, y);
    }

    // Appends one piece by part number; the chain continues from its end.
    // With `close_to`, the piece's far end joins that node.
    Status add(const std::string &part_no, const std::string *close_to = nullptr) {
        auto part = lib_.find_part(kSystem, part_no);
        if (!part || !part->def)
            return fail(std::string("no part ") + part_no + " in " + kSystem);
        auto placed =
            tracklib::place_geometry(*part->def, 0, pose_.pos.x, pose_.pos.y, pose_.heading);
        if (!placed || placed->roads.empty())
            return fail("part " + part_no + " cannot be placed");
        // Only the part's first road becomes an edge, and its last pose is where the next piece
        // starts. The checks above come before anything is changed, so a part that is not found or
        // cannot be placed leaves the layout and the piece count as they were.
        const tracklib::PlacedRoad &road = placed->roads.front();
        const Pose &end = road.poses.back();
        const int n = ++pieces_;
        // When closing, no node is made and the edge ends at the given one; the distance between
        // that node and the piece's computed end is not checked here.
        std::string far = close_to ? *close_to : new_node(end.pos.x, end.pos.y);
        Edge e;
        // The first piece gets edge id "p1.1" and source index 1, the second "p2.1" and 2.
        e.id = "p" + std::to_string(n) + ".1";
        e.a = node_;
        e.b = far;
        e.geometry = tracklib::road_geometry(road.poses, road.shape);
        e.length_mm = length(e.geometry);
        e.source.index = static_cast<cv::u64>(n);
        e.source.part_no = part_no;
        layout_.edges.push_back(std::move(e));
        node_ = far;
        pose_ = end;
        return {};
    }

    const std::string &first_node() const { return first_; }

private:
    std::string new_node(double x, double y) {
        Node n;
        // Numbered from the nodes already in the layout: the first in an empty one is "n1". The
        // ids stay unique as long as nodes are only added.
        n.id = "n" + std::to_string(layout_.nodes.size() + 1);
        n.pos = {x, y, 0};
        layout_.nodes.push_back(n);
        // Only the first node ever made is remembered; it is the one the last piece closes on.
        if (first_.empty())
            first_ = n.id;
        return n.id;
    }

    Layout &layout_;
    const tracklib::Library &lib_;
    Pose pose_{};
    std::string node_;
    std::string first_;
    int pieces_ = 0;
};

} // namespace

int run(const std::filesystem::path &out) {
    const tracklib::Library &lib = tracklib::Library::global();
    std::printf("track library: %zu systems, %zu parts\n", lib.systems().size(), lib.part_count());
    for (const std::string &m : tracklib::Library::messages())
        std::printf("  library: %s\n", m.c_str());

    // An oval: three straights, a half circle of six R360 curves, three
    // straights back and the second half circle, closing on the start.
    Layout layout;
    layout.name = "demo";
    Chain chain(layout, lib);
    chain.start(0, 0, 0);
    Status st;
    for (int half = 0; half < 2 && st.ok(); ++half) {
        for (int i = 0; i < 3 && st.ok(); ++i)
            st = chain.add("24188");
        for (int i = 0; i < 6 && st.ok(); ++i) {
            // True for the 18th piece alone (2 halves of 3 + 6). The start makes n1 and the 17
            // pieces before this one make n2 to n18, so closing on n1 leaves 18 nodes and 18
            // edges.
            const bool last = half == 1 && i == 5;
            std::string first = chain.first_node();
            st = chain.add("24130", last ? &first : nullptr);
        }
    }
    if (!st.ok()) {
        std::fprintf(stderr, "demo: %s\n", st.error().c_str());
        return 1;
    }
    std::printf("layout \"%s\": %zu nodes, %zu edges\n", layout.name.c_str(), layout.nodes.size(),
                layout.edges.size());

    auto index = LayoutIndex::build(layout);
    if (!index.ok()) {
        std::fprintf(stderr, "demo: %s\n", index.error().c_str());
        return 1;
    }
    // Issues are printed but do not change the exit code.
    auto issues = check::check_layout(layout);
    std::printf("layout check: %zu issue(s)\n", issues.size());
    for (const Issue &i : issues)
        std::printf("  %s: %s\n", i.object.c_str(), english_text(i).c_str());

    std::error_code ec;
    // An error here is not reported by itself; if the file cannot be written, the save below fails
    // and says so.
    std::filesystem::create_directories(out.parent_path(), ec);
    if (auto saved = save_layout_file(out, layout).context("saving " + out.string()); !saved.ok()) {
        std::fprintf(stderr, "%s\n", error_report(saved.full_error()).c_str());
        return 1;
    }
    auto loaded = load_layout_file(out).context("loading " + out.string());
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", error_report(loaded.full_error()).c_str());
        return 1;
    }
    const bool same = layout_to_json(*loaded) == layout_to_json(layout);
    std::printf("saved %s (%zu bytes); loaded back: %s\n", out.string().c_str(),
                static_cast<std::size_t>(std::filesystem::file_size(out, ec)),
                same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace cv::demo
