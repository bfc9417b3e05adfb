// A RailModeller library file from any bytes: reading never crashes and
// keeps to the bytes it has; the records it gives convert without a crash,
// and the system file the conversion writes reads back and is accepted by
// the track library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/testing/rm_test_key.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/rm_convert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    namespace rm = cv::tracklib::rmlib;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Without a key a file with texts fails; with one its texts are read.
    (void)rm::read_library(bytes, std::nullopt);
    auto parts = rm::read_library(bytes, rm::test::kTestKey);
    if (!parts.ok())
        return 0;
    const rm::Conversion conv = rm::convert_libraries({rm::library_of(std::move(parts).value())});
    // One library links to no other system, so its file stands alone.
    for (const cv::tracklib::SystemFile &s : conv.systems) {
        auto back = cv::tracklib::SystemFile::from_json(s.to_json());
        if (!back.ok() || !cv::tracklib::Library::resolve({*back}).ok())
            std::abort();
    }
    return 0;
}
