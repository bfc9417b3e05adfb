#include "cv/edit/construction_value.hpp"

#include "cv/base/check.hpp"
#include "cv/json/codec.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv::edit {

json::Value construction_value(const Construction &c) {
    // The file form's text parsed back holds its members in key order.
    auto parsed = json::parse(json::to_text(c, false));
    CV_CHECK(parsed.ok(), "construction settings do not parse back");
    json::Object out;
    for (const json::Member &m : parsed->as_object()) {
        if (m.key.view() == "preset" && c.preset.empty())
            continue;
        if (m.key.view() == "metal_profiles" && !c.metal_profiles)
            continue;
        out.push_back(m);
    }
    return json::Value(std::move(out));
}

} // namespace cv::edit
