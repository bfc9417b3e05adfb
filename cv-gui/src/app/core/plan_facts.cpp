#include "app/core/plan_facts.hpp"

#include <string_view>
#include <unordered_map>

#include "app/core/editor.hpp"
#include "app/inspector/inspect.hpp"
#include "app/palette/palette.hpp"

namespace cv::gui {

namespace {

// Where many ends lie, the edges and nodes found through maps built once:
// a plan of loose pieces has a near gap at nearly every end.
class EndPlaces {
  public:
    explicit EndPlaces(const Layout &l) {
        edges_.reserve(l.edges.size());
        for (const Edge &e : l.edges)
            edges_.emplace(e.id, &e); // the first of repeated ids, as `end_pose` finds it
        nodes_.reserve(l.nodes.size());
        for (const Node &n : l.nodes)
            nodes_.emplace(n.id, &n);
    }
    std::optional<Vec2> of(const EdgeEnd &end) const {
        auto e = edges_.find(end.edge);
        if (e == edges_.end())
            return std::nullopt;
        auto n = nodes_.find(e->second->node_at(end.end));
        if (n == nodes_.end())
            return std::nullopt;
        return Vec2{n->second->pos.x, n->second->pos.y};
    }

  private:
    std::unordered_map<std::string_view, const Edge *> edges_;
    std::unordered_map<std::string_view, const Node *> nodes_;
};

} // namespace

void PlanFacts::follow(const Editor &app) {
    const Key now{&app.layout(), &app.edit_session().library(), app.core_state().layout_revision};
    if (key_ == now)
        return;
    key_ = now;
    systems_.reset();
    part_numbers_.reset();
    piece_count_.reset();
    gaps_.reset();
    gap_marks_.reset();
}

const std::vector<std::string> &PlanFacts::systems(const Editor &app) {
    follow(app);
    if (!systems_) {
        systems_ = app.layout_systems();
        ++builds_;
    }
    return *systems_;
}

const std::set<std::string> &PlanFacts::part_numbers(const Editor &app) {
    follow(app);
    if (!part_numbers_) {
        part_numbers_ = plan_part_numbers(app.layout());
        ++builds_;
    }
    return *part_numbers_;
}

std::size_t PlanFacts::piece_count(const Editor &app) {
    follow(app);
    if (!piece_count_) {
        piece_count_ = inspect::plan_piece_count(app.layout());
        ++builds_;
    }
    return *piece_count_;
}

const std::vector<NearGap> &PlanFacts::gaps(const Editor &app) {
    follow(app);
    if (!gaps_) {
        gaps_ = find_gaps(app.layout());
        ++builds_;
    }
    return *gaps_;
}

const std::vector<PlanFacts::GapMark> &PlanFacts::gap_marks(const Editor &app) {
    const std::vector<NearGap> &found = gaps(app);
    if (!gap_marks_) {
        gap_marks_.emplace();
        if (!found.empty()) {
            const EndPlaces places(app.layout());
            for (const NearGap &g : found) {
                const auto a = places.of(g.first), b = places.of(g.second);
                if (a && b)
                    gap_marks_->push_back(GapMark{g, *a, *b});
            }
        }
        ++builds_;
    }
    return *gap_marks_;
}

} // namespace cv::gui
