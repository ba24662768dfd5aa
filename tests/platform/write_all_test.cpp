// The one write-all loop of the POSIX code, driven through its seam: each call's result is
// scripted (short writes, EINTR, EAGAIN, a failure), the descriptor is a real pipe.
#if !defined(_WIN32)

#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace meridox::platform::posix {
namespace {

using namespace std::chrono_literals;

// One scripted call: bytes taken, or -1 with this errno.
struct Step {
  // The number of bytes the call accepts, capped below at the size offered, or -1 with error set
  // as errno.
  ssize_t result;
  int error = 0;
};

struct WriteAllCase {
  const char* name;
  std::vector<Step> steps;  // the last one repeats
  bool pipe_full;           // the descriptor cannot take more (EAGAIN waits time out)
  WriteAllResult result;
  std::size_t calls;
  std::size_t written;  // bytes the script took, in order
  int error_after;      // errno after a failure
};

// The write end is made non-blocking so that Fill stops at a full pipe instead of blocking
// forever.
class PipeEnds {
 public:
  PipeEnds() {
    EXPECT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
  }
  ~PipeEnds() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  // The loop ends when write returns -1 (EAGAIN on the non-blocking end) or 0, which leaves the
  // pipe with no room for WriteAll's waits.
  void Fill() const {
    const std::vector<std::uint8_t> block(4096, 0x55);
    while (::write(fds_[1], block.data(), block.size()) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

class WriteAllTest : public ::testing::TestWithParam<WriteAllCase> {};

TEST_P(WriteAllTest, RetriesWhatMayBeRetriedAndStopsOnTheRest) {
  const WriteAllCase& c = GetParam();
  PipeEnds pipe;
  if (c.pipe_full)
    pipe.Fill();
  std::vector<std::uint8_t> data(10);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> taken;
  std::size_t calls = 0;
  const WriteCall scripted = [&](const std::uint8_t* bytes, std::size_t size) -> ssize_t {
    // The index is clamped so the last step repeats. In "would_block_and_stays_full", every call
    // after the first gets EAGAIN again.
    const Step& step = c.steps[std::min(calls, c.steps.size() - 1)];
    ++calls;
    if (step.result < 0) {
      errno = step.error;
      return -1;
    }
    // A step larger than what is left takes only the rest. In "short_writes", 3 and then 2 bytes
    // go first, so the {10} step takes the last 5, for 3 calls in all.
    const std::size_t n = std::min(size, static_cast<std::size_t>(step.result));
    taken.insert(taken.end(), bytes, bytes + n);
    return static_cast<ssize_t>(n);
  };
  // The real pipe is what WriteAll waits on after EAGAIN, within 20 ms. A filled pipe makes that
  // wait run out and gives kTimedOut after 2 calls.
  EXPECT_EQ(WriteAll(pipe.Write(), data, scripted, 20ms), c.result);
  EXPECT_EQ(calls, c.calls);
  ASSERT_EQ(taken.size(), c.written);
  // The bytes taken must be a prefix of data in order, so no byte is sent twice or skipped after a
  // short write or a retry.
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), data.begin()));
  // In "nothing_written" a return of 0 sets no errno, so only failures with a known errno are
  // checked here.
  if (c.result == WriteAllResult::kFailed && c.error_after != 0) {
    EXPECT_EQ(errno, c.error_after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, WriteAllTest,
    ::testing::Values(
        WriteAllCase{"whole", {{10}}, false, WriteAllResult::kDone, 1, 10, 0},
        WriteAllCase{"short_writes", {{3}, {2}, {10}}, false, WriteAllResult::kDone, 3, 10, 0},
        WriteAllCase{"interrupted",
                     {{-1, EINTR}, {-1, EINTR}, {10}},
                     false,
                     WriteAllResult::kDone,
                     3,
                     10,
                     0},
        WriteAllCase{"would_block_then_taken",
                     {{4}, {-1, EAGAIN}, {10}},
                     false,
                     WriteAllResult::kDone,
                     3,
                     10,
                     0},
        WriteAllCase{"would_block_and_stays_full",
                     {{4}, {-1, EAGAIN}},
                     true,
                     WriteAllResult::kTimedOut,
                     2,
                     4,
                     0},
        WriteAllCase{"peer_gone", {{5}, {-1, EPIPE}}, false, WriteAllResult::kFailed, 2, 5, EPIPE},
        WriteAllCase{"nothing_written", {{0}}, false, WriteAllResult::kFailed, 1, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WriteAll, PlainWriteCarriesEveryByteThroughAPipe) {
  PipeEnds pipe;
  const std::vector<std::uint8_t> data{1, 2, 3, 0, 255};
  // The five bytes fit easily into an empty pipe, so a single plain write should carry them all,
  // and reading them back proves they arrived in order.
  ASSERT_EQ(WriteAll(pipe.Write(), data, PlainWrite(pipe.Write()), 100ms), WriteAllResult::kDone);
  std::vector<std::uint8_t> back(data.size());
  ASSERT_EQ(::read(pipe.Read(), back.data(), back.size()), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, data);
}

}  // namespace
}  // namespace meridox::platform::posix

#endif
