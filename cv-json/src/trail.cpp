/*
 * Turns the steps of a read into a path such as a[2].b and records where and why a value was
 * refused. The first refusal stays: once one is set, later calls change nothing.
 */
#include "cv/json/trail.hpp"

namespace cv::json {

namespace {

// No dot goes before the first step or before one that starts with '[', so a, [2], b join as
// a[2].b.
void append_step(std::string &path, std::string_view step) {
    if (!path.empty() && !step.starts_with('['))
        path.push_back('.');
    path.append(step);
}

} // namespace

std::string ReadTrail::path() const {
    std::string out;
    for (const std::string &s : steps)
        append_step(out, s);
    return out;
}

std::string ReadTrail::path_to(std::string_view key) const {
    std::string out = path();
    append_step(out, key);
    return out;
}

void ReadTrail::refuse(std::string wanted, const Value &found) {
    if (!refusal)
        refusal = Refusal{path(), false, std::move(wanted), found};
}

void ReadTrail::refuse_at(std::string_view key, std::string wanted, const Value &found) {
    if (!refusal)
        refusal = Refusal{path_to(key), false, std::move(wanted), found};
}

// Nothing was found here, so the flag is true and a default Value fills the place of the found
// one.
void ReadTrail::refuse_missing(std::string_view key, std::string wanted) {
    if (!refusal)
        refusal = Refusal{path_to(key), true, std::move(wanted), Value()};
}

std::string element_step(std::size_t i) {
    return "[" + std::to_string(i) + "]";
}

std::string path_join(std::string_view path, std::string_view step) {
    std::string out(path);
    append_step(out, step);
    return out;
}

} // namespace cv::json
