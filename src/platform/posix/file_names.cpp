/*
 * On POSIX a name's length is its byte count, and names match only byte for byte.
 */
#include "platform/file_names.h"

namespace meridox::platform {

std::size_t FileNameLength(std::string_view utf8_name) {
  return utf8_name.size();
}

bool SameFileName(std::string_view a, std::string_view b) {
  return a == b;
}

}  // namespace meridox::platform
