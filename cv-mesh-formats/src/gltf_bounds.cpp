// How many of each thing a glTF document lists, counted in its JSON text
// before anything parses it. tinygltf and the JSON library under it build
// a record of some hundred bytes for each node, accessor or other element,
// so a document of empty elements, a few bytes each, takes many times its
// size in memory; each list is bounded here instead, by what models of
// the sizes read here use with room to spare.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "reading.hpp"

namespace cv::mesh::formats::detail {

namespace {

struct Bound {
    std::string_view path; // keys from the document's top, through lists
    std::string_view name; // as the message gives it
    std::uint64_t most;
};

// The lists of the document, each over all its holders ("meshes.primitives"
// counts the primitives of every mesh).
constexpr Bound kBounds[] = {
    {"nodes", "nodes", kMaxGltfNodes},
    {"nodes.children", "children of nodes", kMaxGltfNodes},
    {"scenes", "scenes", 10'000},
    {"scenes.nodes", "nodes of scenes", kMaxGltfNodes},
    {"meshes", "meshes", 100'000},
    {"meshes.primitives", "primitives", 100'000},
    {"meshes.primitives.targets", "morph targets", 100'000},
    {"accessors", "accessors", 200'000},
    {"bufferViews", "buffer views", 200'000},
    {"buffers", "buffers", 10'000},
    {"materials", "materials", 10'000},
    {"textures", "textures", 10'000},
    {"samplers", "samplers", 10'000},
    {"images", "images", 10'000},
    {"skins", "skins", 10'000},
    {"skins.joints", "joints of skins", kMaxGltfNodes},
    {"cameras", "cameras", 10'000},
    {"animations", "animations", 10'000},
    {"animations.channels", "animation channels", 100'000},
    {"animations.samplers", "animation samplers", 100'000},
};

// Any other list, over all its holders, and the document's values in all.
constexpr std::uint64_t kMostInOtherList = 1'000'000;
constexpr std::uint64_t kMostValues = 4'000'000;

struct Frame {
    bool array = false;
    std::string path;
    std::string key; // of an object: the latest key
    bool expect_key = true;
    std::uint64_t *count = nullptr; // of an array: its path's count
};

} // namespace

Status check_gltf_counts(std::string_view s) {
    std::unordered_map<std::string, std::uint64_t> counts;
    std::uint64_t values = 0;
    std::vector<Frame> stack;
    std::string_view last_string;
    // A value begins: counted in the list it is in.
    auto value_begins = [&] {
        ++values;
        if (!stack.empty() && stack.back().array)
            ++*stack.back().count;
    };
    auto child_path = [&]() -> std::string {
        if (stack.empty())
            return {};
        const Frame &f = stack.back();
        if (f.array)
            return f.path;
        return f.path.empty() ? f.key : f.path + "." + f.key;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
        case '"': {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"')
                j += s[j] == '\\' ? 2 : 1;
            last_string = s.substr(i + 1, std::min(j, s.size()) - i - 1);
            if (!stack.empty() && !stack.back().array && stack.back().expect_key) {
                stack.back().key.assign(last_string);
                stack.back().expect_key = false;
            } else {
                value_begins();
            }
            i = j;
            break;
        }
        case '{':
        case '[': {
            value_begins();
            // The JSON parser bounds the depth; a document past it fails there.
            if (stack.size() > 256)
                return {};
            Frame f;
            f.array = c == '[';
            f.path = child_path();
            if (f.array)
                f.count = &counts[f.path]; // the map's values stay where they are
            stack.push_back(std::move(f));
            break;
        }
        case '}':
        case ']':
            if (!stack.empty())
                stack.pop_back();
            break;
        case ',':
            if (!stack.empty() && !stack.back().array)
                stack.back().expect_key = true;
            break;
        case ':':
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        default:
            // A number, true, false or null: one value, to its end.
            value_begins();
            while (i + 1 < s.size() &&
                   std::string_view(",:]} \t\r\n\"{[").find(s[i + 1]) == std::string_view::npos)
                ++i;
        }
    }
    for (const Bound &b : kBounds)
        if (auto it = counts.find(std::string(b.path)); it != counts.end() && it->second > b.most)
            return fail(fmt::format("glTF: the file lists {} {}, more than the {} read here",
                                    it->second, b.name, b.most));
    for (const auto &[path, n] : counts)
        if (n > kMostInOtherList)
            return fail(fmt::format("glTF: the file lists {} values in \"{}\", more than the {} "
                                    "read here",
                                    n, detail::quoted(path), kMostInOtherList));
    if (values > kMostValues)
        return fail(fmt::format("glTF: the file holds {} JSON values, more than the {} read here",
                                values, kMostValues));
    return {};
}

} // namespace cv::mesh::formats::detail
