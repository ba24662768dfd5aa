// Waits for something another thread or process brings about, within a bound that is no
// timing target (the sanitizer build and wine are slow).
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace meridox::testing {

// Polls until the condition holds or the time is up; the last look is after the limit.
// The polls start close together and spread out, so a quick result is seen at once and a
// slow one (an HTTP request per look) does not load the machine.
template <typename Condition>
bool Eventually(Condition condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause(1);
  while (std::chrono::steady_clock::now() < end) {
    if (condition())
      return true;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return condition();
}

}  // namespace meridox::testing
