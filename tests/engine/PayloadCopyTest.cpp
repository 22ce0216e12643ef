/* PayloadCopyTest.cpp: the extraction's copy loop on its own, without a
 * window: the bytes that reach the pipe, what the caller is told after every
 * chunk, the caller called back while the copy waits for a slow reader, a
 * reader that goes away early and a package that ends early. */
#include <gtest/gtest.h>

#include "PackageFixtures.h"
#include "PackageReader.h"
#include "PayloadCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using fixtures::TempDir;

namespace {

/* What the copy told its caller. */
struct Recorder {
    std::vector<off_t> sent;  /* after each chunk */
    off_t size = 0;           /* the payload size it was given each time */
    std::mutex lock;
    std::condition_variable waitedCondition;
    int waits = 0;            /* calls after a wait for the reader */
};

void NoteChunk(void *closure, off_t sent, off_t size)
{
    Recorder *recorder = static_cast<Recorder *>(closure);
    recorder->sent.push_back(sent);
    recorder->size = size;
}

void NoteWait(void *closure)
{
    Recorder *recorder = static_cast<Recorder *>(closure);
    std::lock_guard<std::mutex> hold(recorder->lock);
    recorder->waits++;
    recorder->waitedCondition.notify_all();
}

enum ReaderKind {
    READS_AT_ONCE,      /* takes every byte as it comes */
    READS_AFTER_WAITS,  /* starts only once the copy has waited three times */
    LEAVES_EARLY        /* takes the first leftEarlyAfter bytes, then closes its end */
};
constexpr size_t leftEarlyAfter = 100000;

struct CopyCase {
    const char *name;
    size_t payloadSize;
    ReaderKind reader;
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

/* The read end of the pipe, read by a thread of its own as the case says. */
class PipeReader {
public:
    PipeReader(int readEnd, ReaderKind kind, Recorder *recorder)
        : readEnd_(readEnd), thread_([this, kind, recorder] { Run(kind, recorder); })
    {
    }
    /* Called once the copy has returned and the write end is closed. */
    std::string Finish()
    {
        thread_.join();
        if (readEnd_ >= 0)
            close(readEnd_);
        return received_;
    }

private:
    void Run(ReaderKind kind, Recorder *recorder)
    {
        if (kind == READS_AFTER_WAITS) {
            std::unique_lock<std::mutex> hold(recorder->lock);
            recorder->waitedCondition.wait_for(hold, std::chrono::seconds(30),
                                               [recorder] { return recorder->waits >= 3; });
        }
        char buffer[65536];
        for (;;) {
            size_t want = sizeof buffer;
            if (kind == LEAVES_EARLY)
                want = std::min(want, leftEarlyAfter - received_.size());
            ssize_t got = want > 0 ? read(readEnd_, buffer, want) : 0;
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            received_.append(buffer, size_t(got));
        }
        if (kind == LEAVES_EARLY) {
            close(readEnd_);
            readEnd_ = -1;
        }
    }

    int readEnd_;
    std::string received_;
    std::thread thread_;
};

class PayloadCopyTest : public testing::Test {
protected:
    /* A reader that has gone must not end the test by SIGPIPE: as in the
     * extraction, writes into it fail instead. */
    void SetUp() override
    {
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &savedPipeAction_);
    }
    void TearDown() override { sigaction(SIGPIPE, &savedPipeAction_, nullptr); }

    /* Copies from the package at start with the given size claimed; returns
     * what CopyPayload returned and fills *received with what the reader got. */
    off_t Copy(int package, off_t start, off_t size, ReaderKind kind, std::string *received)
    {
        int ends[2];
        EXPECT_EQ(0, pipe2(ends, O_CLOEXEC));
        PipeReader reader(ends[0], kind, &recorder_);
        CopyHooks hooks;
        hooks.chunkDone = NoteChunk;
        hooks.waited = NoteWait;
        hooks.closure = &recorder_;
        off_t sent = CopyPayload(package, start, size, ends[1], hooks);
        close(ends[1]);
        *received = reader.Finish();
        return sent;
    }

    /* The payload bytes counted as sent after each chunk of 8192 bytes read,
     * when total bytes are read from the start position to the file's end. */
    static std::vector<off_t> ChunkCounts(size_t payloadSize, size_t total)
    {
        std::vector<off_t> counts;
        for (size_t read = 8192;; read += 8192) {
            counts.push_back(off_t(std::min(read, payloadSize)));
            if (read >= total)
                break;
        }
        return counts;
    }

    TempDir work_{"copy"};
    Recorder recorder_;
    struct sigaction savedPipeAction_;
};

class PayloadCopyCaseTest : public PayloadCopyTest,
                            public testing::WithParamInterface<CopyCase> {};

TEST_P(PayloadCopyCaseTest, SendsExactlyThePayloadAndReportsEveryChunk)
{
    const CopyCase &c = GetParam();
    std::string payload = fixtures::NoiseBytes(c.payloadSize, 7);
    std::string trailer = fixtures::Trailer(payload.size());
    std::string path = work_ / "package";
    fixtures::WritePackage(path, fixtures::FakeImage(), payload, trailer);
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    PackageStream package(LocatePayload(path.c_str(), &location, &fault));
    ASSERT_NE(nullptr, package.Get()) << PackageFaultText(fault);

    std::string received;
    off_t sent = Copy(fileno(package.Get()), ftello(package.Get()), location.size, c.reader,
                      &received);

    EXPECT_EQ(off_t(payload.size()), sent);
    std::string expected = c.reader == LEAVES_EARLY ? payload.substr(0, leftEarlyAfter) : payload;
    EXPECT_EQ(expected, received);
    /* Every chunk is reported, those holding trailer bytes too, the last one
     * with the whole payload counted. */
    EXPECT_EQ(ChunkCounts(payload.size(), payload.size() + trailer.size()), recorder_.sent);
    EXPECT_EQ(off_t(payload.size()), recorder_.size);
    if (c.reader == READS_AFTER_WAITS) {
        EXPECT_GE(recorder_.waits, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadCopyCaseTest,
    testing::Values(
        CopyCase{"Ordinary", 30000, READS_AT_ONCE},
        /* The last chunk holds only the trailer: nothing sent, still reported. */
        CopyCase{"MultipleOfChunk", 5 * 8192, READS_AT_ONCE},
        /* "\n40958\n" begins in the fifth chunk and ends in the sixth. */
        CopyCase{"TrailerAcrossChunks", 5 * 8192 - 2, READS_AT_ONCE},
        /* The pipe fills: the copy waits, and calls its caller back after each wait. */
        CopyCase{"SlowReader", 3 << 20, READS_AFTER_WAITS},
        /* The rest is read from the package, counted and never written. */
        CopyCase{"ReaderLeavesEarly", 3 << 20, LEAVES_EARLY}),
    [](const testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

/* A package cut short: the copy stops at its end and says how much it sent. */
TEST_F(PayloadCopyTest, PackageEndingEarlyGivesFewerBytes)
{
    std::string bytes = fixtures::NoiseBytes(20000, 3);
    std::string path = work_.WriteFile("short", bytes);
    int package = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(package, 0);

    std::string received;
    off_t sent = Copy(package, 0, off_t(bytes.size()) + 5000, READS_AT_ONCE, &received);
    close(package);

    EXPECT_EQ(off_t(bytes.size()), sent);
    EXPECT_EQ(bytes, received);
    EXPECT_EQ((std::vector<off_t>{8192, 16384, 20000}), recorder_.sent);
}

} // namespace
