/*
 * Opens and uses TCP connections for the HTTP client with the system's socket calls, with every
 * wait bounded by a time limit and a cancel flag. `SocketConnector` resolves the host on a thread
 * of its own and tries each address in turn with a non-blocking connect that `WaitFor` bounds. The
 * first connection that opens is wrapped in a `SocketConnection`, which owns the descriptor. That
 * connection waits with `WaitFor` before each receive. Each wait, including the resolver's, looks
 * at the cancel flag at least every 100 ms.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "update/HttpConnection.h"
#include "update/HttpErrors.h"

namespace zt {

namespace {

// The longest single wait between two looks at the cancel flag.
constexpr int kSliceMs = 100;

// The message is the error number followed by the system's text for it.
[[noreturn]] void SocketError(int code) {
    throw HttpSocketError(code,
                          "Socket Error # " + std::to_string(code) + "\r\n" + std::strerror(code));
}

// Waits for `events` on fd up to timeoutMs (0: forever), in slices so that
// a cancel is noticed. False on time-out.
bool WaitFor(int fd, short events, int timeoutMs, const std::atomic<bool>* cancel) {
    using Clock = std::chrono::steady_clock;
    // With a zero limit the deadline is never consulted; the loop then polls in 100 ms slices
    // until the descriptor is ready or the flag is set.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cancel && cancel->load()) throw HttpReadTimeout("Cancelled.");
        int slice = kSliceMs;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return false;
            // The last slice is trimmed to the deadline: a limit of 250 ms polls for 100, 100 and
            // then 50 ms.
            slice = int(std::min<long long>(left, kSliceMs));
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, slice);
        // `poll` also reports hang-up and error as ready, so a closed or failed socket returns
        // true here and the following `recv` or `getsockopt` reports what happened.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) SocketError(errno);
    }
}

using AddressList = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// One name resolution, shared between the thread that waits for it and the
// thread that runs getaddrinfo (which cannot be interrupted).
struct Resolution {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int result = EAI_FAIL;
    addrinfo* found = nullptr;
    // Set by the waiter when it gives up; the resolver thread then frees its own result, since
    // nobody else will.
    bool abandoned = false;
};

// Resolves host within timeoutMs (0: as long as the resolver takes) and
// ends at once on a cancel. The resolver runs on a thread of its own, so a
// name server that never answers holds up neither a request's time limit
// nor a cancel; a resolution given up frees its result when it ends.
AddressList Resolve(const std::string& host, int port, int timeoutMs,
                    const std::atomic<bool>* cancel) {
    // Shared ownership keeps the state alive for the detached thread after this function has
    // returned or thrown.
    auto state = std::make_shared<Resolution>();
    std::thread([state, host, service = std::to_string(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard guard(state->lock);
        // Checked under the same lock the waiter takes to set it, so exactly one side frees the
        // address list.
        if (state->abandoned) {
            if (found) ::freeaddrinfo(found);
            return;
        }
        state->result = result;
        state->found = found;
        state->finished = true;
        state->done.notify_all();
    }).detach();

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock guard(state->lock);
    for (;;) {
        if (state->finished) break;
        const bool cancelled = cancel && cancel->load();
        if (cancelled || (timeoutMs > 0 && Clock::now() >= deadline)) {
            state->abandoned = true;
            if (cancelled) throw HttpReadTimeout("Cancelled.");
            throw HttpReadTimeout("Connect timed out.");
        }
        auto wake = Clock::now() + std::chrono::milliseconds(kSliceMs);
        if (timeoutMs > 0 && deadline < wake) wake = deadline;
        // Wakes at least every 100 ms, or at the deadline, to look at the cancel flag and the
        // time.
        state->done.wait_until(guard, wake);
    }
    // A failed lookup and an empty result are both reported as "Host not found.".
    if (state->result != 0 || !state->found) {
        if (state->found) ::freeaddrinfo(state->found);
        throw Exception("Host not found.");
    }
    return AddressList(state->found, ::freeaddrinfo);
}

class SocketConnection final : public HttpConnection {
public:
    SocketConnection(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel) {}
    ~SocketConnection() override { ::close(fd_); }

    size_t Read(char* buffer, size_t size, int timeoutMs) override {
        // A time-out here has the default text; a cancel comes from `WaitFor` as "Cancelled.".
        if (!WaitFor(fd_, POLLIN, timeoutMs, cancel_)) throw HttpReadTimeout();
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n >= 0) return size_t(n);
            if (errno == EINTR) continue;
            SocketError(errno);
        }
    }

    void Write(const std::string& bytes) override {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // `MSG_NOSIGNAL` turns a write to a closed peer into an error instead of a signal.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                SocketError(errno);
            }
            sent += size_t(n);
        }
    }

    bool PeerClosed() override {
        pollfd p{fd_, POLLIN, 0};
        // Looks without waiting; nothing pending means the peer is still there.
        if (::poll(&p, 1, 0) <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        char c;
        // Readable with nothing to read: the peer has closed.
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

private:
    int fd_;
    const std::atomic<bool>* cancel_;
};

class SocketConnector final : public HttpConnector {
public:
    explicit SocketConnector(const std::atomic<bool>* cancel) : cancel_(cancel) {}

    std::unique_ptr<HttpConnection> Connect(const std::string& host, int port,
                                            int timeoutMs) override {
        AddressList list = Resolve(host, port, timeoutMs, cancel_);
        addrinfo* found = list.get();
        // The starting value makes a list whose every address refuses the connection end with
        // "Connection refused.".
        int lastError = ECONNREFUSED;
        for (addrinfo* a = found; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            // The socket is non-blocking so that `connect` returns at once and the wait for it can
            // be bounded by the time limit and the cancel flag.
            int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (result != 0 && errno == EINPROGRESS) {
                bool ready = false;
                try {
                    // Each address gets the full limit, and a time-out or cancel ends the whole
                    // call instead of moving on to the next address.
                    ready = WaitFor(fd, POLLOUT, timeoutMs, cancel_);
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                if (!ready) {
                    ::close(fd);
                    throw HttpReadTimeout("Connect timed out.");
                }
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                // The socket's pending error gives the outcome of the connect that was in
                // progress; storing it in `errno` lets the code below treat both paths alike.
                result = error == 0 ? 0 : -1;
                errno = error;
            }
            // The socket goes back to blocking, since `Read` waits with `poll` before each `recv`.
            if (result == 0) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return std::make_unique<SocketConnection>(fd, cancel_);
            }
            lastError = errno;
            ::close(fd);
        }
        // Only when the last address tried refused the connection; any other last error becomes a
        // socket error.
        if (lastError == ECONNREFUSED) throw Exception("Connection refused.");
        SocketError(lastError);
    }

private:
    const std::atomic<bool>* cancel_;
};

}  // namespace

std::unique_ptr<HttpConnector> MakeSocketConnector(const std::atomic<bool>* cancel) {
    return std::make_unique<SocketConnector>(cancel);
}

}  // namespace zt
