#pragma once
// The role a client takes with its Hello: Orvinta drives as a controller,
// the 3D and tablet viewers watch, cv-mcp edits.

#include <cstdint>
#include <string_view>

namespace cv::protocol {

// On the wire "controller", "viewer", "editor"; a Hello without a role asks
// for Controller.
enum class Role : std::uint8_t { Controller, Viewer, Editor };

// "Controller", "Viewer", "Editor": how log lines name a role. The wire
// name is `json::name` (codecs.hpp).
std::string_view role_label(Role r);

} // namespace cv::protocol
