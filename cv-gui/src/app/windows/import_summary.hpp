#pragma once
// What an import brought over and what it did not, condensed once from the
// importers' reports, the merge and the imported layout. A snapshot: later
// edits do not change it, except that joining the gaps clears `gaps`.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/server/plan_loader.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui {

// The window lists them in the order NotUnderstood, NotBroughtOver,
// Approximate, Note.
enum class ReportSection : std::uint8_t { Approximate, NotBroughtOver, Note, NotUnderstood };

struct ReportLine {
    std::string piece; // the source's part name; only on Approximate lines
    std::string text;  // finished and translated
    ReportSection section = ReportSection::Note;
    bool operator==(const ReportLine &) const = default;
};

struct LevelRow {
    std::string name; // "<plan> / <layer>", or the layer alone (may be empty)
    std::uint64_t edges = 0;
    double z_min = 0, z_max = 0; // mm, rail height at the edges' ends
    bool operator==(const LevelRow &) const = default;
};

struct ImportSummary {
    std::string format; // of the first plan that names one
    std::vector<LevelRow> levels;
    std::vector<ReportLine> lines; // plans in order, then seams, then the refit
    std::uint64_t objects = 0, pieces = 0;
    std::map<std::string, std::uint64_t> systems; // track system key → parts
    std::uint64_t ends_total = 0, ends_connected = 0;
    std::uint64_t open_ends = 0;
    std::uint64_t gaps = 0; // near misses of the imported layout
    bool operator==(const ImportSummary &) const = default;

    // Texts in the current language; `refitted` counts the pieces whose
    // heights the grade refit smoothed. Never fails.
    static ImportSummary build(const Layout &l, const tracklib::Library &lib,
                               std::span<const server::ImportReport> reports,
                               const std::optional<server::MergeSummary> &merge,
                               std::uint64_t refitted);
};

} // namespace cv::gui
