// A small HTTP server on 127.0.0.1 for client tests, on an ephemeral port with one thread per
// connection. It records each request line, and a handler picks each reply: normal, slow,
// held until release(), or garbage that is no HTTP. closedPort() gives a port where nothing
// listens, for a server that is down. Stopping (the destructor) wakes held replies, so it
// never waits long. The test owns the server; it must outlive the requests it answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

struct HttpTestReply {
    int status = 200;
    std::string body = "ok";
    std::chrono::milliseconds delay{0};  // waits this long before answering
    bool isHeld = false;                 // answers only after release()
    bool isGarbage = false;              // answers bytes that are no HTTP
};

class HttpTestServer {
  public:
    using Handler = std::function<HttpTestReply(const std::string& requestLine)>;

    explicit HttpTestServer(Handler replyFor = {}) : handler(std::move(replyFor)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, asSockaddr(&address), length) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, asSockaddr(&address), &length) != 0) {
            return;  // port() stays 0 and requests fail to connect
        }
        listeningPort = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~HttpTestServer() {
        {
            std::lock_guard lock(mutex);
            isStopping = true;
        }
        changed.notify_all();
        if (acceptor.joinable()) acceptor.join();
        for (std::thread& connection : connections)
            connection.join();
        if (listener >= 0) ::close(listener);
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return listeningPort; }
    std::string url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(listeningPort) + pathAndQuery;
    }

    std::vector<std::string> requestLines() const {
        std::lock_guard lock(mutex);
        return lines;
    }

    // True once `count` requests have arrived; false after `timeout`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return lines.size() >= count; });
    }

    void release() {
        {
            std::lock_guard lock(mutex);
            isReleased = true;
        }
        changed.notify_all();
    }

    // A loopback port with nothing listening on it.
    static int closedPort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        ::bind(probe, asSockaddr(&address), length);
        ::getsockname(probe, asSockaddr(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

  private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    static sockaddr* asSockaddr(sockaddr_in* address) {
        return reinterpret_cast<sockaddr*>(address);
    }

    bool stopping() {
        std::lock_guard lock(mutex);
        return isStopping;
    }

    void acceptLoop() {
        while (!stopping()) {
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                connections.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection) {
        // The head of the request, read for at most five seconds.
        std::string request;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (request.find("\r\n\r\n") == std::string::npos && !stopping() &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        const std::string requestLine = request.substr(0, request.find("\r\n"));
        {
            std::lock_guard lock(mutex);
            lines.push_back(requestLine);
        }
        changed.notify_all();

        const HttpTestReply reply = handler ? handler(requestLine) : HttpTestReply{};
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, reply.delay, [&] { return isStopping; });
            if (reply.isHeld) changed.wait(lock, [&] { return isStopping || isReleased; });
            if (isStopping) {
                lock.unlock();
                ::close(connection);
                return;
            }
        }
        const std::string answer =
            reply.isGarbage ? std::string("\x01\x02 this is no HTTP at all\r\n\r\n")
                            : "HTTP/1.1 " + std::to_string(reply.status) +
                                  " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(reply.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + reply.body;
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }

    Handler handler;
    int listener = -1;
    int listeningPort = 0;
    std::thread acceptor;
    std::vector<std::thread> connections;  // the acceptor's until it has been joined

    mutable std::mutex mutex;  // guards lines, isStopping, isReleased
    std::condition_variable changed;
    std::vector<std::string> lines;
    bool isStopping = false;
    bool isReleased = false;
};

}  // namespace enginetest
