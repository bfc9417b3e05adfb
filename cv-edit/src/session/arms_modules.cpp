// The module and plate ops: the module records, boards to modules, plates,
// moves, clearing and importing. The geometry is the modules' (ops/modules).

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/edit/modules.hpp"
#include "ops/transform.hpp"
#include "session/arms.hpp"

namespace cv::edit::arms {

namespace {

// Shared by the arms that refuse an unknown module without naming its id.
constexpr const char *kNoModule = "no such module";

// Outcome arguments hold a double; the 0 asks for no decimals, so 3 is shown as "3".
IssueNum count_arg(std::size_t n) { return IssueNum{static_cast<double>(n), 0}; }

// Returns the first match or null. The pointer leads into `l.modules`, so adding or erasing a
// module makes it invalid.
Module *module_by_id(Layout &l, std::string_view id) {
    auto m = std::find_if(l.modules.begin(), l.modules.end(), [&](const Module &x) { return x.id == id; });
    return m == l.modules.end() ? nullptr : &*m;
}

// A number from outside (a client, a file) that would spread NaN or infinity
// through the plan is refused by name.
template <class T> Status finite_key(const std::string_view key, double v) {
    if (std::isfinite(v))
        return {};
    // The command's name comes from its type T, so the message tells both which command and which
    // value was wrong.
    return fail(fmt::format("{}: {} is not a finite number", EditCommand::op_name(op_index<T>()), key));
}

// Stops at the first bad value, so the message names one key even if several are bad.
template <class T> Status finite_move(const T &c) {
    CV_TRY(finite_key<T>("dx", c.dx));
    CV_TRY(finite_key<T>("dy", c.dy));
    CV_TRY(finite_key<T>("rot_deg", c.rot_deg));
    // The two coordinates are reported under the one key "about"; the NaN passed here only serves
    // to make finite_key refuse.
    if (!std::isfinite(c.about.x) || !std::isfinite(c.about.y))
        return finite_key<T>("about", std::numeric_limits<double>::quiet_NaN());
    return {};
}

// The ids come out of a set, so they are sorted and none appears twice.
std::vector<std::string> pieces_list(const Layout &l, std::string_view id) {
    const std::set<std::string> p = modules::module_pieces(l, id);
    return {p.begin(), p.end()};
}

} // namespace

// An empty id is refused because an empty `module` on a board means that it belongs to no module.
Result<EditOutcome> run(Layout &l, const OpContext &, const AddModule &c) {
    if (c.id.empty() || module_by_id(l, c.id))
        return fail("a module needs an id of its own");
    // The command is itself a Module; the cast copies just that part into the layout.
    l.modules.push_back(static_cast<const Module &>(c));
    return EditOutcome::make("New module " + c.name).with_key("ed-new-module", {{"name", IssueText{c.name}}});
}

// The record is replaced whole, its plates included, so a value the command leaves at its default
// is lost from the module.
Result<EditOutcome> run(Layout &l, const OpContext &, const UpdateModule &c) {
    Module *m = module_by_id(l, c.id);
    if (!m)
        return fail(kNoModule);
    *m = static_cast<const Module &>(c);
    return EditOutcome::make("Change module").with_key("ed-change-module", {});
}

// Changes the module records and the boards' links to them, nothing else. The links are cleared so
// that no board names a module that is gone. An unknown id is not an error.
Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveModule &c) {
    std::erase_if(l.modules, [&](const Module &m) { return m.id == c.id; });
    for (Board &b : l.boards)
        if (b.module == c.id)
            b.module.clear();
    return EditOutcome::make("Remove module").with_key("ed-remove-module", {});
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveOnModule &c) {
    const std::size_t n = modules::remove_on_module(l, c.id);
    return EditOutcome::make(fmt::format("{} removed", n)).with_key("ed-remove-on-module", {{"n", count_arg(n)}});
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetBoardModule &c) {
    // An empty module is let through: it takes the board off its module.
    if (!c.module.empty() && !module_by_id(l, c.module))
        return fail(kNoModule);
    // `board` is an index into `l.boards`: with three boards, 3 is refused.
    if (c.board >= l.boards.size())
        return fail("no such board");
    l.boards[static_cast<std::size_t>(c.board)].module = c.module;
    return EditOutcome::make("Board to module").with_key("ed-board-module", {});
}

Result<EditOutcome> run(Layout &l, const OpContext &, const FindPlates &c) {
    std::vector<EndPlate> plates = modules::find_plates(l, c.id);
    Module *m = module_by_id(l, c.id);
    if (!m)
        return fail(kNoModule);
    // Read before the move below, after which the size of `plates` can no longer be relied on. The
    // plates found replace the module's earlier ones.
    const std::size_t n = plates.size();
    m->plates = std::move(plates);
    return EditOutcome::make(fmt::format("{} end plates", n)).with_key("ed-end-plates", {{"n", count_arg(n)}});
}

Result<EditOutcome> run(Layout &l, const OpContext &, const MoveModules &c) {
    CV_TRY(finite_move(c));
    // The ids are checked before the first module moves, so one unknown id leaves the layout
    // untouched.
    for (const std::string &id : c.ids)
        if (!module_by_id(l, id))
            return fail(fmt::format("no such module: {}", id));
    CV_TRY(modules::move_modules(l, c.ids, modules::module_transform(c.dx, c.dy, c.rot_deg, c.about)));
    EditOutcome out = EditOutcome::make("Move modules").with_key("ed-move-module", {});
    // Keeps a module listed twice from being reported twice: the ids A, B, A give the pieces of A,
    // then those of B.
    std::set<std::string> seen;
    for (const std::string &id : c.ids)
        if (seen.insert(id).second)
            for (std::string &e : pieces_list(l, id))
                out.changed.push_back(std::move(e));
    return out;
}

// The same checks and transform as for several modules, with one id.
Result<EditOutcome> run(Layout &l, const OpContext &, const MoveModule &c) {
    CV_TRY(finite_move(c));
    if (!module_by_id(l, c.id))
        return fail(kNoModule);
    CV_TRY(modules::move_module(l, c.id, modules::module_transform(c.dx, c.dy, c.rot_deg, c.about)));
    EditOutcome out = EditOutcome::make("Move module").with_key("ed-move-module", {});
    out.changed = pieces_list(l, c.id);
    return out;
}

Result<EditOutcome> run(Layout &l, const OpContext &ctx, const JoinPlates &c) {
    // `n` is the number that join_plates returns; it appears in the label, and the id is not
    // checked here.
    const std::size_t n = modules::join_plates(l, ctx.lib, c.id);
    return EditOutcome::make(fmt::format("Join {} tracks at the end plates", n))
        .with_key("ed-join-plates", {{"n", count_arg(n)}});
}

Result<EditOutcome> run(Layout &l, const OpContext &, const ImportModule &c) {
    // Checked by hand since the point has no single number to give finite_key.
    if (!std::isfinite(c.at.x) || !std::isfinite(c.at.y))
        return fail("import_module: at is not a finite number");
    // The payload is a file's content read without the load's checks: they
    // run here, as a load would run them.
    CV_TRY(check_format_version(c.module.format_version));
    // A copy, because the command is const and the repairs below change the layout they are given.
    Layout m = c.module;
    IdMap node_ids;
    fix_duplicate_node_ids(m, &node_ids);
    drop_conflicting_toes(m);
    // Takes the `node_ids` filled by the duplicate repair above, so it has to run after it. It
    // also runs before the import, so a damaged payload is refused with `l` unchanged.
    if (auto refs = check_references(m, &node_ids); !refs.ok())
        return fail("damaged layout: " + std::move(refs).error());
    // The module's id is the one returned here; the label and the list of changed pieces use it,
    // not an id from the payload.
    auto id = modules::import_module(l, m, c.at);
    if (!id.ok())
        return fail(id.error());
    EditOutcome out =
        EditOutcome::make("Add module " + *id).with_key("ed-add-module", {{"name", IssueText{*id}}});
    out.changed = pieces_list(l, *id);
    return out;
}

} // namespace cv::edit::arms
