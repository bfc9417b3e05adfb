#pragma once
// Files that a client asks to be written into one folder (a layout's
// reports beside it): a name counts by where it leads, not by how it is
// spelled, so "rules.html", "<folder>/rules.html" and "sub/../rules.html"
// are all the same file in the folder.

#include <filesystem>
#include <optional>

namespace cv {

// Where `name` leads: the name itself when absolute, else `folder / name`,
// with "." and ".." taken out and links followed as far as the path exists.
// None unless that lies strictly inside `folder`, resolved the same way
// (the folder itself is no file in it), or when either cannot be resolved.
// An empty folder is the current one.
std::optional<std::filesystem::path> path_inside_folder(const std::filesystem::path &folder,
                                                        const std::filesystem::path &name);

} // namespace cv
