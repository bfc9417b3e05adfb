#include "cv/edit/command.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cv/json/parse.hpp"

namespace cv::edit {

namespace {

enum class Unit { mm, deg, none };

// What a number is, by the key it stands under: the keys name their unit.
Unit unit_of(std::string_view key) {
    if (key == "heading" || key == "deg" || key.ends_with("_deg"))
        return Unit::deg;
    constexpr std::string_view coordinates[] = {"x", "y", "z", "dx", "dy", "dz", "radius",
                                                "h_in", "h_out", "height_a", "height_b"};
    for (std::string_view c : coordinates)
        if (key == c)
            return Unit::mm;
    if (key.ends_with("_mm") || key.ends_with("_z") || key.starts_with("z_"))
        return Unit::mm;
    return Unit::none;
}

// One step of the path to a number: an object key or an array position.
struct Step {
    std::string_view key;
    std::size_t index = 0;
    bool is_index = false;
};

class Walk {
public:
    explicit Walk(std::string_view op) : op_(op) {}

    Status value(const json::Value &v) {
        switch (v.kind()) {
        case json::Kind::Object:
            for (const auto &m : v.as_object()) {
                path_.push_back(Step{m.key, 0, false});
                CV_TRY(value(m.value));
                path_.pop_back();
            }
            return {};
        case json::Kind::Array: {
            std::size_t i = 0;
            for (const json::Value &e : v.as_array()) {
                path_.push_back(Step{{}, i++, true});
                CV_TRY(value(e));
                path_.pop_back();
            }
            return {};
        }
        case json::Kind::Double:
            return number(v.as_double());
        case json::Kind::UInt:
            // Counts, indices and addresses are whole numbers of their own
            // types, checked where they are used; a port picks its point modulo
            // the count and is bounded here.
            if (key() == "port" && v.as_uint() > kMaxCommandPort)
                return fail(fmt::format("{}: {} {} is not within 0 to {}", op_, where(), v.as_uint(),
                                        kMaxCommandPort));
            return {};
        default:
            return {};
        }
    }

private:
    // The key the number stands under; for a list element, the list's key.
    std::string_view key() const {
        for (auto it = path_.rbegin(); it != path_.rend(); ++it)
            if (!it->is_index)
                return it->key;
        return {};
    }

    std::string where() const {
        std::string out;
        for (const Step &s : path_) {
            if (s.is_index) {
                out += fmt::format("[{}]", s.index);
            } else {
                if (!out.empty())
                    out += '.';
                out += s.key;
            }
        }
        return out;
    }

    Status number(double v) {
        switch (unit_of(key())) {
        case Unit::deg:
            if (!(std::abs(v) <= kMaxCommandAngle))
                return fail(fmt::format("{}: {} {}° is not within ±{}°", op_, where(), v,
                                        kMaxCommandAngle));
            return {};
        case Unit::mm:
            if (!(std::abs(v) <= kMaxCommandLength))
                return fail(fmt::format("{}: {} {} mm is not within ±{} mm", op_, where(), v,
                                        kMaxCommandLength));
            return {};
        case Unit::none:
            if (!(std::abs(v) <= kMaxCommandLength))
                return fail(fmt::format("{}: {} {} is not within ±{}", op_, where(), v,
                                        kMaxCommandLength));
            return {};
        }
        return {};
    }

    std::string_view op_;
    std::vector<Step> path_;
};

} // namespace

Status check_command_values(const EditCommand &cmd) {
    if (std::holds_alternative<Batch>(cmd) || std::holds_alternative<AddFlex>(cmd) ||
        std::holds_alternative<UpdateFlex>(cmd))
        return {};
    // The object form written from the command's description: every number
    // under its key. One that is not a number at all comes out as null and
    // is left to the operation, which says what it needs there.
    json::Writer w(false);
    w.set_check_text(true);
    json::write(w, cmd);
    // A command made in code from outside text (a recipe's line) may hold
    // bytes that no file or message can carry.
    if (!w.invalid_text_at().empty())
        return fail(fmt::format("{}: {} is not UTF-8 text", cmd.op_name(), w.invalid_text_at()));
    auto tree = json::parse(w.buffer());
    CV_CHECK(tree.ok(), "a written command parses");
    const json::Value *payload = &*tree;
    return Walk(cmd.op_name()).value(*payload);
}

} // namespace cv::edit
