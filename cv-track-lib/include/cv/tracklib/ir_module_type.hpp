#pragma once
// IR module types of the car system: transmitters beside the guide whose LEDs
// send commands to the road vehicles. A placed module (the layout's
// `IrModule`) copies its states from its type. `IrState`, `IrCommand`,
// `PortColor`, `IrRange`, `LedDefaults` and `LangMap` are the layout's own
// types; the layout reads its modules' states in the same form.

#include <optional>
#include <string>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv::tracklib {

// A factory configuration: applying it replaces a module's states.
struct IrPreset {
    std::string id;
    LangMap name;
    bool separate = false; // each LED has commands of its own
    std::vector<IrState> states;
    std::string note;
    bool operator==(const IrPreset &) const = default;
};

struct IrModuleType {
    std::string id;
    LangMap name;
    std::string profile; // id of the CarProfile whose IR commands it sends
    std::optional<u64> max_outputs; // absent: no limit
    std::string output_prefix;      // LED names: prefix + number from 1
    u64 supplied_outputs = 1;       // LEDs of a new module; 0 counts as 1
    bool outputs_copy_first = false;
    bool editable = false;
    LedDefaults led; // mm and degrees
    std::vector<IrState> states;
    std::string default_state;
    // The first preset is the default one.
    std::vector<IrPreset> presets;
    std::string notes;
    bool operator==(const IrModuleType &) const = default;

    // The values the layout's IR module operations use.
    cv::IrModuleType for_layout() const;
};

} // namespace cv::tracklib

namespace cv::json {

// The layout reads no module types, so their LED defaults are described here.
CV_JSON_DECLARE_RECORD(cv::LedDefaults);
CV_JSON_DECLARE_RECORD(cv::tracklib::IrPreset);
CV_JSON_DECLARE_RECORD(cv::tracklib::IrModuleType);

} // namespace cv::json
