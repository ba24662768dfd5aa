// Whether the tests run on Windows, for what differs there by design and for known gaps
// kept visible as skips.
#pragma once

namespace meridox::testing {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

}  // namespace meridox::testing
