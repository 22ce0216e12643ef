/* SeriesReader.h: decompresses a payload that is a series of bzip2 streams,
 * each beginning where the one before it ends, giving exactly the bytes that
 * bunzip2 gives, or a fault where bunzip2 would fail or stop early. Streams
 * further on are decompressed ahead on worker threads from every byte-aligned
 * place where a stream seems to begin; what a worker decompressed is taken
 * only once the stream before has ended at exactly that place, and is thrown
 * away otherwise. A stream nobody decompressed ahead is decompressed by the
 * caller's thread. */
#ifndef VONTARO_SERIES_READER_H
#define VONTARO_SERIES_READER_H

#include "Bzip2Memory.h"

#include <bzlib.h>
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SeriesReader {
public:
    /* The series is the size bytes at offset in the package; threads
     * threads decompress it, one of them the caller's. */
    SeriesReader(int package, off_t offset, off_t size, unsigned threads);
    ~SeriesReader();
    SeriesReader(const SeriesReader &) = delete;
    SeriesReader &operator=(const SeriesReader &) = delete;

    /* The next decompressed bytes, valid until the next call: their count,
     * 0 at the end of the series, -1 on a fault or a stop signal. */
    long Next(const char **bytes);
    /* Once the caller stops taking bytes early: decompresses on, no further
     * than one block can reach, so that a damaged block which gave the last
     * bytes taken is told as such; a fault found is kept. */
    void Settle();
    /* What is wrong with the series; empty when nothing is. */
    const std::string &Fault() const { return fault_; }

private:
    struct Guess;

    long DecompressHere();
    bool StartHere();
    std::shared_ptr<Guess> GuessAt(off_t position);
    void FindGuesses(off_t from);
    void Work();

    int package_;
    off_t end_;                      /* the first byte after the payload */
    off_t next_;                     /* where the next stream begins */
    unsigned threads_;
    unsigned long streams_ = 0;      /* streams ended so far */
    std::string fault_;

    /* The stream decompressed by the caller's thread. */
    bz_stream bzip2_{};
    Bzip2Memory memory_;
    bool decompressing_ = false;
    off_t readFrom_ = 0;             /* its next byte to read */
    std::vector<char> in_, out_;

    /* The stream a worker decompressed, being handed out. */
    std::shared_ptr<Guess> handing_;
    size_t handed_ = 0;

    /* Places where a stream seems to begin, in order, with what the workers
     * made of them. */
    std::deque<std::shared_ptr<Guess>> guesses_;
    off_t searchFrom_;               /* the first byte not yet searched */
    std::vector<char> searchBuffer_;
    std::mutex lock_;
    std::condition_variable work_, done_;
    bool quit_ = false;
    std::vector<std::thread> workers_;
};

#endif
