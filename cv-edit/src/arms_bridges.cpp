/*
 * Binds the bridge operations by name, as they take the layout and the whole command.
 */
#include "arms.hpp"
#include "cv/edit/bridge_commands.hpp"

namespace cv::edit::arms {

void bind_bridge_arms(ArmTable &t) {
    bind<FillBridges, fill_bridges_op>(t);
    bind<ClearBridges, clear_bridges_op>(t);
}

} // namespace cv::edit::arms
