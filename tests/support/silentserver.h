// A server that takes every connection on a loopback port and never writes a byte: what a
// hung database server looks like to its clients. The connections stay open until the object
// ends.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qvtest {

class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Polled in short turns so that the end of the object is seen.
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard held(mutex_);
        if (peer >= 0) peers_.push_back(peer);
      }
    });
  }
  ~SilentServer() { HangUp(); }
  // Stops listening and closes the connections taken: their clients see the end of the stream,
  // and a client that tries again is refused.
  void HangUp() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard held(mutex_);
    for (int peer : peers_) close(peer);
    peers_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  SilentServer(const SilentServer &) = delete;
  SilentServer &operator=(const SilentServer &) = delete;

  // The port, 0 when the server could not listen.
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> peers_;
};

// Runs `call` on a thread of its own and waits up to `seconds` for it: true when it returned
// in time. When it did not, `release` runs (it makes the call return: a server resumed, a
// silent server's connections closed) and the call is waited for to its end, so that nothing
// of it outlives the test.
template <class Call, class Release>
bool ReturnsWithin(double seconds, Call call, Release release) {
  auto done = std::async(std::launch::async, call);
  const bool inTime = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  if (!inTime) release();
  done.wait();
  return inTime;
}

}  // namespace qvtest
