/*
 * Stands in for the edit host with a plan, trains and folder that tests set directly. Commands,
 * history actions and queries each leave a line in one shared call log, so a test can check what
 * reached the session and in which order.
 */
#pragma once
// A scripted edit session: commands whose "op" is "fail" fail, a change of
// vehicles answers alone, others rename the layout to the op's name so that
// the rebuilt simulator shows it.

#include <string>
#include <vector>

#include "cv/server/host.hpp"

namespace cv::server::test {

class FakeSession : public EditHost {
public:
    Layout plan;
    TrainsFile trains_file;
    std::optional<std::string> dir;
    // Entries go in before the outcome is known, so a refused "fail" shows as "apply fail"; a
    // command without a string op leaves none.
    std::vector<std::string> calls;

    const Layout &layout() const override { return plan; }
    const TrainsFile &trains() const override { return trains_file; }
    std::optional<std::string> folder() const override { return dir; }
    Result<Applied> apply(const json::Value &command) override {
        const json::Value *op = command.is_object() ? command.find("op") : nullptr;
        if (!op || !op->is_string())
            return fail("missing field `op`");
        if (op->as_string() == "set_vehicles") {
            calls.push_back("set_vehicles");
            return Applied{json::Value(json::make_object({{"vehicles", 0}})), false};
        }
        calls.push_back("apply " + op->as_string());
        if (op->as_string() == "fail")
            return fail("fail: nothing to do");
        // Reached only after the "fail" check, so a failing command leaves the plan's name as it
        // was.
        plan.name = op->as_string();
        return Applied{json::Value(json::make_object({{"applied", op->as_string()}}))};
    }
    Result<json::Value> history(std::string_view action) override {
        calls.push_back("history " + std::string(action));
        // The three known actions are only acknowledged: plan stays unchanged.
        if (action != "undo" && action != "redo" && action != "save")
            return fail("unknown history action " + std::string(action));
        return json::Value(json::make_object({{"done", std::string(action)}}));
    }
    json::Value run_query(std::string_view what, const json::Value &) override {
        calls.push_back("query " + std::string(what));
        return json::Value(json::make_object({{"from", "session"}}));
    }
};

} // namespace cv::server::test
