// What the file system allows in a name, for names the program makes up itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace meridox::platform {

// The longest name of one folder entry on the usual local file systems, in the units
// FileNameLength counts.
inline constexpr std::size_t kMaxFileNameLength = 255;

// The length of a UTF-8 name as the system counts it: bytes on Linux, UTF-16 units on
// Windows.
std::size_t FileNameLength(std::string_view utf8_name);

// Whether two names (UTF-8) name the same entry of one folder: exactly equal on Linux,
// equal apart from letter case on Windows.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace meridox::platform
