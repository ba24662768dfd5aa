/*
 * File-name rules as Windows applies them: lengths count UTF-16 units, and names are compared
 * ordinally, ignoring case.
 */
#include <windows.h>

#include "platform/file_names.h"
#include "platform/win32/wide_text.h"

namespace meridox::platform {

std::size_t FileNameLength(std::string_view utf8_name) {
  return win32::Wide(utf8_name).size();
}

bool SameFileName(std::string_view a, std::string_view b) {
  const std::wstring wa = win32::Wide(a);
  const std::wstring wb = win32::Wide(b);
  // TRUE ignores case, so "Report.TXT" and "report.txt" match.
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                              static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace meridox::platform
