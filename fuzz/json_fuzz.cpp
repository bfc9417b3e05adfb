// Parse, write, parse again: the second tree must equal the first, and the
// compact and pretty texts of one tree must read back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (bool dups : {false, true}) {
        auto tree = cv::json::parse(text, cv::json::ParseOptions{.keep_duplicates = dups});
        if (!tree.ok())
            continue;
        for (bool pretty : {true, false}) {
            std::string out = cv::json::to_string(*tree, pretty);
            auto again = cv::json::parse(out, cv::json::ParseOptions{.keep_duplicates = dups});
            if (!again.ok() || !(*again == *tree)) {
                // NaN cannot arise from text, so equality must hold exactly.
                std::abort();
            }
            if (cv::json::to_string(*again, pretty) != out)
                std::abort();
        }
    }
    return 0;
}
