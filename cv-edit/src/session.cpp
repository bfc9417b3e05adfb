/*
 * Holds one open layout with its undo and redo steps, the trains, and the flags for unsaved
 * changes. An edit runs on a copy of layout_, and only a success moves that copy in, either
 * through take_step as a new step or through keep_without_step, so a failed edit leaves the
 * session as it was. history_->current is the snapshot of layout_ and must be replaced whenever
 * layout_ is, because the next step stores it as the side to go back to. The trains are outside
 * this history: undo and redo do not touch them.
 */
#include "cv/edit/session.hpp"

#include <deque>

#include "cv/edit/queries.hpp"
#include "cv/edit/report.hpp"
#include "cv/edit/vehicles.hpp"
#include "cv/json/errors.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "snapshot.hpp"

namespace cv::edit {

struct HistoryEntry {
    std::string label;
    detail::Snapshot layout; // the layout on the other side of the edit
};

// The steps, and the current layout kept in the same shared chunks so that
// the next step shares what an edit left alone.
struct EditSession::History {
    // A deque, because the cap removes the oldest step at the front while undo takes the newest
    // from the back.
    std::deque<HistoryEntry> undo;
    std::vector<HistoryEntry> redo;
    detail::Snapshot current;
};

EditSession::EditSession(Layout layout, std::optional<std::filesystem::path> path,
                         Extensions extensions)
    : layout_(std::move(layout)), extensions_(std::move(extensions)),
      history_(std::make_unique<History>()), path_(std::move(path)) {
    history_->current = detail::Snapshot::of(layout_, nullptr);
}

// Defined here, where History is a complete type, as destroying history_ requires. Moving a
// session takes its history_ along, so a moved-from session may only be assigned to or destroyed.
EditSession::~EditSession() = default;
EditSession::EditSession(EditSession &&) noexcept = default;
EditSession &EditSession::operator=(EditSession &&) noexcept = default;

void EditSession::set_trains(TrainsFile trains, std::filesystem::path trains_path) {
    trains_ = std::move(trains);
    trains_path_ = std::move(trains_path);
}

std::size_t EditSession::undo_steps() const { return history_->undo.size(); }
std::size_t EditSession::redo_steps() const { return history_->redo.size(); }

std::vector<std::string> EditSession::undo_labels() const {
    std::vector<std::string> out;
    for (const auto &e : history_->undo)
        out.push_back(e.label);
    return out;
}

Result<json::Value> EditSession::apply_operation(Guard guard, const OperationFn &op) {
    return keep_if_applied([&](Layout &copy) {
        return apply_frame(copy, tracklib::Library::global(), extensions_, guard, op);
    });
}

Result<json::Value> EditSession::keep_if_applied(const OperationFn &framed) {
    CV_ASSIGN_OR_RETURN(EditOutcome outcome, keep_step(framed));
    return edit_report(layout_, extensions_, outcome);
}

Result<EditOutcome> EditSession::keep_step(const OperationFn &framed) {
    Layout copy = layout_;
    auto outcome = framed(copy);
    if (!outcome)
        return std::move(outcome).take_error();
    // The label is copied, since the outcome is still returned to the caller.
    take_step(std::move(copy), outcome->label);
    return outcome;
}

void EditSession::take_step(Layout next, std::string label) {
    auto &h = *history_;
    // The new snapshot has to be taken before h.current is moved into the undo step: it uses
    // h.current as the base whose chunks it shares.
    auto snapshot = detail::Snapshot::of(next, &h.current);
    h.undo.push_back({std::move(label), std::move(h.current)});
    if (h.undo.size() > kMaxUndoSteps)
        h.undo.pop_front();
    // The redo steps lead on from the layout before this edit, so a new step ends them.
    h.redo.clear();
    h.current = std::move(snapshot);
    layout_ = std::move(next);
    dirty_ = true;
}

Result<json::Value> EditSession::apply(const EditCommand &command) { return apply(command, built_arms()); }

Result<json::Value> EditSession::apply(const EditCommand &command, const ArmTable &arms) {
    return keep_if_applied([&](Layout &copy) {
        return apply_command(copy, tracklib::Library::global(), extensions_, command, arms);
    });
}

Result<json::Value> EditSession::apply_json(const json::Value &command) {
    CV_ASSIGN_OR_RETURN(EditCommand c, EditCommand::from_json(command));
    return apply(c);
}

Result<json::Value> EditSession::undo() { return undo(CarryFn{}); }

Result<json::Value> EditSession::redo() { return redo(CarryFn{}); }

Result<json::Value> EditSession::save() {
    if (!path_)
        return fail("no file: the layout was never saved");
    auto st = save_layout_file(*path_, layout_);
    if (!st.ok())
        return st.take_error();
    // The layout is on disk from here on. If saving the trains fails below, the call returns an
    // error although dirty_ is already cleared; trains_dirty_ stays set, so a later save tries the
    // trains again.
    dirty_ = false;
    json::Object reply = json::make_object({{"saved", json::Value(path_->string())}});
    if (trains_dirty_) {
        if (!trains_path_)
            return fail(std::string(kTrainsNotSaved));
        auto ts = save_trains_file(*trains_path_, trains_);
        if (!ts.ok())
            return ts.take_error();
        trains_dirty_ = false;
        json::set_member(reply, "trains_saved", json::Value(trains_path_->string()));
    }
    return json::Value(std::move(reply));
}

// Only records the new path and clears dirty_; it writes nothing and leaves trains_dirty_ alone.
void EditSession::saved_as(std::filesystem::path path) {
    path_ = std::move(path);
    dirty_ = false;
}

Result<json::Value> EditSession::history(std::string_view action) {
    if (action == "undo")
        return undo();
    if (action == "redo")
        return redo();
    if (action == "save")
        return save();
    // describe_string names the kind ("string \"x\""); the message quotes alone.
    std::string quoted = json::describe_string(action);
    constexpr std::string_view kind = "string ";
    if (quoted.starts_with(kind))
        quoted.erase(0, kind.size());
    return fail("unknown history action " + quoted);
}

json::Value EditSession::run_query(std::string_view name, const json::Value &args) const {
    std::optional<std::filesystem::path> folder;
    // A bare file name has an empty parent path, which here means the current directory. Without a
    // path the folder stays unset.
    if (path_)
        folder = path_->parent_path().empty() ? std::filesystem::path(".") : path_->parent_path();
    return query(layout_, trains_, extensions_, name, args, folder);
}

Result<json::Value> EditSession::set_vehicles(const json::Value &request) {
    auto reply = cv::edit::set_vehicles(trains_, request);
    if (!reply)
        return reply;
    // A request that changed nothing leaves the flag as it was.
    if (const auto *c = reply->find("changed"); c && c->kind() == json::Kind::UInt && c->as_uint() > 0)
        trains_dirty_ = true;
    return reply;
}

namespace {

// The restored side of an undo or redo with `carry` applied; the snapshot
// is taken again only when the carry changed the layers.
Layout restored_with(const detail::Snapshot &side, const Layout &current,
                     const EditSession::CarryFn &carry, detail::Snapshot &snapshot) {
    Layout restored = side.layout();
    if (!carry)
        return restored;
    // Only the layers are compared, so a carry must change nothing else: any other change would
    // reach layout_ but not the snapshot. Both callers pass the same object as `side` and
    // `snapshot`; the new snapshot is complete before it overwrites the old one.
    const std::vector<Layer> before = restored.layers;
    carry(current, restored);
    if (restored.layers != before)
        snapshot = detail::Snapshot::of(restored, &side);
    return restored;
}

} // namespace

Result<json::Value> EditSession::undo(const CarryFn &carry) {
    auto &h = *history_;
    if (h.undo.empty())
        return fail("nothing to undo");
    // With layouts L0, L1, L2 after the edits "a" and "b", undo holds a:L0 and b:L1 and current is
    // L2. One undo makes L1 current and leaves a:L0 in undo and b:L2 in redo.
    HistoryEntry e = std::move(h.undo.back());
    h.undo.pop_back();
    layout_ = restored_with(e.layout, layout_, carry, e.layout);
    // The label is copied because the reply below still needs it.
    h.redo.push_back({e.label, std::move(h.current)});
    h.current = std::move(e.layout);
    dirty_ = true;
    return json::Value(json::make_object({
        {"state", layout_state(layout_, extensions_)},
        {"undone", json::Value(std::move(e.label))},
    }));
}

Result<json::Value> EditSession::redo(const CarryFn &carry) {
    auto &h = *history_;
    if (h.redo.empty())
        return fail("nothing to redo");
    HistoryEntry e = std::move(h.redo.back());
    h.redo.pop_back();
    layout_ = restored_with(e.layout, layout_, carry, e.layout);
    // No cap here: undo and redo together never exceed the cap.
    h.undo.push_back({e.label, std::move(h.current)});
    h.current = std::move(e.layout);
    dirty_ = true;
    return json::Value(json::make_object({
        {"redone", json::Value(std::move(e.label))},
        {"state", layout_state(layout_, extensions_)},
    }));
}

Result<EditOutcome> EditSession::apply_outcome(const EditCommand &command) {
    return keep_step([&](Layout &copy) {
        return apply_command(copy, tracklib::Library::global(), extensions_, command);
    });
}

// The undo steps stay as they are, so the next undo goes back past this change together with the
// last step. With no step to go back to, the change cannot be undone.
Result<EditOutcome> EditSession::keep_without_step(const OperationFn &framed, bool drop_redo) {
    Layout copy = layout_;
    auto outcome = framed(copy);
    if (!outcome)
        return std::move(outcome).take_error();
    auto &h = *history_;
    h.current = detail::Snapshot::of(copy, &h.current);
    // Kept redo steps hold whole layouts without this change, so a redo loses it unless its carry
    // brings it over.
    if (drop_redo)
        h.redo.clear();
    layout_ = std::move(copy);
    dirty_ = true;
    return outcome;
}

Result<EditOutcome> EditSession::apply_into_last_step(const EditCommand &command) {
    return keep_without_step(
        [&](Layout &copy) {
            return apply_command(copy, tracklib::Library::global(), extensions_, command);
        },
        true);
}

Result<EditOutcome> EditSession::apply_without_step(const EditCommand &command) {
    return keep_without_step(
        [&](Layout &copy) {
            return apply_command(copy, tracklib::Library::global(), extensions_, command);
        },
        false);
}

Result<bool> EditSession::change(std::string label, Guard guard,
                                 const std::function<Status(Layout &)> &edit) {
    Layout copy = layout_;
    auto framed = apply_frame(copy, tracklib::Library::global(), extensions_, guard,
                              [&](Layout &l) -> Result<EditOutcome> {
                                  CV_TRY(edit(l));
                                  // Copied, not moved: take_step still needs the label after the
                                  // frame has run.
                                  return EditOutcome::make(label);
                              });
    if (!framed)
        return std::move(framed).take_error();
    // Compared after the frame, so whatever the frame itself altered counts as a change too. An
    // equal layout makes no step and keeps the redo steps.
    if (copy == layout_)
        return false;
    take_step(std::move(copy), std::move(label));
    return true;
}

// Opens a step before its change is made: the current snapshot is copied, as it also stays
// current. Edits through apply_into_last_step then belong to this step.
void EditSession::push_step(std::string label) {
    auto &h = *history_;
    h.undo.push_back({std::move(label), h.current});
    if (h.undo.size() > kMaxUndoSteps)
        h.undo.pop_front();
    h.redo.clear();
}

void EditSession::relabel_last_step(std::string label) {
    if (!history_->undo.empty())
        history_->undo.back().label = std::move(label);
}

// `current` stays, since the next step needs it as its undo side and as the base for sharing.
void EditSession::clear_history() {
    history_->undo.clear();
    history_->redo.clear();
}

} // namespace cv::edit
