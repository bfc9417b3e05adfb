// The module and plate ops, which wait for the modules: each answers
// "{op}: not built yet" and leaves the layout alone.

#include <string>

#include "session/arms.hpp"

namespace cv::edit::arms {

namespace {

template <class T> Result<EditOutcome> not_built() {
    return fail(std::string(EditCommand::op_name(op_index<T>())) + ": not built yet");
}

} // namespace

Result<EditOutcome> run(Layout &, const OpContext &, const AddModule &) {
    return not_built<AddModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateModule &) {
    return not_built<UpdateModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveModule &) {
    return not_built<RemoveModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveOnModule &) {
    return not_built<RemoveOnModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const SetBoardModule &) {
    return not_built<SetBoardModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const FindPlates &) {
    return not_built<FindPlates>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const MoveModules &) {
    return not_built<MoveModules>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const MoveModule &) {
    return not_built<MoveModule>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const JoinPlates &) {
    return not_built<JoinPlates>();
}
Result<EditOutcome> run(Layout &, const OpContext &, const ImportModule &) {
    return not_built<ImportModule>();
}

} // namespace cv::edit::arms
