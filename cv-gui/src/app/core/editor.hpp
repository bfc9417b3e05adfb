#pragma once
// What a feature's functions may call of the editor besides their own
// record: the other features' records, the open plan and its one edit
// path, the plan as drawn and the desktop. `App` is the one editor; a
// feature folder names this header and its records, not `app/app.hpp`, so
// a change of the application object rebuilds only what composes it.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/canvas/canvas_state.hpp"
#include "app/cars/cars_state.hpp"
#include "app/core/core_state.hpp"
#include "app/inspector/inspector_state.hpp"
#include "app/modules/modules_state.hpp"
#include "app/orvinta/orvinta_state.hpp"
#include "app/palette/palette_state.hpp"
#include "app/plan_objects/plan_objects_state.hpp"
#include "app/run/run_state.hpp"
#include "app/terrain/terrain_state.hpp"
#include "app/windows/windows_state.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace cv::server {
class SimServer;
}
namespace cv::sim {
struct Sim;
}

namespace cv::gui {

struct DrawnPlan;
struct SelectionFacts;
struct ElectricalMarks;
struct FrameInput;
class Platform;
enum class WindowId : std::uint8_t;

class Editor {
  public:
    virtual ~Editor() = default;

    // ---- the feature records (app/<feature>/<feature>_state.hpp)
    virtual CoreState &core_state() = 0;
    virtual const CoreState &core_state() const = 0;
    virtual CanvasState &canvas_state() = 0;
    virtual const CanvasState &canvas_state() const = 0;
    virtual PlanObjectsState &plan_objects_state() = 0;
    virtual const PlanObjectsState &plan_objects_state() const = 0;
    virtual TerrainState &terrain_state() = 0;
    virtual const TerrainState &terrain_state() const = 0;
    virtual TerrainCaches &terrain_caches() = 0;
    virtual ModulesState &modules_state() = 0;
    virtual const ModulesState &modules_state() const = 0;
    virtual CarsState &cars_state() = 0;
    virtual const CarsState &cars_state() const = 0;
    virtual RunState &run_state() = 0;
    virtual const RunState &run_state() const = 0;
    virtual WindowsState &windows_state() = 0;
    virtual const WindowsState &windows_state() const = 0;
    virtual OrvintaState &orvinta_state() = 0;
    virtual const OrvintaState &orvinta_state() const = 0;
    virtual PaletteState &palette_state() = 0;
    virtual const PaletteState &palette_state() const = 0;
    virtual InspectorState &inspector_state() = 0;
    virtual const InspectorState &inspector_state() const = 0;

    // ---- the open plan
    virtual edit::EditSession &edit_session() = 0;
    virtual const edit::EditSession &edit_session() const = 0;
    virtual const Layout &layout() const = 0;
    // The layout's edges, nodes, sections and blocks by id, kept per revision.
    virtual const LayoutIds &ids() const = 0;
    virtual const std::optional<Path> &layout_path() const = 0;
    // Never empty: the default system when the layout names none.
    virtual std::vector<std::string> layout_systems() const = 0;
    // The layer new track goes onto; none until the layers panel chooses one.
    virtual std::optional<LevelKey> active_layer() const = 0;
    // The ids whose edge exists and can be edited now (shown, not locked).
    virtual std::set<std::string> editable_ids(const std::set<std::string> &ids) const = 0;

    // ---- the one edit path (core/edits.cpp, core/direct_edits.cpp)
    // A failure leaves the layout, the steps and the counters as they were
    // and puts the error on the status line.
    virtual Result<edit::EditOutcome> apply(edit::EditCommand command) = 0;
    virtual Result<edit::EditOutcome> apply_merging(std::string_view merge_label,
                                                    edit::EditCommand command, double now) = 0;
    virtual Result<edit::EditOutcome> apply_into_last_step(edit::EditCommand command,
                                                           std::uint64_t expected) = 0;
    virtual void push_undo(std::string label) = 0;
    // A change not worth an undo step (showing, hiding, locking layers).
    virtual Result<edit::EditOutcome> apply_without_undo(edit::EditCommand command) = 0;
    // A change made in place on a copy, kept as one step "undo-edit" when it
    // changed something; a refusal goes to the status line and back.
    virtual Status edit_layout(const std::function<void(Layout &)> &change) = 0;
    virtual Status try_edit(const std::function<Status(Layout &)> &change) = 0;
    // The same for a change that may fail: its message comes back and the
    // status line is the caller's.
    template <class T>
    Result<T> try_edit_layout(const std::function<Result<T>(Layout &)> &change) {
        std::optional<T> value;
        auto done = try_edit([&](Layout &l) -> Status {
            auto v = change(l);
            if (!v.ok())
                return v.take_error();
            value = std::move(*v);
            return {};
        });
        if (!done.ok())
            return done.take_error();
        return std::move(*value);
    }
    // After every change of the layout made around the edit path.
    virtual void layout_changed() = 0;
    virtual void clear_selection() = 0;
    // Esc: every feature's gesture dropped; true when one was under way.
    virtual bool cancel_pending() = 0;

    // ---- the plan as drawn and what is kept of it per revision
    virtual const DrawnPlan &drawn_plan() const = 0;
    virtual const SelectionFacts &selection_facts() const = 0;
    virtual const ElectricalMarks &electrical_marks() const = 0;
    // The middle of the plan's visible part, mm.
    virtual Vec2 view_middle() const = 0;
    // The piece under the point: the nearest drawn piece within `radius` mm, widened to whole pieces.
    virtual std::optional<std::set<std::string>> piece_at(Vec2 p, double radius) const = 0;
    // The plan as drawn, for the caches built from it on demand (the catenary masts).
    virtual DrawnPlan &drawn_plan_cache() = 0;

    // ---- the desktop
    virtual Platform &desktop() = 0;
    virtual const FrameInput &frame_input() const = 0;
    virtual bool dark_mode() const = 0;

    // ---- the simulator, the windows' work and the dialogs
    // The embedded simulator server; none only while the editor starts.
    virtual server::SimServer *embedded_server() = 0;
    virtual const server::SimServer *embedded_server() const = 0;
    // The trains drawn in track mode; none with none placed.
    virtual const sim::Sim *track_preview() const = 0;
    // The windows' drawings and model reads under way (app/windows/windows_state.hpp).
    virtual WindowsJobs &windows_jobs() = 0;
    // Dialogs asked without waiting: the answer runs from a later frame
    // (core/desktop/dialogs.cpp).
    virtual void choose_file(FileDialog d, std::function<void(const Path &)> chosen,
                             std::function<void()> otherwise = {}) = 0;
    virtual void choose_save_file(FileDialog d, std::function<void(const Path &)> chosen,
                                  std::function<void()> otherwise = {}) = 0;
    virtual void ask_question(std::string_view title, std::string_view text,
                              std::function<void(Answer)> answered,
                              std::function<void(const std::string &)> failed = {}) = 0;
};

} // namespace cv::gui
