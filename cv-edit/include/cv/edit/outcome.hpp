#pragma once
// What a successful edit command reports: its undo label (English, and a
// message key with named arguments for the translated label), the edges it
// created or changed, the open ends it made (where track goes on next
// first), how far it had to bend or stretch to close a joint, and warnings.

#include <optional>
#include <string>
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

struct EditOutcome {
    std::optional<Deviation> deviation;
    std::string label; // English; the undo step's label and a remote reply's "name"
    std::string key;   // "ed-…"; empty when the label has no translation
    IssueArgs args;    // the named arguments of `key`, in order
    std::vector<std::string> changed;
    std::vector<EdgeEnd> new_ends;
    std::vector<std::string> warnings; // English
    bool operator==(const EditOutcome &) const = default;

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

} // namespace cv::edit
