/* SeriesWriter.h: compresses the payload's archive into a series of bzip2
 * streams, one stream for each block that `bzip2 -9` would make of the same
 * bytes, on several threads, and writes the streams in order. bunzip2 reads
 * such a series as one stream; the bytes written depend only on the bytes
 * taken, never on the number of threads. */
#ifndef VONTARO_SERIES_WRITER_H
#define VONTARO_SERIES_WRITER_H

#include "Bzip2Memory.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/* How libbz2 fills a block at level 9 with the bytes of its first pass,
 * which turns each run of 4 to 255 equal bytes into 5: the place where
 * `bzip2 -9` ends a block, counted from the start of a stream. */
class BlockFill {
public:
    /* How many of the bytes still go into the block; fewer than count when
     * the block is full before them, and then the rest begins the next. */
    size_t Fit(const unsigned char *bytes, size_t count);
    void Clear() { *this = BlockFill(); }

private:
    unsigned fill_ = 0;   /* bytes in the block, the run under way left out */
    unsigned run_ = 0;    /* length of the run under way */
    int last_ = 256;      /* its byte; 256 before the first */
};

class SeriesWriter {
public:
    /* Streams go to outputFd from its current position, compressed by
     * threads threads; one thread compresses in the caller's. */
    SeriesWriter(int outputFd, unsigned threads);
    ~SeriesWriter();
    SeriesWriter(const SeriesWriter &) = delete;
    SeriesWriter &operator=(const SeriesWriter &) = delete;

    /* The next bytes to compress. False when a stream cannot be compressed
     * or written, or a stop signal came. */
    bool Take(const char *bytes, size_t count);
    /* Compresses and writes the rest. */
    bool Finish();
    /* The compressed bytes written so far. */
    unsigned long long Written() const { return written_; }
    /* errno of a failed write, 0 when none failed. */
    int WriteError() const { return writeError_; }

private:
    struct Piece {
        std::vector<char> bytes;       /* what the stream holds */
        std::vector<char> stream;      /* the compressed stream */
        bool taken = false, done = false, failed = false;
    };

    bool EndPiece();
    bool WriteDone(size_t keep);
    bool WriteStream(const std::vector<char> &stream);
    void Recycle(std::unique_ptr<Piece> piece);
    void Work();
    static bool Compress(Piece *piece, Bzip2Memory *memory);

    int output_;
    unsigned threads_;
    BlockFill fill_;
    std::unique_ptr<Piece> filling_;
    /* Pieces written, kept with their buffers for the next ones. */
    std::vector<std::unique_ptr<Piece>> spare_;
    Bzip2Memory memory_;             /* the compressor's when one thread compresses */
    /* Pieces handed to the threads, in the order of their streams. */
    std::deque<std::unique_ptr<Piece>> pieces_;
    std::mutex lock_;
    std::condition_variable work_, done_;
    bool quit_ = false;
    std::vector<std::thread> workers_;
    unsigned long long written_ = 0;
    int writeError_ = 0;
};

#endif
