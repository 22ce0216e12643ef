/* x11-delay-proxy.cpp: a TCP relay between X clients and an X server that
 * holds every piece of data for a fixed delay in each direction, as a network
 * link would, and logs each request the server answered, for the remote
 * display benchmark (bench/remote-display.sh).
 *
 *     x11-delay-proxy LISTEN_DISPLAY SERVER_DISPLAY DELAY_MS LOG_FILE
 *
 * Clients connect to 127.0.0.1, port 6000 + LISTEN_DISPLAY (DISPLAY set to
 * 127.0.0.1:LISTEN_DISPLAY); "auto" takes the first free number from 50 on.
 * The number taken is printed on standard output. Each connection is relayed to the server at
 * 127.0.0.1, port 6000 + SERVER_DISPLAY. The log gets one line for every
 * reply or error, in the order the server sent them:
 *
 *     CONNECTION TIME_MS KIND SEQUENCE REQUEST WAITED
 *
 * KIND is "setup" (the connection's set-up reply), "reply" or "error";
 * REQUEST names the request answered (core name, or EXTENSION:MINOR);
 * WAITED is 1 when the client had sent nothing after that request by the
 * time the answer reached the relay: it was stopped waiting for the answer,
 * so the answer cost it a whole round trip. A reply to a request the client
 * sent further requests after (Xlib's asynchronous replies, a batch of atoms
 * asked at once) counts 0. Lines "open" and "close" frame a connection; a line
 * read from standard input is written to the log as "0 TIME_MS mark LINE", so
 * that a script can mark the moment it does something. Ends on SIGTERM or
 * SIGINT. */
#include "X11RequestNames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

static const int kQueryExtension = 98;

static long long NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static long long startNs;
static FILE *logFile;
static volatile sig_atomic_t stopRequested = 0;

static void RequestStop(int)
{
    stopRequested = 1;
}

static double ElapsedMs()
{
    return (NowNs() - startNs) / 1e6;
}

/* One direction of a relayed connection: what was read and is held back until
 * its time, then what is due but not yet written. */
struct Direction {
    int from = -1, to = -1;
    std::deque<std::pair<long long, std::string>> held;
    std::string due;
    bool ended = false;    /* the reading side closed */
    bool shutDown = false; /* ...and everything read has been passed on */
};

/* What the relay knows of a client's request, by sequence number. */
struct Request {
    unsigned char major = 0, minor = 0;
};

/* The byte streams of one connection, parsed as they pass: requests from the
 * client, replies, errors and events from the server. */
struct Connection {
    int id = 0;
    Direction up, down;
    bool bigEndian = false;
    bool requestSetupDone = false, replySetupDone = false;
    std::string upBuffer, downBuffer;   /* an unfinished header or short request */
    unsigned long long upSkip = 0, downSkip = 0; /* the rest of a long one */
    std::vector<Request> requests{Request()}; /* sequence numbers start at 1 */
    std::map<unsigned long long, std::string> queriedExtension; /* by sequence */
    std::map<int, std::string> extensionByMajor;
    unsigned long long lastAnswered = 0;
};

static unsigned Card16(const Connection &c, const unsigned char *p)
{
    return c.bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
}

static unsigned long Card32(const Connection &c, const unsigned char *p)
{
    return c.bigEndian ? (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                       : p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

static std::string RequestName(const Connection &c, const Request &r)
{
    if (r.major < 128)
        return CoreRequestName(r.major);
    auto known = c.extensionByMajor.find(r.major);
    std::string extension = known != c.extensionByMajor.end() ? known->second
                                                              : "Extension" + std::to_string(r.major);
    return ExtensionRequestName(extension, r.minor);
}

/* Passes over what is left of a long request or reply in the data read;
 * false when nothing is left to pass over. */
static bool Skip(unsigned long long *left, const char **data, size_t *length)
{
    if (*left == 0)
        return false;
    size_t n = *left < *length ? static_cast<size_t>(*left) : *length;
    *left -= n;
    *data += n;
    *length -= n;
    return true;
}

/* Consumes whole requests from the client's stream: counts sequence numbers
 * and keeps each request's opcodes. A long request's body is skipped as it
 * passes; only QueryExtension's body is read, for the extension's name. */
static void ParseRequests(Connection &c, const char *data, size_t length)
{
    while (length > 0) {
        if (Skip(&c.upSkip, &data, &length))
            continue;
        c.upBuffer.append(data, length);
        length = 0;
        for (;;) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(c.upBuffer.data());
            size_t have = c.upBuffer.size();
            if (!c.requestSetupDone) {
                if (have < 12)
                    break;
                c.bigEndian = p[0] == 'B';
                size_t total = 12 + ((Card16(c, p + 6) + 3) & ~3u) + ((Card16(c, p + 8) + 3) & ~3u);
                if (have < total)
                    break;
                c.requestSetupDone = true;
                c.upBuffer.erase(0, total);
                continue;
            }
            if (have < 4)
                break;
            unsigned long words = Card16(c, p + 2);
            size_t header = 4;
            if (words == 0) { /* a big request: the length follows in 32 bits */
                if (have < 8)
                    break;
                words = Card32(c, p + 4);
                header = 8;
            }
            size_t total = words * 4 < header ? header : words * 4;
            if (p[0] == kQueryExtension && have < total)
                break;
            Request request;
            request.major = p[0];
            request.minor = p[1];
            c.requests.push_back(request);
            if (p[0] == kQueryExtension) {
                size_t nameLength = Card16(c, p + 4);
                if (8 + nameLength <= total) {
                    /* One word in the log: "Generic Event Extension" has blanks. */
                    std::string name(reinterpret_cast<const char *>(p + 8), nameLength);
                    for (char &ch : name)
                        if (ch == ' ')
                            ch = '_';
                    c.queriedExtension[c.requests.size() - 1] = name;
                }
            }
            size_t taken = total < have ? total : have;
            c.upSkip = total - taken;
            c.upBuffer.erase(0, taken);
        }
    }
}

/* The full sequence number of an answer that carries its low 16 bits: the
 * latest request sent with those bits. */
static unsigned long long FullSequence(const Connection &c, unsigned low)
{
    unsigned long long last = c.requests.size() - 1;
    return last - ((last - low) & 0xffff);
}

static void LogAnswer(Connection &c, const unsigned char *p)
{
    unsigned long long sequence = FullSequence(c, Card16(c, p + 2));
    if (sequence == 0 || sequence >= c.requests.size())
        return;
    const Request &request = c.requests[sequence];
    bool waited = sequence == c.requests.size() - 1;
    const char *kind = "reply";
    if (p[0] == 0) {
        kind = "error";
        /* A request without a reply is not waited for, even if it was the last. */
        waited = waited && (request.major >= 128 || CoreRequestHasReply(request.major));
    } else if (sequence == c.lastAnswered) {
        return; /* a further reply of a request with several (ListFontsWithInfo) */
    }
    c.lastAnswered = sequence;
    if (p[0] == 1 && request.major == kQueryExtension && p[8]) {
        auto name = c.queriedExtension.find(sequence);
        if (name != c.queriedExtension.end())
            c.extensionByMajor[p[9]] = name->second;
    }
    std::fprintf(logFile, "%d %.3f %s %llu %s %d\n", c.id, ElapsedMs(), kind, sequence,
                 RequestName(c, request).c_str(), waited ? 1 : 0);
}

/* Consumes whole answers and events from the server's stream. */
static void ParseAnswers(Connection &c, const char *data, size_t length)
{
    while (length > 0) {
        if (Skip(&c.downSkip, &data, &length))
            continue;
        size_t need = c.replySetupDone ? 32 : 8;
        size_t n = need - c.downBuffer.size();
        if (n > length)
            n = length;
        c.downBuffer.append(data, n);
        data += n, length -= n;
        if (c.downBuffer.size() < need)
            continue;
        const unsigned char *p = reinterpret_cast<const unsigned char *>(c.downBuffer.data());
        if (!c.replySetupDone) {
            c.replySetupDone = true;
            c.downSkip = 4ULL * Card16(c, p + 6);
            std::fprintf(logFile, "%d %.3f setup 0 ConnectionSetup 1\n", c.id, ElapsedMs());
        } else {
            unsigned type = p[0] & 0x7f;
            if (type == 0 || type == 1)
                LogAnswer(c, p);
            if (type == 1 || type == 35) /* a reply, or a generic event: longer */
                c.downSkip = 4ULL * Card32(c, p + 4);
        }
        c.downBuffer.clear();
    }
}

static int ConnectToDisplay(int display)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + display));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        std::perror("x11-delay-proxy: connect to the server");
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

static void PrepareSocket(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

/* Reads what is there; false when the connection must be dropped. */
static bool ReadInto(Connection &c, Direction &d, long long delayNs)
{
    char buffer[65536];
    ssize_t n = read(d.from, buffer, sizeof buffer);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        d.ended = true;
        return true;
    }
    if (&d == &c.up)
        ParseRequests(c, buffer, static_cast<size_t>(n));
    else
        ParseAnswers(c, buffer, static_cast<size_t>(n));
    d.held.emplace_back(NowNs() + delayNs, std::string(buffer, static_cast<size_t>(n)));
    return true;
}

/* Moves what has waited long enough on and writes it; false on a write error. */
static bool PassOn(Direction &d, long long now)
{
    while (!d.held.empty() && d.held.front().first <= now) {
        d.due += d.held.front().second;
        d.held.pop_front();
    }
    while (!d.due.empty()) {
        ssize_t n = write(d.to, d.due.data(), d.due.size());
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        d.due.erase(0, static_cast<size_t>(n));
    }
    if (d.ended && d.held.empty() && !d.shutDown) {
        shutdown(d.to, SHUT_WR);
        d.shutDown = true;
    }
    return true;
}

/* Listens for clients of the display number, or with -1 of the first free one
 * from 50 on, and prints the number taken on standard output. */
static int Listen(int display)
{
    int first = display < 0 ? 50 : display, last = display < 0 ? 199 : display;
    for (int number = first; number <= last; ++number) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(fd, 16) == 0) {
            std::printf("%d\n", number);
            std::fflush(stdout);
            return fd;
        }
        close(fd);
    }
    std::perror("x11-delay-proxy: listen");
    std::exit(2);
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LISTEN_DISPLAY SERVER_DISPLAY DELAY_MS LOG_FILE\n", argv[0]);
        return 2;
    }
    int listenDisplay = std::strcmp(argv[1], "auto") == 0 ? -1 : std::atoi(argv[1]);
    int serverDisplay = std::atoi(argv[2]);
    long long delayNs = std::atoll(argv[3]) * 1000000LL;
    logFile = std::fopen(argv[4], "w");
    if (!logFile) {
        std::perror("x11-delay-proxy: log file");
        return 2;
    }
    setvbuf(logFile, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, RequestStop);
    signal(SIGINT, RequestStop);
    startNs = NowNs();
    int listener = Listen(listenDisplay);
    bool readStdin = true;
    std::string markLine;
    std::vector<std::unique_ptr<Connection>> connections;
    int nextId = 1;

    while (!stopRequested) {
        std::vector<struct pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        fds.push_back({readStdin ? 0 : -1, POLLIN, 0});
        long long now = NowNs(), wake = -1;
        for (auto &c : connections) {
            for (Direction *d : {&c->up, &c->down}) {
                fds.push_back({d->ended ? -1 : d->from, POLLIN, 0});
                fds.push_back({d->due.empty() ? -1 : d->to, POLLOUT, 0});
                if (!d->held.empty() && (wake < 0 || d->held.front().first < wake))
                    wake = d->held.front().first;
            }
        }
        struct timespec timeout = {0, 0};
        if (wake > now)
            timeout = {static_cast<time_t>((wake - now) / 1000000000LL),
                       static_cast<long>((wake - now) % 1000000000LL)};
        if (ppoll(fds.data(), fds.size(), wake < 0 ? nullptr : &timeout, nullptr) < 0 &&
            errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            int server = client >= 0 ? ConnectToDisplay(serverDisplay) : -1;
            if (server >= 0) {
                auto c = std::make_unique<Connection>();
                c->id = nextId++;
                PrepareSocket(client);
                PrepareSocket(server);
                c->up.from = c->down.to = client;
                c->up.to = c->down.from = server;
                std::fprintf(logFile, "%d %.3f open\n", c->id, ElapsedMs());
                connections.push_back(std::move(c));
            } else if (client >= 0) {
                close(client);
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0)
                readStdin = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    markLine += buffer[i];
                    continue;
                }
                std::fprintf(logFile, "0 %.3f mark %s\n", ElapsedMs(), markLine.c_str());
                markLine.clear();
            }
        }
        size_t slot = 2;
        now = NowNs();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection &c = **it;
            bool alive = true;
            for (Direction *d : {&c.up, &c.down}) {
                if (fds[slot].revents & (POLLIN | POLLHUP | POLLERR))
                    alive = ReadInto(c, *d, delayNs) && alive;
                slot += 2;
            }
            alive = alive && PassOn(c.up, now) && PassOn(c.down, now);
            if (!alive || (c.up.shutDown && c.down.shutDown)) {
                std::fprintf(logFile, "%d %.3f close\n", c.id, ElapsedMs());
                close(c.up.from);
                close(c.up.to);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::fclose(logFile);
    return 0;
}
