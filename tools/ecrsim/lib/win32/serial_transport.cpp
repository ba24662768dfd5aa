// Serial lines on Windows: a named COM port (one end of a virtual null-modem pair). The
// peer's rate cannot be read here; the port is opened at the listening rate.
#include <windows.h>

#include "transport.h"

namespace meridox::ecrsim {

namespace {

// Wraps the port handle that the listener owns, so a channel must not outlive its listener. It has
// no connection to drop (CanClose is false), and the rate it reports is the one it last set
// itself.
class ComChannel : public Channel {
 public:
  ComChannel(HANDLE handle, int speed) : handle_(handle), speed_(speed) {}

  ReadResult Read(std::chrono::milliseconds timeout) override {
    ReadResult result;
    COMMTIMEOUTS timeouts{};
    // After the first byte arrives, a gap of more than 5 ms ends the read; an idle line returns
    // empty after the caller's timeout. The timeouts are set on every call because each call may
    // pass a different timeout.
    timeouts.ReadIntervalTimeout = 5;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout.count());
    SetCommTimeouts(handle_, &timeouts);
    std::uint8_t buffer[4096];
    DWORD n = 0;
    // A failed read sleeps out the full timeout and returns an open, empty result, so the serving
    // loop keeps polling instead of spinning or dropping the line.
    if (!ReadFile(handle_, buffer, sizeof buffer, &n, nullptr)) {
      Sleep(static_cast<DWORD>(timeout.count()));
      return result;
    }
    result.bytes.assign(buffer, buffer + n);
    // The peer's rate cannot be read here, so any bytes that arrive are reported at the port's own
    // rate. For example, after FollowSpeed(9600) succeeds, they are reported as 9600; an empty
    // read reports 0.
    result.line_speed = n > 0 ? speed_ : 0;
    return result;
  }

  bool Write(const std::vector<std::uint8_t>& bytes) override {
    DWORD written = 0;
    // A partial write counts as a failure.
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  bool CanClose() const override { return false; }

  bool FollowSpeed(int speed) override {
    FlushFileBuffers(handle_);  // the answer at the old rate goes out first
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) {
      return false;
    }
    dcb.BaudRate = static_cast<DWORD>(speed);
    if (!SetCommState(handle_, &dcb)) {
      return false;
    }
    // Updated only after SetCommState succeeds; on failure, reads keep reporting the old rate.
    speed_ = speed;
    return true;
  }

 private:
  HANDLE handle_;  // owned by the listener
  int speed_;
};

class ComListener : public Listener {
 public:
  ComListener(HANDLE handle, int speed, std::string name)
      : handle_(handle), speed_(speed), name_(std::move(name)) {}
  ~ComListener() override { CloseHandle(handle_); }

  // There is one serial line, so the first call hands it out. Each later call sleeps out the
  // timeout and returns nullptr, which keeps the accept loop from spinning.
  std::unique_ptr<Channel> Accept(std::chrono::milliseconds timeout) override {
    if (handed_out_) {
      Sleep(static_cast<DWORD>(timeout.count()));
      return nullptr;
    }
    handed_out_ = true;
    return std::make_unique<ComChannel>(handle_, speed_);
  }

  std::string Address() const override { return name_; }

 private:
  HANDLE handle_;
  int speed_;
  std::string name_;
  bool handed_out_ = false;
};

}  // namespace

std::unique_ptr<Listener> OpenPty(int, std::string& error) {
  error = "pseudo-terminals are not available on Windows; use --com NAME";
  return nullptr;
}

std::unique_ptr<Listener> OpenSerialPort(const std::string& name, int speed, std::string& error) {
  // The device-namespace prefix turns a name such as COM5 into \\.\COM5.
  const std::wstring path = L"\\\\.\\" + std::wstring(name.begin(), name.end());
  // Share mode 0 opens the port exclusively, and without overlapped I/O, reads and writes block.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = name + ": cannot open (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(handle, &dcb);
  // Sets up a raw 8N1 line: binary mode, null bytes kept, no hardware or XON/XOFF flow control,
  // and RTS and DTR held on.
  dcb.BaudRate = static_cast<DWORD>(speed);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fNull = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (!SetCommState(handle, &dcb)) {
    error = name + ": cannot set the line (error " + std::to_string(GetLastError()) + ")";
    // No listener owns the handle yet, so it is closed here.
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<ComListener>(handle, speed, name);
}

}  // namespace meridox::ecrsim
