// Any text that loads as a layout is imported as a module into a plan that
// already holds a module on sculpted ground, then moved, its plates found
// and joined, and the checks run, each through the edit commands as the
// editor sends them. A command either succeeds or fails with a message and
// leaves the plan as it was. Run with a per-input time limit (-timeout): a
// path that is not close to linear in the module shows as a timeout. Boards
// covering more than about a million points of the host's ground grid are
// passed over: their ground is linear work that only measures the machine.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/tracklib/library.hpp"

namespace {

cv::Layout host() {
    cv::Layout l;
    cv::Board b;
    b.outline = {{0, -250}, {1300, -250}, {1300, 250}, {0, 250}};
    b.module = "home";
    l.boards.push_back(b);
    cv::Module m;
    m.id = "home";
    m.name = "Home";
    m.standard = "H0-B96";
    l.modules.push_back(m);
    l.terrain.emplace();
    l.terrain->sculpt = *cv::Sculpt::create({-500, -500}, 50, 60, 20);
    return l;
}

void apply(cv::Layout &l, const cv::edit::EditCommand &c) {
    static const cv::edit::Extensions ext;
    const cv::Layout before = l;
    auto out = cv::edit::apply_command(l, cv::tracklib::Library::global(), ext, c);
    if (!out.ok() && (out.error().empty() || !(l == before)))
        std::abort();
}

// The area of the module's boards in points of the host's 50 mm grid.
double grid_points_covered(const cv::Layout &m) {
    double area = 0;
    for (const cv::Board &b : m.boards) {
        double twice = 0;
        for (std::size_t k = 0, n = b.outline.size(); k < n; ++k) {
            const cv::Vec2 p = b.outline[k], q = b.outline[(k + 1) % n];
            twice += p.x * q.y - q.x * p.y;
        }
        area += std::fabs(twice) / 2;
    }
    return area / (50.0 * 50.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto module = cv::layout_from_json(text);
    if (!module.ok() || !(grid_points_covered(*module) <= 1 << 20))
        return 0;
    static const cv::Layout start = host();
    cv::Layout l = start;
    apply(l, cv::edit::ImportModule{*module, {2000, 0}});
    apply(l, cv::edit::ImportModule{*module, {2000, 0}});
    for (const cv::Module &m : std::vector<cv::Module>(l.modules)) {
        apply(l, cv::edit::MoveModule{m.id, 30, -20, 15, {100, 100}});
        apply(l, cv::edit::FindPlates{m.id});
        apply(l, cv::edit::JoinPlates{m.id});
    }
    std::vector<std::string> ids;
    for (const cv::Module &m : l.modules)
        ids.push_back(m.id);
    apply(l, cv::edit::MoveModules{ids, -30, 20, -15, {}});
    static const cv::edit::Extensions ext = cv::edit::Extensions::make();
    (void)ext.run_checks(l, cv::tracklib::Library::global());
    if (!l.modules.empty())
        apply(l, cv::edit::RemoveOnModule{l.modules.back().id});
    return 0;
}
