#include "cv/tracklib/ir_module_type.hpp"

namespace cv::tracklib {

cv::IrModuleType IrModuleType::for_layout() const {
    cv::IrModuleType out;
    out.id = id;
    out.output_prefix = output_prefix;
    out.supplied_outputs = supplied_outputs;
    out.max_outputs = max_outputs;
    out.outputs_copy_first = outputs_copy_first;
    out.led = led;
    out.states = states;
    out.default_state = default_state;
    for (const IrPreset &p : presets)
        out.presets.push_back({p.id, p.separate, p.states});
    return out;
}

} // namespace cv::tracklib
