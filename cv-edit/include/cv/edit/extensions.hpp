#pragma once
// The registry of the layout checks and the template generators. Built once
// by its owner (the editor, an edit session, the server for a query without
// a session) and passed read-only to whatever runs the checks or applies a
// template. `run` may be called any number of times, from several threads.
// A check that keeps what it worked out (the catenary check keeps its plan)
// keys it on everything it is made from: its answers are a fresh run's.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/edit/template_param.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/track.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}

namespace edit {

class Check {
public:
    virtual ~Check() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view title() const = 0;
    virtual std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const = 0;
};

// A template of pieces built from parameters (the oval that fits, the
// helix). Implementations hold no state.
class TemplateGenerator {
public:
    virtual ~TemplateGenerator() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view title() const = 0;
    // The parameters and their defaults for a track system; the choices that
    // depend on the system are empty for one the library does not hold.
    virtual std::vector<TemplateParam> params(const tracklib::Library &lib,
                                              std::string_view system) const = 0;
    // The same with the defaults `generate` takes on this layout for the
    // values that are not given, as a dialog offers them.
    virtual std::vector<TemplateParam> layout_params(const Layout &l, const tracklib::Library &lib,
                                                     std::string_view system) const {
        (void)l;
        return params(lib, system);
    }
    // Lays the template into `l`, starting at the open end `at` or at
    // `pose`. Works in place: on a message the caller drops its copy, so
    // nothing is undone here.
    [[nodiscard]] virtual Result<edit::EditOutcome> generate(Layout &l, const tracklib::Library &lib,
                                                             const std::optional<EdgeEnd> &at,
                                                             const std::optional<Pose> &pose,
                                                             const json::Value &params) const = 0;
    // Whether a placement is recorded so that it can be generated again
    // with new parameters.
    virtual bool editable() const = 0;
};

namespace detail {
struct TrackKept;
}

struct Extensions {
    // graph, open_ends, grade, clearance, radius, car, rules, joints,
    // modules, boards, buildings, terrain, reach, cable_car, catenary: the order of `run_checks`
    // before sorting.
    std::vector<std::unique_ptr<Check>> checks;
    // Filled by the editing operations that build templates.
    std::vector<std::unique_ptr<TemplateGenerator>> generators;
    // What the checks and the report of the layout's state keep between
    // runs (none: all is worked out afresh), made by `make`.
    std::shared_ptr<const detail::TrackKept> kept;

    static Extensions make();

    // Every check's issues, without those the layout's settings ignore (same
    // object and English message), stable-sorted by severity (highest
    // first), object, then message.
    std::vector<Issue> run_checks(const Layout &l, const tracklib::Library &lib) const;
    // The same without running the check with the id `skipped`, for a
    // report that leaves its issues out.
    std::vector<Issue> run_checks(const Layout &l, const tracklib::Library &lib,
                                  std::string_view skipped) const;
    // How a run goes: its checks on at most `threads` threads side by side
    // (the caller's among them; at least one), and no check started once
    // `stop` is asked (the findings are then of the checks that ran, for a
    // caller that lets them go).
    struct RunWay {
        std::size_t threads = 6;
        std::stop_token stop;
    };
    std::vector<Issue> run_checks(const Layout &l, const tracklib::Library &lib, std::string_view skipped,
                                  const RunWay &way) const;
    // Exact, case-sensitive id; the first match.
    const TemplateGenerator *generator_by_id(std::string_view id) const;
};

namespace checks {

// One Info "open end" per node where track may still be attached.
std::vector<Issue> open_end_issues(const Layout &l);
// The plan position of an edge (its middle), turnout, node, section or
// point sensor with that id.
std::optional<Vec3> object_position(const Layout &l, std::string_view id);

} // namespace checks

} // namespace edit

} // namespace cv
