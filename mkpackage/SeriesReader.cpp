/* SeriesReader.cpp: a series of bzip2 streams decompressed stream by stream
 * from the start, with the streams further on decompressed ahead by worker
 * threads from where they seem to begin. */
#include "SeriesReader.h"

#include "StopSignal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

enum { readBufferSize = 65536 };
/* The bytes one search for stream starts reads. */
constexpr size_t searchChunk = 1 << 20;
/* What begins each stream mkpackage writes: "BZh9" and the magic number of
 * the first block. */
constexpr char streamStart[] = "BZh91AY&SY";
constexpr size_t streamStartLength = sizeof streamStart - 1;
/* The most a worker keeps of one stream, which one block of mkpackage's
 * seldom reaches; a longer stream is decompressed by the caller's thread,
 * which keeps no more than its buffer. */
constexpr size_t guessedBytesLimit = 16 << 20;
/* Places decompressed ahead, for each worker, at most. */
constexpr size_t guessesPerWorker = 2;
/* The most one block decompresses to: 900000 bytes of the first pass, each
 * 5 of them a run of up to 259 bytes. */
constexpr unsigned long long blockOutputLimit = 900000ull / 5 * 259;

/* pread without a fault for a signal that is not a stop signal. */
ssize_t ReadAt(int fd, char *bytes, size_t count, off_t offset)
{
    ssize_t got;
    do
        got = pread(fd, bytes, count, offset);
    while (got < 0 && errno == EINTR && !stopSignal);
    return got;
}

} // namespace

/* A place where a stream seems to begin and what a worker made of it: the
 * whole stream's bytes and where it ended, or nothing usable. */
struct SeriesReader::Guess {
    explicit Guess(off_t at) : start(at) {}
    enum State { WAITING, TAKEN, DECOMPRESSED, USELESS };
    const off_t start;
    State state = WAITING;           /* changed under the reader's lock */
    off_t end = 0;
    std::vector<char> bytes;
    std::atomic<bool> dropped{false}; /* the place proved to be inside a stream */
};

SeriesReader::SeriesReader(int package, off_t offset, off_t size, unsigned threads)
    : package_(package), end_(offset + size), next_(offset), threads_(std::max(threads, 1u)),
      in_(readBufferSize), out_(readBufferSize), searchFrom_(offset)
{
    for (unsigned i = 1; i < threads_; i++)
        workers_.emplace_back(&SeriesReader::Work, this);
}

SeriesReader::~SeriesReader()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
        for (const std::shared_ptr<Guess> &guess : guesses_)
            guess->dropped = true;
    }
    work_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    if (decompressing_)
        BZ2_bzDecompressEnd(&bzip2_);
}

long SeriesReader::Next(const char **bytes)
{
    for (;;) {
        if (stopSignal || !fault_.empty())
            return -1;
        if (handing_) {
            size_t left = handing_->bytes.size() - handed_;
            if (left > 0) {
                *bytes = handing_->bytes.data() + handed_;
                handed_ += left;
                return long(left);
            }
            next_ = handing_->end;
            streams_++;
            handing_.reset();
            continue;
        }
        if (decompressing_) {
            long count = DecompressHere();
            if (count != 0) {
                *bytes = out_.data();
                return count;
            }
            continue;
        }
        if (next_ == end_)
            return 0;
        std::shared_ptr<Guess> guess = GuessAt(next_);
        if (guess && guess->state == Guess::DECOMPRESSED) {
            handing_ = guess;
            handed_ = 0;
        } else if (!StartHere()) {
            return -1;
        }
    }
}

void SeriesReader::Settle()
{
    unsigned long long more = 0;
    while (decompressing_ && fault_.empty() && more <= blockOutputLimit && !stopSignal) {
        long count = DecompressHere();
        if (count < 0)
            break;
        more += static_cast<unsigned long long>(count);
    }
}

/* Begins decompressing the stream at next_ in this thread. */
bool SeriesReader::StartHere()
{
    bzip2_ = bz_stream{};
    memory_.Lend(&bzip2_);
    if (BZ2_bzDecompressInit(&bzip2_, 0, 0) != BZ_OK) {
        fault_ = "cannot start decompressing the payload";
        return false;
    }
    decompressing_ = true;
    readFrom_ = next_;
    return true;
}

/* The next bytes of the stream decompressed in this thread into out_: their
 * count; 0 when the stream ended without more, and next_ is where the next
 * begins; -1 on a fault. */
long SeriesReader::DecompressHere()
{
    for (;;) {
        if (stopSignal)
            return -1;
        if (bzip2_.avail_in == 0 && readFrom_ < end_) {
            size_t want = size_t(std::min<off_t>(end_ - readFrom_, off_t(in_.size())));
            ssize_t got = ReadAt(package_, in_.data(), want, readFrom_);
            if (got <= 0) {
                fault_ = "the payload cannot be read";
                return -1;
            }
            readFrom_ += got;
            bzip2_.next_in = in_.data();
            bzip2_.avail_in = unsigned(got);
        }
        bzip2_.next_out = out_.data();
        bzip2_.avail_out = unsigned(out_.size());
        int result = BZ2_bzDecompress(&bzip2_);
        long produced = long(out_.size() - bzip2_.avail_out);
        if (result == BZ_STREAM_END) {
            next_ = readFrom_ - off_t(bzip2_.avail_in);
            BZ2_bzDecompressEnd(&bzip2_);
            decompressing_ = false;
            streams_++;
            return produced;
        }
        if (result != BZ_OK ||
            (produced == 0 && readFrom_ == end_ && bzip2_.avail_in == 0)) {
            if (result == BZ_DATA_ERROR_MAGIC)
                fault_ = streams_ == 0 ? "the payload is not a bzip2 stream"
                                       : "the payload holds bytes after a bzip2 stream that "
                                         "begin no bzip2 stream";
            else
                fault_ = "the payload is not a sound bzip2 stream";
            return -1;
        }
        if (produced > 0)
            return produced;
    }
}

/* What a worker made of the stream beginning at position, once it is done
 * with it; null when no worker took it, and then none will. Places before
 * position proved to be inside a stream and are dropped. */
std::shared_ptr<SeriesReader::Guess> SeriesReader::GuessAt(off_t position)
{
    if (workers_.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        while (!guesses_.empty() && guesses_.front()->start < position) {
            guesses_.front()->dropped = true;
            guesses_.pop_front();
        }
    }
    FindGuesses(position);
    std::unique_lock<std::mutex> hold(lock_);
    if (guesses_.empty() || guesses_.front()->start != position)
        return nullptr;
    std::shared_ptr<Guess> guess = guesses_.front();
    guesses_.pop_front();
    if (guess->state == Guess::WAITING) {
        /* Nobody started it: this thread is as quick. */
        guess->state = Guess::TAKEN;
        return nullptr;
    }
    done_.wait(hold, [&guess] { return guess->state != Guess::TAKEN; });
    return guess;
}

/* Searches on, from position at the earliest, for places where a stream
 * seems to begin, until the workers have enough of them. */
void SeriesReader::FindGuesses(off_t from)
{
    size_t wanted = workers_.size() * guessesPerWorker + 1;
    searchFrom_ = std::max(searchFrom_, from);
    searchBuffer_.resize(searchChunk + streamStartLength);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (guesses_.size() >= wanted || end_ - searchFrom_ < off_t(streamStartLength))
                return;
        }
        size_t want = size_t(std::min<off_t>(end_ - searchFrom_, off_t(searchBuffer_.size())));
        ssize_t got = ReadAt(package_, searchBuffer_.data(), want, searchFrom_);
        if (got < ssize_t(streamStartLength)) {
            /* Told, if it matters, when the stream is read here. */
            searchFrom_ = end_;
            return;
        }
        const char *bytes = searchBuffer_.data();
        size_t searched = size_t(got) - streamStartLength + 1;
        size_t at = 0;
        bool full = false;
        while (!full && at < searched) {
            const void *found = memmem(bytes + at, searched - at + streamStartLength - 1,
                                       streamStart, streamStartLength);
            if (!found)
                break;
            at = size_t(static_cast<const char *>(found) - bytes);
            {
                std::lock_guard<std::mutex> hold(lock_);
                guesses_.push_back(std::make_shared<Guess>(searchFrom_ + off_t(at)));
                full = guesses_.size() >= wanted;
            }
            work_.notify_one();
            at++;
        }
        searchFrom_ += off_t(full ? at : searched);
        if (full)
            return;
    }
}

/* A worker: decompresses the first place nobody has taken, as a whole
 * stream, until the reader ends. */
void SeriesReader::Work()
{
    std::vector<char> in(readBufferSize);
    Bzip2Memory memory;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        std::shared_ptr<Guess> guess;
        work_.wait(hold, [this, &guess] {
            for (const std::shared_ptr<Guess> &candidate : guesses_) {
                if (candidate->state == Guess::WAITING) {
                    guess = candidate;
                    break;
                }
            }
            return quit_ || guess;
        });
        if (quit_)
            return;
        guess->state = Guess::TAKEN;
        hold.unlock();

        bz_stream bzip2{};
        memory.Lend(&bzip2);
        bool whole = false;
        if (BZ2_bzDecompressInit(&bzip2, 0, 0) == BZ_OK) {
            off_t position = guess->start;
            size_t produced = 0;
            guess->bytes.resize(readBufferSize * 4);
            while (!guess->dropped && !stopSignal) {
                if (bzip2.avail_in == 0) {
                    size_t want = size_t(std::min<off_t>(end_ - position, off_t(in.size())));
                    ssize_t got = want > 0 ? ReadAt(package_, in.data(), want, position) : 0;
                    if (got <= 0)
                        break;
                    position += got;
                    bzip2.next_in = in.data();
                    bzip2.avail_in = unsigned(got);
                }
                if (produced == guess->bytes.size()) {
                    if (produced >= guessedBytesLimit)
                        break;
                    guess->bytes.resize(std::min(produced * 2, guessedBytesLimit));
                }
                bzip2.next_out = guess->bytes.data() + produced;
                bzip2.avail_out = unsigned(guess->bytes.size() - produced);
                int result = BZ2_bzDecompress(&bzip2);
                produced = guess->bytes.size() - bzip2.avail_out;
                if (result == BZ_STREAM_END) {
                    guess->end = position - off_t(bzip2.avail_in);
                    whole = true;
                    break;
                }
                if (result != BZ_OK)
                    break;
            }
            BZ2_bzDecompressEnd(&bzip2);
            guess->bytes.resize(whole ? produced : 0);
            if (!whole)
                guess->bytes.shrink_to_fit();
        }

        hold.lock();
        guess->state = whole ? Guess::DECOMPRESSED : Guess::USELESS;
        done_.notify_all();
    }
}
