/*
 * A loopback TCP server that feeds a client part of a file and then stalls. The constructor opens
 * a listener on a port the system picks and starts Run on its own thread. Run accepts one client,
 * sends up to sendBytes of the file, then keeps the connection open without sending until the
 * destructor sets stop_ and joins. sent_ and stop_ are atomic because the test thread reads and
 * sets them while Run is running.
 */
#include "StallingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace playertest {

TStallingServer::TStallingServer(const std::string& file, int64_t sendBytes)
    : file_(file), sendBytes_(sendBytes) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from value-initialisation, so the system assigns a free port, which
    // getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&TStallingServer::Run, this);
}

TStallingServer::~TStallingServer() {
    // Run checks stop_ at least every 50 ms, so the join below returns promptly.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void TStallingServer::Run() {
    pollfd wait{listener_, POLLIN, 0};
    // A 50 ms poll lets stop_ be noticed while no client has arrived.
    while (!stop_ && ::poll(&wait, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> buffer(65536);
    while (!stop_ && sent_ < sendBytes_ && in) {
        // Reads no more than the bytes still allowed. With sendBytes 0 the loop never runs.
        in.read(buffer.data(), std::min<int64_t>(buffer.size(), sendBytes_ - sent_));
        const ssize_t n = in.gcount();
        // MSG_NOSIGNAL makes a closed peer give an error instead of a signal. A short or failed
        // send ends the sending.
        if (n <= 0 || ::send(client, buffer.data(), n, MSG_NOSIGNAL) != n) break;
        sent_ += n;
    }
    // The connection stays open with nothing more sent, so the client's reads block.
    while (!stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(client);
}

} // namespace playertest
