#pragma once
// A viewer's whole geometry put together as a viewer does it: the answer to
// "geometry", and for each list it names under "parts" the pages asked for
// one after another ({"part": name, "parts_of": the answer's number} with
// `since`), each list put back in its place. Needs cv-json.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::test {

// The data of one page of `part` from `since` of the parts `parts_of`, or
// why there is none.
using GeometryPage = std::function<Result<json::Value>(const std::string &part, std::uint64_t since,
                                                       std::uint64_t parts_of)>;

// The query of that page.
inline std::string geometry_page_query(const std::string &part, std::uint64_t since,
                                       std::uint64_t parts_of) {
    return R"({"type":"Query","what":"geometry","args":{"part":")" + part + R"(","parts_of":)" +
           std::to_string(parts_of) + R"(},"since":)" + std::to_string(since) + "}";
}

// `first` (the data of the answer to "geometry") with every part it names
// asked for through `page` and put in its place, "parts" taken out; the
// pages asked for counted in `pages`. An error text names the first page
// that is not what its ask and the part's entry say.
inline Result<json::Value> whole_geometry(json::Value first, const GeometryPage &page,
                                          std::size_t *pages = nullptr) {
    if (!first.is_object())
        return fail("the geometry is not an object");
    const json::Value *named = first.find("parts");
    if (!named)
        return first;
    const json::Value parts = *named;
    const std::uint64_t parts_of = first.find("parts_of")->as_uint();
    std::erase_if(first.as_object(), [](const json::Member &m) { return m.key == "parts" || m.key == "parts_of"; });
    for (const json::Value &entry : parts.as_array()) {
        const std::string part(entry.find("part")->as_string());
        const std::uint64_t count = entry.find("count")->as_uint();
        json::Array items;
        std::uint64_t since = 0;
        for (;;) {
            Result<json::Value> got = page(part, since, parts_of);
            if (!got.ok())
                return fail(fmt::format("{} from {}: {}", part, since, got.error()));
            if (pages)
                ++*pages;
            const json::Value &p = *got;
            if (const json::Value *error = p.find("error"))
                return fail(fmt::format("{} from {}: {}", part, since,
                                        std::string_view(error->as_string())));
            if (p.find("part")->as_string() != part || p.find("from")->as_uint() != since ||
                p.find("total")->as_uint() != count || p.find("parts_of")->as_uint() != parts_of)
                return fail(fmt::format("{} from {}: the page is of another ask", part, since));
            for (const json::Value &item : p.find("items")->as_array())
                items.push_back(item);
            const json::Value *next = p.find("next");
            if (!next)
                break;
            if (next->as_uint() <= since)
                return fail(
                    fmt::format("{} from {}: its next page does not start later", part, since));
            since = next->as_uint();
        }
        if (items.size() != count)
            return fail(fmt::format("{}: {} items, the parts said {}", part, items.size(), count));
        // "a", "a.b" or "a.b.c": the objects on the way are made where missing.
        std::vector<std::string> keys;
        for (std::size_t at = 0;;) {
            const std::size_t dot = part.find('.', at);
            keys.push_back(
                part.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
            if (dot == std::string::npos)
                break;
            at = dot + 1;
        }
        json::Value *holder = &first;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            if (!holder->find(keys[i]))
                json::set_member(holder->as_object(), keys[i], json::Value(json::Object{}));
            holder = holder->find(keys[i]);
        }
        json::set_member(holder->as_object(), keys.back(), json::Value(std::move(items)));
    }
    return first;
}

} // namespace cv::test
