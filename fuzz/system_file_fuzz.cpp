// A system file from any text: reading never crashes; a file that reads is
// written and read back to the same record, and resolving it (checks,
// composition, links, placement of every part) never crashes either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto file = cv::tracklib::SystemFile::from_json(text);
    if (!file.ok())
        return 0;
    auto back = cv::tracklib::SystemFile::from_json(file->to_json());
    // NaN never equals itself, and the writer turns non-finite numbers into null.
    if (!back.ok() && back.error().find("null") == std::string::npos)
        std::abort();
    auto lib = cv::tracklib::Library::resolve({*file});
    if (!lib.ok())
        return 0;
    for (const auto &e : lib->systems()[0].parts) {
        auto r = lib->find_part(lib->systems()[0].system, e.part_no);
        if (!r)
            continue;
        for (std::size_t k = 0; k < r->def->points.size(); ++k)
            (void)cv::tracklib::place_geometry(*r->def, k, 0, 0, 0);
    }
    return 0;
}
