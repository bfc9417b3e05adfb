#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib {

namespace {

// The text route keeps every member in file order so that repeated fields
// can be refused; a template is plain JSON, held as a key-ordered map whose
// later keys win.
void canonicalise(json::Value &v) {
    if (v.is_array()) {
        for (json::Value &e : v.as_array())
            canonicalise(e);
    } else if (v.is_object()) {
        json::Object &o = v.as_object();
        for (json::Member &m : o)
            canonicalise(m.value);
        o = json::make_object(std::move(o));
    }
}

} // namespace

Result<SystemFile> SystemFile::from_json(std::string_view text) {
    auto file = json::from_library_text<SystemFile>(text);
    if (!file.ok())
        return file;
    for (PartEntry &e : file->parts)
        if (e.template_value)
            canonicalise(*e.template_value);
    return file;
}

std::string SystemFile::to_json() const { return json::to_text(*this, true); }

Result<Manifest> Manifest::from_json(std::string_view text) {
    return json::from_library_text<Manifest>(text);
}

} // namespace cv::tracklib
