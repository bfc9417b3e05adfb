#include "cv/edit/apply.hpp"

#include <string>
#include <variant>

#include "session/arms.hpp"
#include "cv/edit/command.hpp"
#include "session/frame.hpp"
#include "session/stand_ins.hpp"
#include "indexed_pieces.hpp"
#include "track_index.hpp"

namespace cv::edit {

const ArmTable &no_stand_ins() {
    static const ArmTable none{};
    return none;
}

bool exempt_from_lock(const EditCommand &cmd) {
    return std::holds_alternative<RenameLayer>(cmd) || std::holds_alternative<AddLayer>(cmd) ||
           std::holds_alternative<MoveLayer>(cmd) || std::holds_alternative<SetLayerFlags>(cmd) ||
           std::holds_alternative<MergeLayer>(cmd) || std::holds_alternative<SplitLayer>(cmd);
}

Result<EditOutcome> apply_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                             const EditCommand &cmd, const ArmTable &arms, Tidiness *tidy) {
    if (OpArm stand_in = arms[cmd.index()])
        return stand_in(l, lib, ext, cmd);
    const arms::OpContext cx{lib, ext, tidy};
    return std::visit(
        [&]<class T>(const T &payload) {
            // The payload's own overload, exactly: one without it does not
            // compile, and none is taken for a payload it converts to.
            Result<EditOutcome> (*op)(Layout &, const arms::OpContext &, const T &) = &arms::run;
            return op(l, cx, payload);
        },
        static_cast<const EditCommandVariant &>(cmd));
}

EditScope::EditScope() = default;
EditScope::~EditScope() = default;
EditScope::EditScope(EditScope &&) noexcept = default;
EditScope &EditScope::operator=(EditScope &&) noexcept = default;

detail::TrackIndex &EditScope::index_of(const Layout &l) {
    if (!index_)
        index_ = std::make_unique<detail::TrackIndex>(l);
    return *index_;
}

std::optional<EdgeEnd> EditScope::open_end_at(const Layout &l, std::string_view node) {
    return index_of(l).open_end_at(l, node);
}

void EditScope::settle(Layout &l) {
    if (index_)
        index_->settle(l);
}

void EditScope::drop() { index_.reset(); }

namespace {

Result<EditOutcome> apply_scoped(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                 const EditCommand &cmd, const ArmTable &arms, EditScope &scope,
                                 std::vector<detail::ListIdEnds> *id_ends) {
    CV_TRY(check_command_values(cmd));
    if (const auto *d = std::get_if<DeleteLayer>(&cmd))
        CV_TRY(refuse_locked_level(l, LevelKey{d->plan, d->name}));
    Guard g = exempt_from_lock(cmd) ? Guard::exempt : Guard::guarded;
    // Placing a piece with the arm built for it: through the index, which
    // then follows the layout to the next command.
    const std::size_t op = cmd.index();
    if (const auto *add = std::get_if<AddPiece>(&cmd); add && !arms[op]) {
        detail::TrackIndex &index = scope.index_of(l);
        auto r = apply_indexed_frame(l, lib, g, index, [&](Layout &x, detail::TrackIndex &ix) {
            return command::add_piece(x, lib, *add, ix);
        });
        if (!r.ok())
            scope.drop();
        return r;
    }
    scope.settle(l);
    scope.drop();
    const auto *batch = std::get_if<Batch>(&cmd);
    FramePasses passes =
        batch && !arms[op] && !batch->commands.empty() ? FramePasses::elements_framed : FramePasses::all;
    // Moving or turning track carries its edges' records along whole (the
    // cut at its joints makes nodes with unused ids, the tidying drops
    // nodes): no id, part number, added piece or setting changes.
    if (!arms[op] && (std::holds_alternative<Move>(cmd) || std::holds_alternative<Rotate>(cmd)))
        passes = scope.tidiness.terrain_values_before ? FramePasses::moved_values_kept : FramePasses::moved;
    return apply_frame(
        l, lib, g, [&](Layout &x) { return apply_op(x, lib, ext, cmd, arms, &scope.tidiness); },
        passes, id_ends);
}

} // namespace

Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                  const EditCommand &cmd) {
    return apply_command(l, lib, ext, cmd, no_stand_ins());
}

Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                  const EditCommand &cmd, EditScope &scope) {
    return apply_command(l, lib, ext, cmd, no_stand_ins(), scope);
}

Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                  const EditCommand &cmd, const ArmTable &arms) {
    EditScope scope;
    auto r = apply_command(l, lib, ext, cmd, arms, scope);
    if (r.ok())
        scope.settle(l);
    return r;
}

Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                  const EditCommand &cmd, const ArmTable &arms, EditScope &scope,
                                  std::vector<detail::ListIdEnds> *id_ends) {
    // What the command leaves is tidy only when its operation says so; a
    // success passes that on to the next command of the edit.
    Tidiness &tidy = scope.tidiness;
    tidy.after = false;
    auto r = apply_scoped(l, lib, ext, cmd, arms, scope, id_ends);
    tidy.before = r.ok() && tidy.after;
    // Each frame writes the terrain's values or keeps those that held.
    tidy.terrain_values_before = r.ok();
    return r;
}

} // namespace cv::edit
