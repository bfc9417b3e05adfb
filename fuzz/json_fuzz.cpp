// Parse, write, parse again: the second tree must equal the first, and the
// compact and pretty texts of one tree must read back to it. The part of a
// text before its first fault is the whole tree when the text parses, and
// reads back from its own text like any other tree. A rewrite that keeps
// the text's own spelling of its values reads back to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/json/parse.hpp"
#include "cv/json/scalar_texts.hpp"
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
            if (!dups) {
                auto kept_texts = cv::json::parse(cv::json::keep_scalar_texts(text, out));
                if (!kept_texts.ok() || !(*kept_texts == *tree))
                    std::abort();
            }
        }
    }
    const cv::json::ParseOptions kept{.keep_duplicates = true};
    cv::json::Value head = cv::json::parse_head(text);
    auto whole = cv::json::parse(text, kept);
    if (whole.ok() && !(*whole == head))
        std::abort();
    auto back = cv::json::parse(cv::json::to_string(head, false), kept);
    if (!back.ok() || !(*back == head))
        std::abort();
    return 0;
}
