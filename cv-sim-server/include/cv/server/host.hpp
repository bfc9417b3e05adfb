#pragma once
// What the server hands to parts of the program that are built elsewhere:
// the headless edit session, the plan queries over a layout, the grade
// check and the 3D models of kits. Each stands behind an interface the
// program fills; the defaults answer that the part is not built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::server {

// The plan a headless server edits: one layout with its trains file and
// their undo history, as an edit session (`edit::EditSession`, behind
// `SessionHost`) or a test's script holds it.
class EditHost {
public:
    virtual ~EditHost() = default;
    virtual const Layout &layout() const = 0;
    virtual const TrainsFile &trains() const = 0;
    // The folder of the layout file; none before it was first saved.
    virtual std::optional<std::string> folder() const = 0;
    // What an edit answers, and whether it changed the plan: a change of
    // vehicles does not, and the simulator is not rebuilt for it.
    struct Applied {
        json::Value reply;
        bool plan_changed = true;
    };
    // Decodes an editor's edit ("op" tag), an edit command or a change of
    // the trains file's vehicles, and applies it; the reply, or the
    // decoding or applying error. A failed edit changes nothing.
    [[nodiscard]] virtual Result<Applied> apply(const json::Value &command) = 0;
    // "undo", "redo" or "save"; anything else fails with
    // "unknown history action <action>".
    [[nodiscard]] virtual Result<json::Value> history(std::string_view action) = 0;
    // A plan query over the session's plan.
    virtual json::Value run_query(std::string_view what, const json::Value &args) = 0;
};

// The parts the server calls outside the simulator and the session.
class Services {
public:
    virtual ~Services() = default;
    // A plan query ("plan", "parts", ...) over a layout and trains file
    // without a session, with the program's design-rule checks.
    virtual json::Value plan_query(std::string_view what, const json::Value &args,
                                   const Layout &layout, const TrainsFile &trains) const;
    // The longest train driven up each climb of at least `min_grade_pct`.
    [[nodiscard]] virtual Result<std::vector<sim::GradeRun>>
    longest_train(const Layout &layout, const TrainsFile &trains, double min_grade_pct) const;
    // The GLB bytes of a placeholder prism (mm), or why not.
    [[nodiscard]] virtual Result<std::string> placeholder_glb(double length, double width,
                                                              double height, bool round) const;
    // A kit's model: its GLB bytes with the animation and lamp lists (as
    // JSON arrays), or none when there is no such model. A model file of
    // more than `max_glb_bytes` is not read: only its size, in `too_large`.
    struct KitModel {
        std::string glb;
        json::Value animation;
        json::Value lamps;
        std::uint64_t too_large = 0;
    };
    virtual std::optional<KitModel> kit_model(std::string_view maker, std::string_view part_no,
                                              std::uint64_t max_glb_bytes) const;
};

} // namespace cv::server
