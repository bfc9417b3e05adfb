// Any bytes either fail to parse, or fail to decode with "not an edit
// command: ...", or decode to a command that the union's writer writes as a
// text that decodes again to the same command, and whose numbers are within
// their bounds or refused with a message that begins with the op.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cv/edit/command.hpp"
#include "cv/json/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto tree = cv::json::parse(text);
    if (!tree.ok())
        return 0;
    auto cmd = cv::edit::EditCommand::from_json(*tree);
    if (!cmd.ok()) {
        if (cmd.error().rfind("not an edit command: ", 0) != 0)
            std::abort();
        return 0;
    }
    const std::string written = cmd->to_text();
    auto again = cv::edit::EditCommand::from_text(written);
    if (!again.ok() || !(*again == *cmd))
        std::abort();
    auto bounds = cv::edit::check_command_values(*cmd);
    if (!bounds.ok() && bounds.error().rfind(std::string(cmd->op_name()) + ": ", 0) != 0)
        std::abort();
    return 0;
}
