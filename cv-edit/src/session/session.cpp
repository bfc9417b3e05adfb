#include "cv/edit/session.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#include "cv/base/atomic_file.hpp"
#include "checks/laid_findings.hpp"
#include "cv/edit/findings.hpp"
#include "cv/edit/queries.hpp"
#include "cv/edit/shared_layout.hpp"
#include "session/frame.hpp"
#include "session/report.hpp"
#include "cv/edit/vehicles.hpp"
#include "cv/json/errors.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "session/session_steps.hpp"
#include "session/snapshot.hpp"

namespace cv::edit {

struct HistoryEntry {
    std::string label;
    detail::Snapshot layout; // the layout on the other side of the edit
    bool tidy = false;       // that layout is known tidy (`Tidiness`)
};

// The steps, and the current layout kept in the same shared chunks so that
// the next step shares what an edit left alone.
//
// Beside the layout the history keeps a second one, the spare, equal to it
// while `spare_kept`: an edit works on the spare instead of a fresh copy of
// the plan, and a successful one swaps it in; the layout before the edit
// becomes the spare and is brought to the new one by the chunks the two
// steps do not share, so neither a copy of the whole plan nor its freeing
// falls on the edit. A failed edit leaves the layout itself untouched (and
// the references into its lists valid); the spare it spoilt is copied
// afresh by the next edit.
struct EditSession::History {
    std::deque<HistoryEntry> undo;
    std::vector<HistoryEntry> redo;
    detail::Snapshot current;
    Layout spare;
    bool spare_kept = false;
    // The layout is known tidy: the edit that made it said so, or the step
    // undone or redone to it was.
    bool tidy = false;
    // The layout's terrain values are those a frame writes from it: the
    // command that made it was applied whole (`Tidiness`).
    bool terrain_values = false;

    // The spare, equal to `layout`, to be changed by an edit.
    Layout &work_on(const Layout &layout) {
        if (!spare_kept)
            spare = layout;
        spare_kept = false;
        return spare;
    }
    // What the next step's edit was, told to its snapshot by `advance`
    // (null: any edit).
    const detail::PiecesDeleted *deleted = nullptr;

    // The spare, changed by an edit, becomes `layout`; the snapshot of the
    // layout before is given back.
    detail::Snapshot advance(Layout &layout) {
        detail::Snapshot next =
            detail::Snapshot::of(spare, &current, std::exchange(deleted, nullptr));
        return keep(layout, std::move(next));
    }
    // `next`, the snapshot of the spare, becomes the current one and the
    // spare `layout`; the layout before is made the spare, equal to it.
    detail::Snapshot keep(Layout &layout, detail::Snapshot next) {
        tidy = false;
        terrain_values = false;
        std::swap(layout, spare);
        current.turn_into(spare, next);
        spare_kept = true;
        return std::exchange(current, std::move(next));
    }
    // `side` (an undo or redo step), with `carry` applied, becomes
    // `layout`; the snapshot of the layout before is given back.
    detail::Snapshot restore(Layout &layout, detail::Snapshot side, const EditSession::CarryFn &carry);
    void push_undo(std::string label, detail::Snapshot side, bool side_tidy = false) {
        undo.push_back({std::move(label), std::move(side), side_tidy});
        if (undo.size() > kMaxUndoSteps)
            undo.pop_front();
    }
};

EditSession::EditSession(const tracklib::Library &library, Layout layout,
                         std::optional<std::filesystem::path> path, Extensions extensions)
    : library_(&library), layout_(std::move(layout)), extensions_(std::move(extensions)),
      history_(std::make_unique<History>()), path_(std::move(path)) {
    history_->current = detail::Snapshot::of(layout_, nullptr);
}

EditSession::~EditSession() = default;
EditSession::EditSession(EditSession &&) noexcept = default;
EditSession &EditSession::operator=(EditSession &&) noexcept = default;

void EditSession::set_trains(TrainsFile trains, std::filesystem::path trains_path) {
    trains_ = std::move(trains);
    trains_path_ = std::move(trains_path);
}

void EditSession::prepare_edits() {
    auto &h = *history_;
    if (!h.spare_kept) {
        h.spare = layout_;
        h.spare_kept = true;
    }
    // A move's frame then keeps the terrain's values instead of finding the
    // plan's systems from every edge again.
    if (!h.terrain_values)
        h.terrain_values = terrain_values_written(layout_, *library_);
    // And a delete or move tidies the nodes it touched only; a plan whose
    // track ends are merely out of order counts as tidy (`Tidiness`).
    // `tidy_nodes` changes the nodes, turnouts and track ends alone: the
    // spare's are put back, so that it still equals the layout.
    if (!h.tidy) {
        tidy_nodes(h.spare);
        std::vector<TrackEnd> sorted = layout_.track_ends;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
        h.tidy = h.spare.nodes == layout_.nodes && h.spare.turnouts == layout_.turnouts &&
                 h.spare.track_ends == sorted;
        h.spare.nodes = layout_.nodes;
        h.spare.turnouts = layout_.turnouts;
        h.spare.track_ends = layout_.track_ends;
    }
}

SharedLayout::SharedLayout() = default;
SharedLayout::~SharedLayout() = default;
SharedLayout::SharedLayout(const SharedLayout &) = default;
SharedLayout::SharedLayout(SharedLayout &&) noexcept = default;
SharedLayout &SharedLayout::operator=(const SharedLayout &) = default;
SharedLayout &SharedLayout::operator=(SharedLayout &&) noexcept = default;

Layout SharedLayout::layout() const { return snapshot_ ? snapshot_->layout() : Layout{}; }

void SharedLayout::update(Layout &l, const SharedLayout &from) const {
    if (snapshot_ == from.snapshot_)
        return;
    if (!snapshot_ || !from.snapshot_) {
        l = layout();
        return;
    }
    from.snapshot_->turn_into(l, *snapshot_);
}

namespace {

// The records of `a` and of `b` between the chunks the two share at the
// front and at the back (by identity: a chunk is never changed once made).
template <class T>
void records_between(const detail::ChunkedList<T> &a, const detail::ChunkedList<T> &b,
                     std::vector<const T *> &out_a, std::vector<const T *> &out_b) {
    if (a.runs == b.runs)
        return;
    const auto ca = a.chunks(), cb = b.chunks();
    std::size_t lead = 0;
    while (lead < ca.size() && lead < cb.size() && *ca[lead] == *cb[lead])
        ++lead;
    std::size_t tail = 0;
    while (tail < ca.size() - lead && tail < cb.size() - lead &&
           *ca[ca.size() - 1 - tail] == *cb[cb.size() - 1 - tail])
        ++tail;
    auto put = [](const auto &chunks, std::size_t from, std::size_t to, std::vector<const T *> &out) {
        for (std::size_t i = from; i < to; ++i)
            for (const T &r : **chunks[i])
                out.push_back(&r);
    };
    put(ca, lead, ca.size() - tail, out_a);
    put(cb, lead, cb.size() - tail, out_b);
}

// The chunks of the list of `T` records (each list holds a type of its own).
template <class T>
const detail::ChunkedList<T> &list_of(const detail::Snapshot &s) {
    return std::get<detail::ChunkedList<T>>(s.lists());
}

} // namespace

SharedLayout::EdgesBetween SharedLayout::edges_between(const SharedLayout &from) const {
    EdgesBetween out;
    const detail::Snapshot none;
    const detail::Snapshot &a = from.snapshot_ ? *from.snapshot_ : none;
    const detail::Snapshot &b = snapshot_ ? *snapshot_ : none;
    records_between(list_of<Edge>(a), list_of<Edge>(b), out.from, out.to);
    return out;
}

SharedLayout::EdgesKept SharedLayout::edges_kept(const SharedLayout &from) const {
    EdgesKept out;
    if (!snapshot_ || !from.snapshot_)
        return out;
    const detail::ChunkedList<Edge> &a = list_of<Edge>(*from.snapshot_), &b = list_of<Edge>(*snapshot_);
    const auto ca = a.chunks(), cb = b.chunks();
    std::size_t lead = 0;
    while (lead < ca.size() && lead < cb.size() && *ca[lead] == *cb[lead])
        out.front += (*ca[lead++])->size();
    for (std::size_t tail = 0; tail < ca.size() - lead && tail < cb.size() - lead &&
                               *ca[ca.size() - 1 - tail] == *cb[cb.size() - 1 - tail];
         ++tail)
        out.back += (*ca[ca.size() - 1 - tail])->size();
    return out;
}

bool SharedLayout::shares_boards(const SharedLayout &from) const {
    return snapshot_ && from.snapshot_ &&
           list_of<Board>(*snapshot_) == list_of<Board>(*from.snapshot_);
}

bool SharedLayout::shares_rest(const SharedLayout &from) const {
    return snapshot_ && from.snapshot_ && snapshot_->same_rest_as(*from.snapshot_);
}

SharedLayout shared_layout(const EditSession &s) {
    SharedLayout out;
    out.snapshot_ = std::make_shared<const detail::Snapshot>(detail::SessionSteps::current(s));
    return out;
}

std::size_t EditSession::undo_steps() const { return history_->undo.size(); }
std::size_t EditSession::redo_steps() const { return history_->redo.size(); }

std::vector<std::string> EditSession::undo_labels() const {
    std::vector<std::string> out;
    for (const auto &e : history_->undo)
        out.push_back(e.label);
    return out;
}

std::vector<std::string> EditSession::redo_labels() const {
    std::vector<std::string> out;
    for (const auto &e : history_->redo)
        out.push_back(e.label);
    return out;
}

Result<EditOutcome> apply_operation(EditSession &s, Guard guard, const OperationFn &op) {
    return detail::SessionSteps::keep_if_applied(s, [&](Layout &copy) {
        return apply_frame(copy, s.library(), guard, op);
    });
}

Result<EditOutcome> detail::SessionSteps::keep_if_applied(EditSession &s, const OperationFn &framed) {
    return keep_if_applied(s, [&](Layout &l, Tidiness &) { return framed(l); });
}

Result<EditOutcome> detail::SessionSteps::keep_if_applied(EditSession &s,
                                                          const TidyOperationFn &framed,
                                                          const PiecesDeleted *deleted) {
    auto &h = *s.history_;
    Tidiness tidy{h.tidy, false, h.terrain_values, false};
    auto outcome = framed(h.work_on(s.layout_), tidy);
    if (!outcome)
        return std::move(outcome).take_error();
    h.deleted = deleted;
    s.take_step(std::move(h.spare), outcome->label);
    h.tidy = tidy.after;
    h.terrain_values = tidy.terrain_values_after;
    return outcome;
}

void EditSession::take_step(Layout next, std::string label) {
    auto &h = *history_;
    h.spare = std::move(next);
    const bool was_tidy = h.tidy;
    h.push_undo(std::move(label), h.advance(layout_), was_tidy);
    h.redo.clear();
    dirty_ = true;
}

const detail::Snapshot &detail::SessionSteps::current(const EditSession &s) { return s.history_->current; }

Result<EditOutcome> EditSession::apply(const EditCommand &command) {
    return apply_with_arms(*this, command, no_stand_ins());
}

namespace {

// The tools that lay track of their own choosing (a template, a
// connection), also among the commands of a batch: their answer names what
// the checks will find of it. Trials on a copy (a preview) do not ask.
bool lays_track(const EditCommand &cmd) {
    if (const auto *b = std::get_if<Batch>(&cmd))
        return std::any_of(b->commands.begin(), b->commands.end(),
                           [](const EditCommand &c) { return lays_track(c); });
    return std::holds_alternative<ApplyTemplate>(cmd) || std::holds_alternative<UpdateTemplate>(cmd) ||
           std::holds_alternative<Connect>(cmd);
}

// The command applied to `copy` in a scope told whether it is tidy, and
// telling whether what it leaves is; `id_ends` as `apply_frame` has it.
Result<EditOutcome> apply_told(Layout &copy, Tidiness &tidy, const EditSession &s,
                               const EditCommand &command, const ArmTable &arms,
                               std::vector<detail::ListIdEnds> *id_ends = nullptr) {
    EditScope scope;
    scope.tidiness.before = tidy.before;
    scope.tidiness.terrain_values_before = tidy.terrain_values_before;
    const bool named = lays_track(command);
    std::vector<Issue> before;
    if (named)
        before = plan_problems(copy, s.library(), s.extensions());
    auto r = apply_command(copy, s.library(), s.extensions(), command, arms, scope, id_ends);
    if (r.ok())
        scope.settle(copy);
    if (r.ok() && named)
        name_findings(*r, new_problems(before, plan_problems(copy, s.library(), s.extensions())));
    // A success leaves the command's word on the layout in `before`.
    tidy.after = r.ok() && scope.tidiness.before;
    tidy.terrain_values_after = r.ok() && scope.tidiness.terrain_values_before;
    return r;
}

} // namespace

Result<EditOutcome> apply_with_arms(EditSession &s, const EditCommand &command, const ArmTable &arms) {
    // A plain delete of pieces (no closing up, which moves track) tells its
    // step's snapshot so, with the ids its frame found in place: only the
    // records between those it kept in place are compared with the step
    // before.
    const auto *del = std::get_if<Delete>(&command);
    if (!del || del->close_up || arms[command.index()])
        return detail::SessionSteps::keep_if_applied(s, [&](Layout &copy, Tidiness &tidy) {
            return apply_told(copy, tidy, s, command, arms);
        });
    detail::PiecesDeleted deleted;
    return detail::SessionSteps::keep_if_applied(
        s,
        [&](Layout &copy, Tidiness &tidy) {
            return apply_told(copy, tidy, s, command, arms, &deleted.ids);
        },
        &deleted);
}

Result<EditOutcome> EditSession::apply_json(const json::Value &command) {
    CV_ASSIGN_OR_RETURN(EditCommand c, EditCommand::from_json(command));
    return apply(c);
}

Result<Undone> EditSession::undo() { return undo(CarryFn{}); }

Result<Redone> EditSession::redo() { return redo(CarryFn{}); }

namespace {

Status write_file(const FileWriter &writer, const std::filesystem::path &file, std::string_view text) {
    if (writer)
        return writer(file, text);
    if (auto st = write_atomic(file, text); !st.ok())
        return fail_kind(ErrorKind::io, st.take_error());
    return {};
}

} // namespace

void EditSession::set_writer(FileWriter writer) { writer_ = std::move(writer); }

Result<Saved> EditSession::save() {
    if (!path_)
        return fail("no file: the layout was never saved");
    // The text as `save_layout_file` writes it.
    CV_ASSIGN_OR_RETURN(std::string text, layout_file_text(layout_));
    auto st = write_file(writer_, *path_, text);
    if (!st.ok())
        return st.take_error();
    dirty_ = false;
    Saved saved{*path_, std::nullopt};
    if (trains_dirty_) {
        // An empty path: trains with no file (the demo's); the layout is
        // saved, the vehicle changes are told as not saved.
        if (!trains_path_ || trains_path_->empty())
            return fail(std::string(kTrainsNotSaved));
        CV_ASSIGN_OR_RETURN(std::string trains_text, trains_to_json_checked(trains_));
        trains_text.push_back('\n');
        auto ts = write_file(writer_, *trains_path_, trains_text);
        if (!ts.ok())
            return ts.take_error();
        trains_dirty_ = false;
        saved.trains = *trains_path_;
    }
    return saved;
}

void EditSession::saved_as(std::filesystem::path path) {
    path_ = std::move(path);
    dirty_ = false;
}


namespace {

template <class T>
Result<HistoryOutcome> as_history(Result<T> r) {
    if (!r)
        return r.take_error();
    return HistoryOutcome(std::move(*r));
}

} // namespace

Result<HistoryOutcome> EditSession::history(std::string_view action) {
    if (action == "undo")
        return as_history(undo());
    if (action == "redo")
        return as_history(redo());
    if (action == "save")
        return as_history(save());
    // describe_string names the kind ("string \"x\""); the message quotes alone.
    std::string quoted = json::describe_string(action);
    constexpr std::string_view kind = "string ";
    if (quoted.starts_with(kind))
        quoted.erase(0, kind.size());
    return fail("unknown history action " + quoted);
}

json::Value EditSession::run_query(std::string_view name, const json::Value &args) const {
    std::optional<std::filesystem::path> folder;
    if (path_)
        folder = path_->parent_path().empty() ? std::filesystem::path(".") : path_->parent_path();
    return query(layout_, trains_, *library_, extensions_, name, args, folder);
}

Result<VehiclesChanged> EditSession::set_vehicles(const json::Value &request) {
    auto changed = cv::edit::set_vehicles(trains_, request);
    if (changed && !changed->changed_ids.empty())
        trains_dirty_ = true;
    return changed;
}

Result<SessionCommand> session_command_from_json(const json::Value &v) {
    if (v.is_object())
        if (const json::Value *op = v.find("op"); op && op->is_string() && op->as_string() == "set_vehicles")
            return SessionCommand(SetVehicles{v});
    CV_ASSIGN_OR_RETURN(EditCommand c, EditCommand::from_json(v));
    return SessionCommand(std::move(c));
}

json::Value reply_json(const EditSession &s, const EditOutcome &o) {
    return edit_report(s.layout(), s.trains(), s.library(), s.extensions(), o);
}

namespace {

json::Value history_reply(const EditSession &s, const HistoryOutcome &o, bool problems) {
    return std::visit(
        [&](const auto &step) -> json::Value {
            using T = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<T, Undone>) {
                return json::make_object({
                    {"state",
                     layout_state(s.layout(), s.trains(), s.library(), s.extensions(), problems)},
                    {"undone", json::Value(step.label)},
                });
            } else if constexpr (std::is_same_v<T, Redone>) {
                return json::make_object({
                    {"redone", json::Value(step.label)},
                    {"state",
                     layout_state(s.layout(), s.trains(), s.library(), s.extensions(), problems)},
                });
            } else {
                json::Object reply = json::make_object({{"saved", json::Value(step.layout.string())}});
                if (step.trains)
                    json::set_member(reply, "trains_saved", json::Value(step.trains->string()));
                return json::Value(std::move(reply));
            }
        },
        o);
}

} // namespace

json::Value reply_json(const EditSession &s, const HistoryOutcome &o) {
    return history_reply(s, o, true);
}

json::Value reply_json_without_problems(const EditSession &s, const EditOutcome &o) {
    return edit_report(s.layout(), s.trains(), s.library(), s.extensions(), o, false);
}

json::Value reply_json_without_problems(const EditSession &s, const HistoryOutcome &o) {
    return history_reply(s, o, false);
}

bool wants_problems(const json::Value &reply) {
    const json::Value *state = reply.is_object() ? reply.find("state") : nullptr;
    return state && state->is_object() && state->find("problems");
}

void put_problems(json::Value &reply, std::span<const Issue> findings) {
    if (!wants_problems(reply))
        return;
    json::set_member(reply.find("state")->as_object(), "problems", json::Value(problem_entries(findings)));
}

json::Value reply_json(const VehiclesChanged &o) {
    json::Array ids;
    ids.reserve(o.changed_ids.size());
    for (const auto &id : o.changed_ids)
        ids.emplace_back(id);
    return json::make_object({
        {"picked", json::Value(o.picked)},
        {"changed", json::Value(static_cast<std::uint64_t>(o.changed_ids.size()))},
        {"changed_ids", json::Value(std::move(ids))},
    });
}

namespace {

// The restored side of an undo or redo with `carry` applied; the snapshot
// is taken again only when the carry changed the layers.
Layout restored_with(const detail::Snapshot &side, const Layout &current,
                     const EditSession::CarryFn &carry, detail::Snapshot &snapshot) {
    Layout restored = side.layout();
    if (!carry)
        return restored;
    const std::vector<Layer> before = restored.layers;
    carry(current, restored);
    if (restored.layers != before)
        snapshot = detail::Snapshot::of(restored, &side);
    return restored;
}

} // namespace

detail::Snapshot EditSession::History::restore(Layout &layout, detail::Snapshot side,
                                              const EditSession::CarryFn &carry) {
    if (!spare_kept) {
        // A step restored is not known to hold the terrain values an edit
        // writes (`keep` forgets them too).
        terrain_values = false;
        layout = restored_with(side, layout, carry, side);
        return std::exchange(current, std::move(side));
    }
    // The spare made into the restored side, the carry applied to it, then
    // kept as the layout.
    current.turn_into(spare, side);
    if (carry) {
        const std::vector<Layer> before = spare.layers;
        carry(layout, spare);
        if (spare.layers != before)
            side = detail::Snapshot::of(spare, &side);
    }
    return keep(layout, std::move(side));
}

Result<Undone> EditSession::undo(const CarryFn &carry) {
    auto &h = *history_;
    if (h.undo.empty())
        return fail("nothing to undo");
    HistoryEntry e = std::move(h.undo.back());
    h.undo.pop_back();
    const bool was_tidy = h.tidy;
    h.redo.push_back({e.label, h.restore(layout_, std::move(e.layout), carry), was_tidy});
    h.tidy = e.tidy;
    dirty_ = true;
    return Undone{std::move(e.label)};
}

Result<Redone> EditSession::redo(const CarryFn &carry) {
    auto &h = *history_;
    if (h.redo.empty())
        return fail("nothing to redo");
    HistoryEntry e = std::move(h.redo.back());
    h.redo.pop_back();
    // No cap here: undo and redo together never exceed the cap.
    const bool was_tidy = h.tidy;
    h.undo.push_back({e.label, h.restore(layout_, std::move(e.layout), carry), was_tidy});
    h.tidy = e.tidy;
    dirty_ = true;
    return Redone{std::move(e.label)};
}

Result<EditOutcome> detail::SessionSteps::keep_without_step(EditSession &s, const OperationFn &framed,
                                                            bool drop_redo) {
    return keep_without_step(
        s, [&](Layout &l, Tidiness &) { return framed(l); }, drop_redo);
}

Result<EditOutcome> detail::SessionSteps::keep_without_step(EditSession &s,
                                                            const TidyOperationFn &framed,
                                                            bool drop_redo) {
    auto &h = *s.history_;
    Tidiness tidy{h.tidy, false, h.terrain_values, false};
    auto outcome = framed(h.work_on(s.layout_), tidy);
    if (!outcome)
        return std::move(outcome).take_error();
    (void)h.advance(s.layout_);
    h.tidy = tidy.after;
    h.terrain_values = tidy.terrain_values_after;
    if (drop_redo)
        h.redo.clear();
    s.dirty_ = true;
    return outcome;
}

Result<EditOutcome> EditSession::apply_into_last_step(const EditCommand &command) {
    return detail::SessionSteps::keep_without_step(
        *this,
        [&](Layout &copy, Tidiness &tidy) {
            return apply_told(copy, tidy, *this, command, no_stand_ins());
        },
        true);
}

Result<EditOutcome> EditSession::apply_without_step(const EditCommand &command) {
    return detail::SessionSteps::keep_without_step(
        *this,
        [&](Layout &copy, Tidiness &tidy) {
            return apply_told(copy, tidy, *this, command, no_stand_ins());
        },
        false);
}

Result<bool> EditSession::change(std::string label, Guard guard,
                                 const std::function<Status(Layout &)> &edit) {
    auto &h = *history_;
    Layout &work = h.work_on(layout_);
    auto framed = apply_frame(work, *library_, guard,
                              [&](Layout &l) -> Result<EditOutcome> {
                                  CV_TRY(edit(l));
                                  return EditOutcome::make(label);
                              });
    if (!framed)
        return std::move(framed).take_error();
    detail::Snapshot next = detail::Snapshot::of(work, &h.current);
    if (next.same_as(h.current)) {
        // The spare still equals the layout.
        h.spare_kept = true;
        return false;
    }
    h.push_undo(std::move(label), h.keep(layout_, std::move(next)));
    h.redo.clear();
    dirty_ = true;
    return true;
}

void EditSession::push_step(std::string label) {
    auto &h = *history_;
    h.push_undo(std::move(label), h.current, h.tidy);
    h.redo.clear();
}

void EditSession::relabel_last_step(std::string label) {
    if (!history_->undo.empty())
        history_->undo.back().label = std::move(label);
}

void EditSession::clear_history() {
    history_->undo.clear();
    history_->redo.clear();
}

} // namespace cv::edit
