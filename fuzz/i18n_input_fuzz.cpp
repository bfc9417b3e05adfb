// What the user types into number fields, and catalogue text: neither the
// calculator nor the catalogue parser and formatter may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bundle.hpp"
#include "cv/i18n/numbers.hpp"
#include "fluent_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace cv::i18n;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)eval_expr(text);
    (void)parse_number(text);
    (void)parse_length(text);
    auto bundle = build_bundle("en", text);
    if (!bundle.ok())
        return 0;
    const std::vector<MessageArg> sets[] = {
        {}, {{"n", 1}, {"a", 2.5}}, {{"n", "true"}, {"on", "Red"}, {"a", ""}}};
    for (const Message &m : bundle->messages)
        for (const auto &args : sets) {
            std::string out;
            format_pattern(m.value, args, bundle->plural, out);
        }
    return 0;
}
