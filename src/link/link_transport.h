// The link's connections, one class per kind, chosen once when the link opens: each knows
// how to open, close, drop stale bytes, write, wait until readable and read, how its wait
// is timed, and what an exception inside an attempt means. The link's one attempt loop and
// one wait loop (hecr_link.cpp) run on top of them. Private to the link.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/hecr_link.h"

namespace meridox::link::detail {

// How one poll of a wait goes: the readiness wait's slice, the pause after it, and how
// the polls use up the response time-out.
struct TWaitRules {
  std::chrono::milliseconds Slice{0};
  std::chrono::milliseconds Pause{0};
  // Clocked: the attempt ends when more than the time-out has passed on the clock since
  // the write or the last piece of an answer (a slow serial line may trickle). Counted:
  // each poll uses up `Step` of the time-out whatever it took, arrivals do not reset it,
  // and the attempt ends when the time-out is used up (at least one poll).
  bool Clocked = false;
  std::chrono::milliseconds Step{0};
};

enum class TReadiness { kReadable, kQuiet, kGone };

// An exception inside an attempt as the link records it.
struct TAttemptFailure {
  std::int32_t Code = 0;
  std::string Text;
  bool Always = false;  // recorded even when the exchange does not report (a refused write)
  std::string LogLine;  // an information line to log first, if any
};

// TCP client: connecting failed (the link records 12 with the host, port and this text).
class TConnectFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TLinkTransport {
 public:
  virtual ~TLinkTransport() = default;

  // The modes this class serves (cmUDP and cmUDPCC share one).
  virtual bool Serves(TConnMode mode) const = 0;
  // Opening needs the machine's network (the network modes, unless the host is this one).
  virtual bool NeedsNetwork() const { return false; }
  // True when the connection stands; false, recording nothing, when there is nothing to
  // stand for it (a released supplied socket). Throws TConnectFailure or, for anything
  // else, another exception.
  virtual bool Open(const TConnParams& params) = 0;
  virtual void Close() = 0;
  // Each exchange starts at the configured address (UDP follows an answer's sender).
  virtual void StartExchange(const TConnParams& /*params*/) {}
  // Drops whatever waits from an earlier exchange.
  virtual void Discard() = 0;
  // Still connected at the start of an attempt.
  virtual bool Alive() = 0;
  // Still there after a failure inside an attempt (a vanished serial port is not).
  virtual bool SurvivesFailure() { return Alive(); }
  virtual void Write(std::span<const std::uint8_t> frame) = 0;
  virtual TReadiness WaitReadable(std::chrono::milliseconds slice) = 0;
  // What has arrived; may be empty.
  virtual std::vector<std::uint8_t> Read() = 0;
  virtual TWaitRules Rules(bool pumped) const = 0;
  // An exception inside an attempt; nothing when it ends the exchange as a lost connection.
  virtual std::optional<TAttemptFailure> Failure(const std::exception& e) const = 0;
};

// The class for a mode.
std::unique_ptr<TLinkTransport> MakeTransport(TConnMode mode);

}  // namespace meridox::link::detail
