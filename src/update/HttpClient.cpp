/*
 * Implements a small HTTP/1.0 and 1.1 GET client over a pluggable connector. Get parses the URL,
 * reuses the open connection only when host, port and keep-alive allow, and writes the request. It
 * then reads the status and headers through a Reader that buffers bytes in the client's pending_
 * string, within the per-read timeout and the overall request deadline. The body streams to a sink
 * by Content-Length, chunked encoding or read-to-close, with progress reported through the nested
 * BeginWork/Work/EndWork calls. Cookies from Set-Cookie headers are kept per lowercased host and
 * sent again to that host; ReadResponseFromBytes drives the same path over an in-memory
 * connection.
 */
#include "update/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "update/HttpErrors.h"

namespace zt {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Only spaces and tabs count as blanks; an all-blank text gives empty.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameWord(const std::string& value, const char* word) {
    return Lower(Trim(value)) == word;
}

// A decimal number of the whole (trimmed) text, or nullopt.
std::optional<int64_t> Decimal(const std::string& text, size_t maxDigits = 18) {
    // The digit limit keeps the value inside int64_t, since 18 digits stay below 2^63. A sign, an
    // inner blank or any other non-digit gives nullopt.
    const std::string t = Trim(text);
    if (t.empty() || t.size() > maxDigits) return std::nullopt;
    int64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The chunk size: hexadecimal up to the first blank; 0 when not a number.
int64_t ChunkSize(const std::string& line) {
    // Anything after the first space is ignored, and at most 15 hex digits keep the value below
    // 2^60. For example "1A" gives 26 and "zz" gives 0, which the chunked reader takes as the last
    // chunk.
    const std::string text = line.substr(0, line.find(' '));
    if (text.empty() || text.size() > 15) return 0;
    int64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

// Serves a fixed byte string as if the peer sent it; it holds only a reference, so the string must
// outlive it.
class MemoryConnection final : public HttpConnection {
public:
    explicit MemoryConnection(const std::string& bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t size, int) override {
        // Small pieces, so that lines and chunks straddle reads.
        const size_t n = std::min({size, bytes_.size() - at_, size_t(7 + at_ % 13)});
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }
    void Write(const std::string&) override {}
    // Closed once every byte has been handed out, so a finished exchange is not reused.
    bool PeerClosed() override { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

class MemoryConnector final : public HttpConnector {
public:
    explicit MemoryConnector(const std::string& bytes) : bytes_(bytes) {}
    // Each Connect starts a new connection at the first byte.
    std::unique_ptr<HttpConnection> Connect(const std::string&, int, int) override {
        return std::make_unique<MemoryConnection>(bytes_);
    }

private:
    const std::string& bytes_;
};

}  // namespace

// Example: "Example.com?q=1" has no scheme, so the protocol is http, the uri becomes "/?q=1" and
// the port 80. A port outside 1 to 65535 falls back to the protocol's default; only http and https
// have one, so another scheme without a valid port raises HttpUnknownProtocol.
HttpUrl ParseHttpUrl(const std::string& url) {
    HttpUrl out;
    std::string rest = url;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        out.protocol = Lower(rest.substr(0, scheme));
        rest = rest.substr(scheme + 3);
    }
    if (out.protocol.empty()) out.protocol = "http";
    const size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    out.uri = slash == std::string::npos ? "/" : rest.substr(slash);
    if (!out.uri.empty() && out.uri[0] == '?') out.uri = "/" + out.uri;
    // The last colon splits off the port, which is dropped from the host even when it is not a
    // valid number.
    const size_t colon = authority.rfind(':');
    std::optional<int64_t> port;
    if (colon != std::string::npos) {
        port = Decimal(authority.substr(colon + 1), 5);
        authority = authority.substr(0, colon);
    }
    out.host = authority;
    if (port && *port > 0 && *port < 65536) {
        out.port = int(*port);
    } else if (out.protocol == "http") {
        out.port = 80;
    } else if (out.protocol == "https") {
        out.port = 443;
    } else {
        throw HttpUnknownProtocol("Unknown Protocol");
    }
    return out;
}

// Names match regardless of case; the first matching header's trimmed value is returned, empty
// when none matches.
std::string HttpResponse::Header(const std::string& name) const {
    const std::string wanted = Lower(name);
    for (const std::string& line : rawHeaders) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == wanted)
            return Trim(line.substr(colon + 1));
    }
    return {};
}

// Buffered reading from the connection, within the client's time limits.
class HttpClient::Reader {
public:
    Reader(HttpClient& client, int readTimeout, std::optional<SteadyClock::time_point> deadline)
        : client_(client), readTimeout_(readTimeout), deadline_(deadline) {}

    // Reads more into the pending bytes; false when the peer has closed.
    bool Fill() {
        // With a deadline, the time left caps each read: a read timeout of 5000 ms with 1200 ms
        // left waits 1200, and a read timeout of 0 waits all that is left. No time left raises
        // HttpReadTimeout before reading.
        int timeout = readTimeout_;
        if (deadline_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  *deadline_ - SteadyClock::now())
                                  .count();
            if (left <= 0) throw HttpReadTimeout();
            timeout = timeout > 0 ? int(std::min<int64_t>(timeout, left)) : int(left);
        }
        char buffer[kBufferSize];
        // A read of 0 bytes is taken as the peer's close.
        const size_t n = client_.connection_->Read(buffer, sizeof buffer, timeout);
        if (n == 0) return false;
        client_.pending_.append(buffer, n);
        return true;
    }

    // A line without its line end; nullopt when the peer closed first.
    std::optional<std::string> ReadLine() {
        std::string& pending = client_.pending_;
        // Bytes already searched are not scanned again after each Fill.
        size_t searched = 0;
        for (;;) {
            const size_t end = pending.find('\n', searched);
            if (end != std::string::npos) {
                // The length limit raises whether the line end has arrived or the buffer grows
                // past the limit without one.
                if (end > kMaxLineLength) throw Exception("Max line length exceeded.");
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Both LF and CRLF line ends are accepted.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            if (pending.size() > kMaxLineLength) throw Exception("Max line length exceeded.");
            searched = pending.size();
            if (!Fill()) return std::nullopt;
        }
    }

    // `count` bytes to the sink as one piece of work. An orderly close
    // before the end ends the read when `tolerateClose`, else raises.
    void ReadExact(int64_t count, const std::function<void(const char*, size_t)>& sink,
                   bool tolerateClose) {
        // The work piece is ended by its destructor, even when the sink or a read throws.
        const WorkPiece piece(client_, count);
        int64_t done = 0;
        std::string& pending = client_.pending_;
        while (done < count) {
            if (pending.empty() && !Fill()) {
                // With tolerateClose a short body simply ends; bytes already passed to the sink
                // stay passed.
                if (tolerateClose) return;
                throw HttpConnectionClosed();
            }
            const size_t take = size_t(std::min<int64_t>(count - done, int64_t(pending.size())));
            sink(pending.data(), take);
            pending.erase(0, take);
            done += int64_t(take);
            // Progress is the running total of bytes in this piece.
            client_.Work(done);
        }
    }

    // Everything up to the peer's close, as one piece of work of count 0.
    void ReadToClose(const std::function<void(const char*, size_t)>& sink) {
        const WorkPiece piece(client_, 0);
        int64_t done = 0;
        std::string& pending = client_.pending_;
        for (;;) {
            if (!pending.empty()) {
                sink(pending.data(), pending.size());
                done += int64_t(pending.size());
                pending.clear();
                client_.Work(done);
            }
            if (!Fill()) return;
        }
    }

private:
    // One piece of work: begun here, ended however the read ends.
    struct WorkPiece {
        WorkPiece(HttpClient& c, int64_t count) : client(c) { client.BeginWork(count); }
        ~WorkPiece() { client.EndWork(); }
        HttpClient& client;
    };

    HttpClient& client_;
    int readTimeout_;
    std::optional<SteadyClock::time_point> deadline_;
};

// Without a connector the client uses sockets, giving that connector cancel_ so a cancel can reach
// it.
HttpClient::HttpClient(std::unique_ptr<HttpConnector> connector)
    : connector_(connector ? std::move(connector) : MakeSocketConnector(&cancel_)) {}

HttpClient::~HttpClient() = default;

void HttpClient::Disconnect() {
    connection_.reset();
    pending_.clear();
}

const std::map<std::string, std::string>& HttpClient::Cookies(const std::string& host) const {
    // A static empty map lets an unknown host get a reference without adding an entry.
    static const std::map<std::string, std::string> none;
    const auto it = cookies_.find(Lower(host));
    return it == cookies_.end() ? none : it->second;
}

std::string HttpClient::Get(const std::string& url) {
    std::string body;
    Get(url, [&](const char* data, size_t size) { body.append(data, size); });
    return body;
}

void HttpClient::Get(const std::string& url, const std::function<void(const char*, size_t)>& sink) {
    const HttpUrl target = ParseHttpUrl(url);
    // https is parsed but never connected; it raises before the open connection is touched.
    if (target.protocol == "https") throw Exception("IOHandler value is not valid");
    std::optional<SteadyClock::time_point> deadline;
    // The deadline covers the whole request, from connect through the last body byte; without one
    // only the per-read timeout applies.
    if (RequestTimeout > 0)
        deadline = SteadyClock::now() + std::chrono::milliseconds(RequestTimeout);

    // Prepare and connect.
    if (connection_ &&
        (Lower(target.host) != Lower(connectedHost_) || target.port != connectedPort_))
        Disconnect();
    // A connection is kept only for the same host (in any case) and port, when the previous
    // response allowed keep-alive and the peer has not closed it; otherwise a new one is made and
    // leftover bytes are dropped.
    if (connection_ && !response_.keepAlive) Disconnect();
    if (connection_ && connection_->PeerClosed()) Disconnect();
    if (!connection_) {
        // The connect timeout is capped by the request timeout; a ConnectTimeout of 0 or less
        // means the request timeout alone.
        int timeout = ConnectTimeout;
        if (RequestTimeout > 0)
            timeout = timeout > 0 ? std::min(timeout, RequestTimeout) : RequestTimeout;
        connection_ = connector_->Connect(target.host, target.port, timeout);
        connectedHost_ = target.host;
        connectedPort_ = target.port;
        pending_.clear();
    }

    // Send.
    std::string request =
        "GET " + target.uri + " HTTP/" + (ProtocolVersion10 ? "1.0" : "1.1") + "\r\n";
    // Headers with empty values are left out, so an empty Accept, User-Agent or cookie set sends
    // nothing.
    auto header = [&](const char* name, const std::string& value) {
        if (!value.empty()) request += std::string(name) + ": " + value + "\r\n";
    };
    if (ProtocolVersion10) header("Connection", "keep-alive");
    // The port is written only when it is not 80.
    header("Host",
           target.port == 80 ? target.host : target.host + ":" + std::to_string(target.port));
    header("Accept", Accept);
    header("User-Agent", UserAgent);
    const auto& cookies = Cookies(target.host);
    std::string cookieText;
    // Cookies go in name order, joined by "; ".
    for (const auto& [name, value] : cookies)
        cookieText += (cookieText.empty() ? "" : "; ") + name + "=" + value;
    header("Cookie", cookieText);
    request += "\r\n";
    connection_->Write(request);

    // Receive.
    response_ = HttpResponse{};
    Reader reader(*this, ReadTimeout, deadline);
    ReadResponseHead(reader);
    for (const std::string& line : response_.rawHeaders) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        if (name != "set-cookie" && name != "set-cookie2") continue;
        const std::string value = Trim(line.substr(colon + 1));
        // Only the name=value part before the first semicolon is kept, so attributes such as the
        // path are dropped. A pair without '=' or with an empty name is skipped, and a later
        // cookie of the same name replaces the earlier one.
        const std::string pair = value.substr(0, value.find(';'));
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || Trim(pair.substr(0, eq)).empty()) continue;
        cookies_[Lower(target.host)][Trim(pair.substr(0, eq))] = Trim(pair.substr(eq + 1));
    }

    const int code = response_.code;
    // Only a 2xx without Location counts as success; 204 has no body to read.
    if (code / 100 == 2 && response_.location.empty()) {
        if (code != 204) ReadBody(reader, sink);
    } else {
        // Not followed, not successful: the body is the error's text.
        std::string body;
        try {
            // The error body is read with its own 2-second read timeout, still under the request
            // deadline, and kept only until it reaches 1 MiB. Any failure while reading it is
            // ignored, so the status error is what is raised.
            Reader errorReader(*this, 2000, deadline);
            ReadBody(errorReader, [&](const char* data, size_t size) {
                if (body.size() < (1u << 20)) body.append(data, size);
            });
        } catch (const Exception&) {
        }
        throw HttpProtocolError(response_.statusLine, code, body);
    }
    // A response that did not allow keep-alive closes the connection now.
    if (!response_.keepAlive) Disconnect();
}

void HttpClient::ReadResponseHead(Reader& reader) {
    // Interim 100 responses are read and discarded until a final status arrives.
    do {
        std::optional<std::string> status = reader.ReadLine();
        if (!status) throw HttpConnectionClosed();
        HttpResponse response;
        response.statusLine = *status;
        const size_t blank = status->find(' ');
        if (blank != std::string::npos) {
            const size_t end = status->find(' ', blank + 1);
            // The code is the text between the first and second space; a missing or non-numeric
            // code gives -1.
            const std::optional<int64_t> code = Decimal(
                status->substr(blank + 1, end == std::string::npos ? end : end - blank - 1), 9);
            response.code = code ? int(*code) : -1;
        }
        // Headers up to the empty line; a close ends them too.
        for (;;) {
            const std::optional<std::string> line = reader.ReadLine();
            if (!line || line->empty()) break;
            response.rawHeaders.push_back(*line);
        }
        response.connection = response.Header("Connection");
        response.proxyConnection = response.Header("Proxy-Connection");
        response.contentType = response.Header("Content-Type");
        response.transferEncoding = response.Header("Transfer-Encoding");
        response.location = response.Header("Location");
        const std::string length = response.Header("Content-Length");
        // hasContentLength notes that the header is present at all, even when its value is not a
        // number.
        for (const std::string& l : response.rawHeaders)
            if (Lower(Trim(l.substr(0, l.find(':')))) == "content-length")
                response.hasContentLength = true;
        if (const auto n = Decimal(length)) response.contentLength = *n;
        response_ = std::move(response);
    } while (response_.code == 100);

    // HTTP/1.1 keeps the connection unless either header says close; HTTP/1.0 keeps it only when
    // either says keep-alive.
    if (!ProtocolVersion10)
        response_.keepAlive = !SameWord(response_.connection, "close") &&
                              !SameWord(response_.proxyConnection, "close");
    else
        response_.keepAlive = SameWord(response_.connection, "keep-alive") ||
                              SameWord(response_.proxyConnection, "keep-alive");
}

void HttpClient::ReadBody(Reader& reader, const std::function<void(const char*, size_t)>& sink) {
    // A length of at least 1 wins over chunked encoding; a Content-Length of 0, or one that is not
    // a number, reads no body.
    if (response_.contentLength >= 1) {
        reader.ReadExact(response_.contentLength, sink, true);
    } else if (Lower(response_.transferEncoding).find("chunked") != std::string::npos) {
        for (;;) {
            // Each chunk is a size line, that many bytes, then a line end; each chunk's bytes
            // count as a separate piece of work.
            const std::optional<std::string> line = reader.ReadLine();
            if (!line) throw HttpConnectionClosed();
            const int64_t size = ChunkSize(*line);
            if (size == 0) break;
            reader.ReadExact(size, sink, false);
            if (!reader.ReadLine()) throw HttpConnectionClosed();
        }
        // Only one line is read after the last chunk, which ends an empty trailer.
        reader.ReadLine();  // the end of the trailer
    } else if (!response_.hasContentLength) {
        // Without any length the body runs to the close, so the connection cannot be reused.
        reader.ReadToClose(sink);
        response_.keepAlive = false;
    }
}

void HttpClient::BeginWork(int64_t count) {
    // Only the outermost piece is reported; nested pieces only change the depth.
    if (workDepth_++ > 0) return;
    workDone_ = 0;
    if (OnWorkBegin) OnWorkBegin(TWorkMode::wmRead, count);
}

void HttpClient::Work(int64_t done) {
    // Progress is reported only at depth 1, so nested pieces send no updates.
    if (workDepth_ != 1) return;
    workDone_ = done;
    if (OnWork) OnWork(TWorkMode::wmRead, done);
}

void HttpClient::EndWork() {
    if (--workDepth_ > 0) return;
    if (OnWorkEnd) OnWorkEnd(TWorkMode::wmRead);
}

// Runs a full GET for a fixed URL with `bytes` as everything the server sends, and copies the
// parsed response out even when the exchange raises.
std::string ReadResponseFromBytes(const std::string& bytes, HttpResponse& response) {
    HttpClient client(std::make_unique<MemoryConnector>(bytes));
    std::string body;
    try {
        body = client.Get("http://fuzz.example/");
    } catch (...) {
        response = client.Response();
        throw;
    }
    response = client.Response();
    return body;
}

}  // namespace zt
