/*
 * Checks the steps that divide each water and warns where the resulting levels make little sense.
 * Each water is split into reaches, then a table of which reaches touch which step drives two
 * checks: a step with no fall across it, and a reach lower or higher than its neighbours. Both
 * report through one helper, with numbers counted from 1.
 */
#include "cv/layout/terrain/terrain_issues.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/water.hpp"

namespace cv {

namespace {

// The first check wants a difference below this, the second one above it, so levels closer than
// 0.5 mm count as equal in both.
constexpr double kFallMm = 0.5;

// Splitting tags the new edge on both sides of a cut with the step's index, so a reach borders a
// step exactly when it has such an edge.
bool has_cut(const terrain::SplitPiece &p, std::size_t step) {
    return std::find(p.edges.begin(), p.edges.end(), terrain::EdgeTag{true, step}) != p.edges.end();
}

// n goes into the key's arguments as a number, beside the finished English text.
Issue finding(const std::string &object, const char *key, std::size_t n, std::string text,
              Vec3 at) {
    Issue i = Issue::make(Severity::warning, object, std::move(text))
                  .with_check("terrain")
                  .with_key(key, {{"n", IssueNum{static_cast<double>(n), 0}}});
    i.at = at;
    return i;
}

} // namespace

std::vector<Issue> terrain_issues(const Layout &l) {
    std::vector<Issue> out;
    if (!l.terrain)
        return out;
    const auto &waters = l.terrain->waters;
    for (std::size_t w = 0; w < waters.size(); ++w) {
        const Water &water = waters[w];
        if (water.outline.size() < 3 || water.steps.empty())
            continue;
        std::string object = "water-" + std::to_string(w + 1);
        auto reaches =
            terrain::split_by_lines(terrain::outline_polyline(water.outline, water.handles, true),
                                    water.steps, water.level_mm);
        // The reaches beside each step, in reach order.
        std::vector<std::vector<std::size_t>> beside(water.steps.size());
        for (std::size_t k = 0; k < water.steps.size(); ++k)
            for (std::size_t r = 0; r < reaches.size(); ++r)
                if (has_cut(reaches[r], k))
                    beside[k].push_back(r);
        for (std::size_t k = 0; k < water.steps.size(); ++k) {
            const auto &b = beside[k];
            // Only a plain pair has one clear level on either side. Levels 12.0 and 12.3 are
            // reported, 12.0 and 12.5 are not, and the negated test lets NaN levels pass without a
            // warning.
            if (b.size() != 2 ||
                !(std::abs(reaches[b[0]].level_mm - reaches[b[1]].level_mm) < kFallMm))
                continue;
            const auto &line = water.steps[k].line;
            Vec2 mid = (line[0] + line[1]) * 0.5;
            out.push_back(
                finding(object, "issue-step-no-fall", k + 1,
                        "step " + std::to_string(k + 1) + " has the same level on either side",
                        {mid.x, mid.y, reaches[b[0]].level_mm}));
        }
        for (std::size_t r = 0; r < reaches.size(); ++r) {
            double h = reaches[r].level_mm;
            // The levels across each step that borders this reach.
            std::vector<double> around;
            for (std::size_t k = 0; k < water.steps.size(); ++k)
                if (has_cut(reaches[r], k))
                    for (std::size_t o : beside[k])
                        if (o != r)
                            around.push_back(reaches[o].level_mm);
            // With a single neighbour, a reach at the end of a chain would be reported for an
            // ordinary fall.
            if (around.size() < 2)
                continue;
            // A reach at 10 between 12 and 11 is low. Between 12 and 9 it is neither low nor high,
            // as water steps down through it.
            bool low = std::all_of(around.begin(), around.end(),
                                   [&](double v) { return v > h + kFallMm; });
            bool high = std::all_of(around.begin(), around.end(),
                                    [&](double v) { return v < h - kFallMm; });
            if (!low && !high)
                continue;
            // The marker sits at the plain average of the outline's points, at the reach's level.
            // An empty outline leaves it at the origin instead of dividing by zero.
            Vec2 mean{0, 0};
            for (Vec2 p : reaches[r].outline)
                mean = mean + p;
            if (!reaches[r].outline.empty())
                mean = mean * (1.0 / static_cast<double>(reaches[r].outline.size()));
            std::string n = std::to_string(r + 1);
            out.push_back(low ? finding(object, "issue-reach-low", r + 1,
                                        "reach " + n + " is lower than every reach beside it",
                                        {mean.x, mean.y, h})
                              : finding(object, "issue-reach-high", r + 1,
                                        "reach " + n + " is higher than every reach beside it",
                                        {mean.x, mean.y, h}));
        }
    }
    return out;
}

} // namespace cv
