#pragma once
// The tool side of the MCP server: the tool context handed to every call,
// the two tool tables, and the two dispatchers.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::mcp {

class SimClient;
class EditState;
struct NotRead;

// A sentence the answer carries besides the tool's own result: in the
// result object under `member` (a list), else beside it.
struct Note {
    std::string member;
    std::string text;
};

// What a tool call may use: made once at start, except for the two
// per-call members.
struct ToolContext {
    SimClient &sim;
    EditState &edit;
    // Set by the input reader when the assistant cancels the running call.
    const std::atomic<bool> *cancelled = nullptr;
    // Reports progress (seconds waited, seconds at most) when the call asked
    // for it with a progress token; empty otherwise.
    std::function<void(double, double)> progress;
    // The arguments the call's schema set aside (set by call_sim_tool).
    const std::vector<NotRead> *not_read = nullptr;
    std::vector<Note> notes;
    // Whether an overview gave the guide already, kept by the loop for the
    // whole process; none: every overview gives it.
    bool *guide_given = nullptr;

    // Why the argument `key` was set aside; none when it was read or not given.
    std::optional<std::string> not_read_reason(std::string_view key) const;

    bool is_cancelled() const { return cancelled && cancelled->load(); }
};

// A tool's JSON value, or the message shown to the assistant with isError.
using Outcome = Result<json::Value>;

// A query that the server or the session cannot answer is answered all the
// same, with an object whose `error` string is the reason: that reason
// becomes the tool's failure.
Outcome refusal_checked(Outcome r);

// The guide text and the paragraph that comes before it in `initialize`;
// what later overviews say in the guide's place.
extern const std::string_view kGuide;
extern const std::string_view kIntro;
extern const std::string_view kGuideGiven;

// The ten simulator entries of tools/list, then the thirty editing ones.
json::Value sim_tools();
json::Value editing_tools();
// The open-end schema with its description, and the vehicle filter.
json::Value end_schema(std::string_view description);
json::Value vehicle_filter_properties();

// Every tools/call: the arguments read by the tool's input schema (what is
// set aside is named in `ctx.notes` or in the refusal), then editing tools
// go on to call_editing_tool.
Outcome call_sim_tool(ToolContext &ctx, std::string_view name, const json::Value &args);
// The notes put into the tool's result: into an object, or beside another
// value; a failure's message gets them after it.
json::Value tool_result(const Outcome &r, const std::vector<Note> &notes);
Outcome sim_events(ToolContext &ctx, const json::Value &args);
Outcome sim_wait(ToolContext &ctx, const json::Value &args);

bool is_editing_tool(std::string_view name);
Outcome call_editing_tool(ToolContext &ctx, std::string_view name, const json::Value &args);

// mapping_propose on files.
Outcome mapping_propose(const json::Value &args);

} // namespace cv::mcp
