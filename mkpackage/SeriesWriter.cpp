/* SeriesWriter.cpp: the archive cut where bzip2 -9 ends its blocks, each
 * piece compressed by libbz2 into a stream of its own on a worker thread,
 * the streams written in order by the thread that cuts. */
#include "SeriesWriter.h"

#include "StopSignal.h"

#include <bzlib.h>
#include <unistd.h>

#include <cerrno>

/* libbz2's block at level 9 holds this many bytes of its first pass before
 * it is full (100000 * 9 - 19); the run under way and the last run of a
 * stream may add up to 5 more, within the block's spare room. */
static constexpr unsigned blockCapacity = 899981;
/* Whole pieces in flight, for each thread: enough to keep every thread busy
 * while the first in order is still being compressed. */
static constexpr size_t piecesPerThread = 2;

size_t BlockFill::Fit(const unsigned char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (fill_ >= blockCapacity)
            return i;
        int byte = bytes[i];
        if (byte != last_ && run_ == 1) {
            fill_++;
            last_ = byte;
        } else if (byte != last_ || run_ == 255) {
            if (last_ < 256)
                fill_ += run_ < 4 ? run_ : 5;
            last_ = byte;
            run_ = 1;
        } else {
            run_++;
        }
    }
    return count;
}

SeriesWriter::SeriesWriter(int outputFd, unsigned threads)
    : output_(outputFd), threads_(threads)
{
    if (threads_ > 1) {
        for (unsigned i = 0; i < threads_; i++)
            workers_.emplace_back(&SeriesWriter::Work, this);
    }
}

SeriesWriter::~SeriesWriter()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
}

bool SeriesWriter::Take(const char *bytes, size_t count)
{
    while (count > 0) {
        if (!filling_ && spare_.empty()) {
            filling_ = std::make_unique<Piece>();
        } else if (!filling_) {
            filling_ = std::move(spare_.back());
            spare_.pop_back();
        }
        size_t fit = fill_.Fit(reinterpret_cast<const unsigned char *>(bytes), count);
        filling_->bytes.insert(filling_->bytes.end(), bytes, bytes + fit);
        bytes += fit;
        count -= fit;
        if (count > 0 && !EndPiece())
            return false;
    }
    return true;
}

bool SeriesWriter::Finish()
{
    return (!filling_ || EndPiece()) && WriteDone(0);
}

/* The block is full: its piece goes to be compressed, and the next starts. */
bool SeriesWriter::EndPiece()
{
    std::unique_ptr<Piece> piece = std::move(filling_);
    fill_.Clear();
    if (threads_ <= 1) {
        bool written = Compress(piece.get(), &memory_) && WriteStream(piece->stream);
        Recycle(std::move(piece));
        return written;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        pieces_.push_back(std::move(piece));
    }
    work_.notify_one();
    return WriteDone(threads_ * piecesPerThread);
}

/* Writes the streams compressed so far, in order, waiting for the first
 * until no more than keep pieces are left in flight. */
bool SeriesWriter::WriteDone(size_t keep)
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!pieces_.empty()) {
        Piece *first = pieces_.front().get();
        if (!first->done) {
            if (pieces_.size() <= keep)
                return true;
            done_.wait(hold, [first] { return first->done; });
        }
        if (first->failed)
            return false;
        std::unique_ptr<Piece> piece = std::move(pieces_.front());
        pieces_.pop_front();
        hold.unlock();
        if (!WriteStream(piece->stream))
            return false;
        Recycle(std::move(piece));
        hold.lock();
    }
    return true;
}

bool SeriesWriter::WriteStream(const std::vector<char> &stream)
{
    const char *out = stream.data();
    size_t left = stream.size();
    while (left > 0) {
        ssize_t count = write(output_, out, left);
        if (count < 0 && errno == EINTR && !stopSignal)
            continue;
        if (count <= 0 || stopSignal) {
            writeError_ = count < 0 ? errno : stopSignal ? EINTR : EIO;
            return false;
        }
        out += count;
        left -= size_t(count);
        written_ += static_cast<unsigned long long>(count);
    }
    return true;
}

/* A piece written, emptied for the next; the threads' own pieces in flight
 * bound how many are kept. */
void SeriesWriter::Recycle(std::unique_ptr<Piece> piece)
{
    piece->bytes.clear();
    piece->stream.clear();
    piece->taken = piece->done = piece->failed = false;
    spare_.push_back(std::move(piece));
}

/* A worker: compresses the first piece nobody has taken, until told to quit. */
void SeriesWriter::Work()
{
    Bzip2Memory memory;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        Piece *next = nullptr;
        work_.wait(hold, [this, &next] {
            for (const std::unique_ptr<Piece> &piece : pieces_) {
                if (!piece->taken) {
                    next = piece.get();
                    break;
                }
            }
            return quit_ || next;
        });
        if (quit_)
            return;
        next->taken = true;
        hold.unlock();
        bool compressed = Compress(next, &memory);
        hold.lock();
        next->failed = !compressed;
        next->done = true;
        done_.notify_all();
    }
}

/* One bzip2 stream at level 9 of the piece: one block, as the piece ends
 * where the block is full. */
bool SeriesWriter::Compress(Piece *piece, Bzip2Memory *memory)
{
    /* What libbz2 documents as enough for any input. */
    piece->stream.resize(piece->bytes.size() + piece->bytes.size() / 100 + 600);
    bz_stream bzip2{};
    memory->Lend(&bzip2);
    /* 900 k blocks, bzip2's default work factor. */
    if (BZ2_bzCompressInit(&bzip2, 9, 0, 0) != BZ_OK)
        return false;
    bzip2.next_in = piece->bytes.data();
    bzip2.avail_in = unsigned(piece->bytes.size());
    bzip2.next_out = piece->stream.data();
    bzip2.avail_out = unsigned(piece->stream.size());
    int result;
    do
        result = BZ2_bzCompress(&bzip2, BZ_FINISH);
    while (result == BZ_FINISH_OK && bzip2.avail_out > 0);
    piece->stream.resize(piece->stream.size() - bzip2.avail_out);
    BZ2_bzCompressEnd(&bzip2);
    return result == BZ_STREAM_END;
}
