#pragma once
// What a successful edit command reports: its undo label (English, and a
// message key with named arguments for the translated label), the edges it
// created or changed, the open ends it made (where track goes on next
// first), how far it had to bend or stretch to close a joint, and warnings.
// Beside it, what the session's other steps report: a history step, a save
// and a change of vehicles. Remote clients get these as JSON, built from
// them at the edge (`reply_json`, cv/edit/session.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/layout/issue.hpp"
#include "cv/layout/track.hpp"

namespace cv::edit {

// mm and degrees left over where an operation closed a joint.
struct Deviation {
    double mm = 0;
    double deg = 0;
    bool operator==(const Deviation &) const = default;
};

// A warning of an edit: its English text, and a message key with named
// arguments for the translated one (no key: the English text is shown).
struct EditWarning {
    std::string text;
    std::string key;
    IssueArgs args;
    bool operator==(const EditWarning &) const = default;

    static EditWarning make(std::string key, IssueArgs args, std::string text) {
        return EditWarning{std::move(text), std::move(key), std::move(args)};
    }
};

// The English texts of `warnings`, in order.
std::vector<std::string> warning_texts(const std::vector<EditWarning> &warnings);

// Flex track was laid for `system`, which has none of its own: it has no
// part number, so the parts list counts it as untyped.
EditWarning untyped_flex_warning(std::string_view system);

struct EditOutcome {
    std::optional<Deviation> deviation;
    std::string label; // English; the undo step's label and a remote reply's "name"
    std::string key;   // "ed-…"; empty when the label has no translation
    IssueArgs args;    // the named arguments of `key`, in order
    std::vector<std::string> changed;
    std::vector<EdgeEnd> new_ends;
    std::vector<EditWarning> warnings;

    // Defined in the source, as the layout's are.
    EditOutcome() = default;
    EditOutcome(const EditOutcome &);
    EditOutcome(EditOutcome &&) noexcept;
    EditOutcome &operator=(const EditOutcome &);
    EditOutcome &operator=(EditOutcome &&) noexcept;
    ~EditOutcome();
    bool operator==(const EditOutcome &) const;

    static EditOutcome make(std::string label) {
        EditOutcome o;
        o.label = std::move(label);
        return o;
    }
    EditOutcome with_key(std::string k, IssueArgs a) && {
        key = std::move(k);
        args = std::move(a);
        return std::move(*this);
    }
};

// The label of the step that undo or redo went over.
struct Undone {
    std::string label;
    bool operator==(const Undone &) const = default;
};
struct Redone {
    std::string label;
    bool operator==(const Redone &) const = default;
};
// The files a save wrote: the layout file, and the trains file when its
// vehicles had changed.
struct Saved {
    std::filesystem::path layout;
    std::optional<std::filesystem::path> trains;
    bool operator==(const Saved &) const = default;
};
// The answer to "undo", "redo" or "save".
using HistoryOutcome = std::variant<Undone, Redone, Saved>;

// What a change of vehicles did: how many it picked, and the ids of those
// that changed, in file order.
struct VehiclesChanged {
    std::uint64_t picked = 0;
    std::vector<std::string> changed_ids;
    bool operator==(const VehiclesChanged &) const = default;
};

} // namespace cv::edit
