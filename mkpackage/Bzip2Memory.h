/* Bzip2Memory.h: memory that libbz2 gets and gives back, kept for the next
 * stream in the same thread. A compressor at level 9 takes 7.6 MB and a
 * decompressor 3.6 MB; taken fresh for every one-block stream, they are new
 * pages each time, which the kernel has to clear and map. */
#ifndef VONTARO_BZIP2_MEMORY_H
#define VONTARO_BZIP2_MEMORY_H

#include <bzlib.h>

#include <cstddef>
#include <vector>

class Bzip2Memory {
public:
    Bzip2Memory() = default;
    ~Bzip2Memory();
    Bzip2Memory(const Bzip2Memory &) = delete;
    Bzip2Memory &operator=(const Bzip2Memory &) = delete;

    /* A stream, before its Init, that takes its memory from here. One
     * thread's streams only, one stream at a time. */
    void Lend(bz_stream *stream);

private:
    struct Piece {
        size_t size;
        void *bytes;
        bool lent;
    };
    static void *Allocate(void *memory, int count, int size);
    static void Free(void *memory, void *bytes);

    std::vector<Piece> pieces_;
};

#endif
