/*
 * Keeps settings as an ordered list of key and value pairs, searched from the front. Loading
 * passes each member through put, the same way a setting is changed later, so a key stands in the
 * list once. Saving writes the list out in that order.
 */
#include "app/core/storage.hpp"

#include <system_error>

#include "cv/base/atomic_file.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace cv::gui {

void Storage::put(std::string_view key, json::Value value) {
    for (json::Member &m : values_)
        if (m.key == key) {
            // Replaced where it stands, so changing a setting doesn't move it in the saved file.
            m.value = std::move(value);
            return;
        }
    values_.push_back(json::Member{json::Key(key), std::move(value)});
}

const json::Value *Storage::find(std::string_view key) const {
    for (const json::Member &m : values_)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

Storage Storage::load(const std::filesystem::path &file) {
    Storage s;
    auto text = read_file(file);
    if (!text.ok())
        return s;
    // Duplicates are kept by the parser and settled by put: a, b, a with values 1, 2, 3 loads as a
    // = 3, b = 2.
    auto tree = json::parse(*text, json::ParseOptions{.keep_duplicates = true});
    if (!tree.ok() || !tree->is_object())
        return s;
    for (const json::Member &m : tree->as_object())
        s.put(m.key.view(), json::Value(m.value));
    return s;
}

std::string Storage::to_text() const {
    // Members in the order set: the writer keeps an object's members as
    // they stand.
    return json::to_string(json::Value(values_), true) + "\n";
}

Status Storage::save(const std::filesystem::path &file) const {
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        return fail("cannot create " + file.parent_path().string() + ": " + ec.message());
    return write_atomic(file, to_text());
}

} // namespace cv::gui
