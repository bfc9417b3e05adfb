#pragma once
// The way a read went, kept for a caller that shows a client the mistakes in
// what it sent (`ReadCtx::trail`): where the value the read refused stands,
// what its reader takes in plain words, and every member that no field
// reads, each as a path from the value read ("points[0].z", "nodes[0][1]";
// empty for that value itself). The readers of files leave it unset: they
// pay one test of a pointer per record and per list for it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::json {

struct ReadTrail {
    struct Refusal {
        std::string path;
        // A required member that was not given; the last step of `path` is its key.
        bool missing = false;
        // What the reader of the refused value, or of the missing member,
        // takes: "a number", "a list of strings", "an object {edge, end}".
        std::string wanted;
        Value found; // null for a missing member
    };
    // The first refusal, set by the innermost reader that met it.
    std::optional<Refusal> refusal;
    std::vector<std::string> skipped;

    // The steps to the value being read: keys, and "[i]" for elements.
    std::vector<std::string> steps;

    std::string path() const;
    // The path with `key` as one more step.
    std::string path_to(std::string_view key) const;

    // Each keeps only the first refusal.
    void refuse(std::string wanted, const Value &found);
    void refuse_at(std::string_view key, std::string wanted, const Value &found);
    void refuse_missing(std::string_view key, std::string wanted);
    void skip(std::string_view key) { skipped.push_back(path_to(key)); }
};

// The step of element `i` of a list: "[3]".
std::string element_step(std::size_t i);
// `path` one step further: "points" and "z" give "points.z", "points" and
// "[0]" give "points[0]"; an empty path gives the step alone.
std::string path_join(std::string_view path, std::string_view step);

} // namespace cv::json
