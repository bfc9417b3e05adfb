/*
 * Applies a list of commands to one layout in order and folds their outcomes into one. The size
 * check comes first, so an oversized batch is refused before the layout changes. The commands
 * share one EditScope, which is settled once after the last of them.
 */
#include "session/batch.hpp"

#include <fmt/format.h>

#include "session/arms.hpp"

namespace cv::edit {

namespace {

// Adds the commands of `b` to `count`, stopping once past the limit.
void count_commands(const Batch &b, std::size_t &count) {
    for (const EditCommand &c : b.commands) {
        // A nested batch counts as one command plus its contents: two plain commands and an inner
        // batch of three give 2 + 1 + 3 = 6.
        if (++count > kMaxBatchCommands)
            return;
        if (const auto *inner = std::get_if<Batch>(&c)) {
            count_commands(*inner, count);
            if (count > kMaxBatchCommands)
                return;
        }
    }
}

} // namespace

std::size_t batch_size(const Batch &b) {
    std::size_t n = 0;
    count_commands(b, n);
    return n;
}

Result<EditOutcome> apply_batch(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                const Batch &b, const ArmTable &arms, bool terrain_values_hold) {
    if (batch_size(b) > kMaxBatchCommands)
        return fail(fmt::format("a batch holds at most {} commands", kMaxBatchCommands));
    EditOutcome out = EditOutcome::make(b.name);
    EditScope scope;
    scope.tidiness.terrain_values_before = terrain_values_hold;
    for (const EditCommand &c : b.commands) {
        // A failure returns at once: edits of earlier commands stay in `l`, and settle is not
        // reached.
        auto r = apply_command(l, lib, ext, c, arms, scope);
        if (!r.ok())
            return r.take_error();
        EditOutcome &o = *r;
        out.changed.insert(out.changed.end(), o.changed.begin(), o.changed.end());
        out.warnings.insert(out.warnings.end(), o.warnings.begin(), o.warnings.end());
        // Replaced, not appended: the last command's ends stand, even if it has none. The
        // deviation below is kept until a later command brings its own.
        out.new_ends = std::move(o.new_ends);
        if (o.deviation)
            out.deviation = o.deviation;
    }
    scope.settle(l);
    return out;
}

namespace arms {

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Batch &c) {
    // `tidy` may be null; the terrain values then count as not holding.
    return apply_batch(l, cx.lib, cx.ext, c, no_stand_ins(), cx.tidy && cx.tidy->terrain_values_before);
}

} // namespace arms

} // namespace cv::edit
