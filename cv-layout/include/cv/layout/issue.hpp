#pragma once
// One finding of a check of the layout: the consistency check here and the
// design-rule, grade, clearance and other checks elsewhere all report in
// this record. An issue carries its English text for reports and the
// ignore list, and a message key with named arguments for translation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

// A number shown with exactly `decimals` digits after the decimal point.
struct IssueNum {
    double value = 0;
    unsigned decimals = 0;
    bool operator==(const IssueNum &) const = default;
};

struct IssueText {
    std::string text;
    bool operator==(const IssueText &) const = default;
};

// Tags "Num" and "Text".
using IssueArg = std::variant<IssueNum, IssueText>;
using IssueArgs = std::vector<std::pair<std::string, IssueArg>>;

// How serious a finding is; higher is more serious.
enum class Severity : std::uint8_t {
    hint,          // an open end, an open track end
    warning,       // a grade above the warning limit, a point without track
    contradiction, // a broken reference or a limit exceeded
};

struct Issue {
    std::optional<Vec3> at; // mm
    std::string object;     // id of the object the finding is about; first half of the ignore key
    std::string message;    // English, with its numbers; second half of the ignore key
    std::string check;      // the check group, e.g. "graph"
    std::string key;        // message key, empty when the issue has no translation
    IssueArgs args;
    Severity severity = Severity::hint;
    bool operator==(const Issue &) const = default;

    // An issue without position, check group or key.
    static Issue make(Severity severity, std::string object, std::string message);
    Issue with_check(std::string_view name) &&;
    Issue with_key(std::string_view key, IssueArgs args) &&;
};

// The value with exactly `decimals` digits after the point, English style.
std::string fmt_decimal(double value, unsigned decimals);

// The English catalogue text of a message key used by the layout checks;
// none for a key it does not know.
std::optional<std::string_view> english_message(std::string_view key);

// The text shown for an issue in English: its key's message with the
// arguments filled in when the key is known, else the stored message.
std::string english_text(const Issue &issue);

} // namespace cv
