#include "cv/tracklib/kits.hpp"

#include <algorithm>
#include <vector>

#include "builtin_catalogue.hpp"

namespace cv::tracklib {

BuiltinKitData builtin_kit_data() {
    // Built once from the embedded tables, which live for the whole run, so
    // the views stay valid too.
    static const std::vector<std::string_view> texts = [] {
        std::vector<std::string_view> out;
        for (const EmbeddedFile &f : builtin_kit_texts())
            out.push_back(f.bytes);
        return out;
    }();
    static const std::vector<BuiltinModel> models = [] {
        const auto previews = builtin_preview_files();
        std::vector<BuiltinModel> out;
        for (const EmbeddedFile &m : builtin_model_files()) {
            // A model without a preview gets an empty one.
            auto p = std::find_if(previews.begin(), previews.end(),
                                  [&](const EmbeddedFile &e) { return e.name == m.name; });
            std::string_view png = p != previews.end() ? p->bytes : std::string_view{};
            out.push_back({m.name, m.bytes, png});
        }
        return out;
    }();
    return {texts, models};
}

} // namespace cv::tracklib
