#include "link/link_transport.h"

#include <algorithm>

#include "link/link_errors.h"
#include "platform/serial_port.h"
#include "platform/tcp_client.h"
#include "platform/udp_client.h"

namespace meridox::link::detail {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kNetworkSlice{10};
constexpr milliseconds kPause{2};
// The serial wait blocks on the port this long at a time instead of spinning. With a
// message pump to run between waits (a window thread) the slices stay short; without one
// a longer slice costs no latency (the wait ends when bytes arrive) and far less CPU.
constexpr milliseconds kSerialSlice{2};
constexpr milliseconds kSerialSliceNoPump{10};
constexpr milliseconds kConnectTimeOut{1000};

std::uint16_t LowPort(std::int32_t port) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(port) & 0xFFFFu);
}

bool EndsWithDotOne(const std::string& host) {
  return host.size() >= 2 && host.compare(host.size() - 2, 2, ".1") == 0;
}

// A weak reference that was ever given a target, expired or not.
template <typename T>
bool IsAssigned(const std::weak_ptr<T>& ref) {
  const std::weak_ptr<T> empty;
  return ref.owner_before(empty) || empty.owner_before(ref);
}

bool IsSocketAlive(const std::shared_ptr<TLinkSocket>& socket) {
  return socket != nullptr && socket->Connected();
}

TAttemptFailure Plain(const std::exception& e) {
  return {kLinkError, e.what(), false, {}};
}

class SerialTransport : public TLinkTransport {
 public:
  bool Serves(TConnMode mode) const override { return mode == TConnMode::cmCOM; }
  bool Open(const TConnParams& params) override {
    name_ = params.PortName;
    port_.Close();
    port_.Open(params.PortName, params.BaudRate);
    return true;
  }
  void Close() override { port_.Close(); }
  void Discard() override {
    std::vector<std::uint8_t> stale;
    while (port_.IsOpen() && port_.BytesWaiting() > 0) {
      stale.resize(port_.BytesWaiting());
      if (port_.Read(stale) == 0)
        break;
    }
  }
  bool Alive() override { return true; }
  bool SurvivesFailure() override { return platform::PortExists(name_); }
  void Write(std::span<const std::uint8_t> frame) override { port_.Write(frame); }
  TReadiness WaitReadable(milliseconds slice) override {
    return port_.WaitReadable(slice) && port_.BytesWaiting() > 0 ? TReadiness::kReadable
                                                                 : TReadiness::kQuiet;
  }
  std::vector<std::uint8_t> Read() override {
    std::vector<std::uint8_t> chunk(port_.BytesWaiting());
    chunk.resize(port_.Read(chunk));
    return chunk;
  }
  TWaitRules Rules(bool pumped) const override {
    return {pumped ? kSerialSlice : kSerialSliceNoPump, milliseconds(0), true, milliseconds(0)};
  }
  std::optional<TAttemptFailure> Failure(const std::exception& e) const override {
    TAttemptFailure failure = Plain(e);
    failure.LogLine = std::string("WriteDataCOM Error,") + e.what();
    return failure;
  }

 private:
  platform::SerialPort port_;
  std::string name_;
};

class UdpTransport : public TLinkTransport {
 public:
  bool Serves(TConnMode mode) const override {
    return mode == TConnMode::cmUDP || mode == TConnMode::cmUDPCC;
  }
  bool NeedsNetwork() const override { return true; }
  bool Open(const TConnParams& params) override {
    own_binding_ = params.Mode == TConnMode::cmUDPCC;
    StartExchange(params);
    if (own_binding_) {
      const std::shared_ptr<TUdpBinding> binding = params.Binding.lock();
      if (binding == nullptr)
        throw std::runtime_error("No socket binding supplied");
      client_.Bind(binding->IP, binding->Port);
    } else if (!client_.IsOpen()) {
      client_.Bind({}, 0);
    }
    return true;
  }
  // Only a supplied binding is given back: the link's own socket stays for the next open.
  void Close() override {
    if (own_binding_)
      client_.Close();
  }
  void StartExchange(const TConnParams& params) override {
    host_ = params.Host;
    port_ = LowPort(params.Port);
  }
  void Discard() override {
    std::uint8_t datagram[platform::UdpClient::kMaxDatagram];
    platform::UdpEndpoint sender;
    while (client_.IsOpen() && client_.WaitReadable(milliseconds(0)) &&
           client_.ReceiveFrom(datagram, sender) > 0) {
    }
  }
  bool Alive() override { return true; }
  void Write(std::span<const std::uint8_t> frame) override { client_.SendTo(frame, host_, port_); }
  TReadiness WaitReadable(milliseconds slice) override {
    return client_.WaitReadable(slice) ? TReadiness::kReadable : TReadiness::kQuiet;
  }
  // One datagram; its sender becomes the destination for the rest of the exchange.
  std::vector<std::uint8_t> Read() override {
    std::vector<std::uint8_t> datagram(platform::UdpClient::kMaxDatagram, 0);
    platform::UdpEndpoint sender;
    datagram.resize(client_.ReceiveFrom(datagram, sender));
    if (!datagram.empty()) {
      host_ = sender.host;
      port_ = sender.port;
    }
    return datagram;
  }
  TWaitRules Rules(bool) const override { return {kNetworkSlice, kPause, false, kNetworkSlice}; }
  std::optional<TAttemptFailure> Failure(const std::exception& e) const override {
    return Plain(e);
  }

 private:
  platform::UdpClient client_;
  bool own_binding_ = false;
  std::string host_;
  std::uint16_t port_ = 0;
};

class TcpClientTransport : public TLinkTransport {
 public:
  bool Serves(TConnMode mode) const override { return mode == TConnMode::cmTCPClient; }
  bool NeedsNetwork() const override { return true; }
  bool Open(const TConnParams& params) override {
    // With no host, or a ".1" host when the host application supplied a socket, the
    // supplied socket stands for the connection. Without a supplied socket a ".1" host (a
    // gateway-style address such as 192.168.1.1, or 127.0.0.1) is a register like any
    // other and is connected to.
    if (params.Host.empty() || (IsAssigned(params.Socket) && EndsWithDotOne(params.Host)))
      return !params.Socket.expired();
    client_.Disconnect();
    try {
      client_.Connect(params.Host, LowPort(params.Port), kConnectTimeOut);
    } catch (const std::exception& e) {
      throw TConnectFailure(e.what());
    }
    return true;
  }
  void Close() override { client_.Disconnect(); }
  void Discard() override {
    while (client_.Connected() && client_.WaitReadable(milliseconds(0)))
      client_.ReadAvailable();
  }
  bool Alive() override { return client_.Connected(); }
  void Write(std::span<const std::uint8_t> frame) override { client_.Write(frame); }
  TReadiness WaitReadable(milliseconds slice) override {
    return client_.WaitReadable(slice) ? TReadiness::kReadable : TReadiness::kQuiet;
  }
  std::vector<std::uint8_t> Read() override { return client_.ReadAvailable(); }
  TWaitRules Rules(bool) const override { return {kNetworkSlice, kPause, false, kNetworkSlice}; }
  std::optional<TAttemptFailure> Failure(const std::exception& e) const override {
    return TAttemptFailure{kLinkError, msg::ErrorText(msg::sSendData) + e.what(), false, {}};
  }

 private:
  platform::TcpClient client_;
};

// The supplied socket refused a write.
class SendRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SuppliedSocketTransport : public TLinkTransport {
 public:
  bool Serves(TConnMode mode) const override { return mode == TConnMode::cmTCP; }
  bool Open(const TConnParams& params) override {
    socket_ = &params.Socket;
    return true;
  }
  void Close() override {}
  void Discard() override {
    const std::shared_ptr<TLinkSocket> socket = socket_->lock();
    std::vector<std::uint8_t> stale;
    while (IsSocketAlive(socket) && socket->ReceiveLength() > 0) {
      stale.resize(static_cast<std::size_t>(socket->ReceiveLength()));
      if (socket->ReceiveBuf(stale) <= 0)
        break;
    }
  }
  // Each use holds the socket only while in use, so the owner's release takes effect
  // between polls.
  bool Alive() override { return IsSocketAlive(socket_->lock()); }
  void Write(std::span<const std::uint8_t> frame) override {
    const std::shared_ptr<TLinkSocket> socket = socket_->lock();
    if (IsSocketAlive(socket) && socket->SendBuf(frame) == -1)
      throw SendRefused(msg::ErrorText(msg::sSendData) + socket->LastErrorText());
  }
  // It cannot wait: it says whether bytes are waiting now, and the pause paces the polls.
  TReadiness WaitReadable(milliseconds) override {
    const std::shared_ptr<TLinkSocket> socket = socket_->lock();
    if (!IsSocketAlive(socket))
      return TReadiness::kGone;
    return socket->ReceiveLength() > 0 ? TReadiness::kReadable : TReadiness::kQuiet;
  }
  std::vector<std::uint8_t> Read() override {
    const std::shared_ptr<TLinkSocket> socket = socket_->lock();
    if (!IsSocketAlive(socket))
      return {};
    const int waiting = socket->ReceiveLength();
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::max(0, waiting)));
    const int n = socket->ReceiveBuf(chunk);
    chunk.resize(static_cast<std::size_t>(std::clamp(n, 0, std::max(0, waiting))));
    return chunk;
  }
  TWaitRules Rules(bool) const override { return {milliseconds(0), kPause, false, kPause}; }
  std::optional<TAttemptFailure> Failure(const std::exception& e) const override {
    if (dynamic_cast<const SendRefused*>(&e) != nullptr)
      return TAttemptFailure{kLinkSendError, e.what(), true, {}};
    return std::nullopt;  // anything else of the host's socket: the connection is lost
  }

 private:
  const std::weak_ptr<TLinkSocket>* socket_ = nullptr;  // the link's ConnParams.Socket
};

}  // namespace

std::unique_ptr<TLinkTransport> MakeTransport(TConnMode mode) {
  switch (mode) {
    case TConnMode::cmCOM:
      return std::make_unique<SerialTransport>();
    case TConnMode::cmUDP:
    case TConnMode::cmUDPCC:
      return std::make_unique<UdpTransport>();
    case TConnMode::cmTCPClient:
      return std::make_unique<TcpClientTransport>();
    case TConnMode::cmTCP:
      break;
  }
  return std::make_unique<SuppliedSocketTransport>();
}

}  // namespace meridox::link::detail
