#pragma once

// A TCP server on 127.0.0.1 that sends the first bytes of a file to the one client it accepts and
// then sends nothing more until it is destroyed: a network input whose reads block.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace playertest {

class TStallingServer {
public:
    // sendBytes 0: nothing at all is sent.
    TStallingServer(const std::string& file, int64_t sendBytes);
    ~TStallingServer();
    TStallingServer(const TStallingServer&) = delete;
    TStallingServer& operator=(const TStallingServer&) = delete;
    std::string URL() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    // Bytes the client has been sent so far.
    int64_t Sent() const { return sent_; }

private:
    void Run();

    std::string file_;
    int64_t sendBytes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    std::thread thread_;
};

} // namespace playertest
