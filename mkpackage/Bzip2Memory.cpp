/* Bzip2Memory.cpp: libbz2's allocations handed out again by size; a stream
 * asks for the same sizes as the one before it in the same thread. */
#include "Bzip2Memory.h"

#include <cstdlib>

Bzip2Memory::~Bzip2Memory()
{
    for (const Piece &piece : pieces_)
        std::free(piece.bytes);
}

void Bzip2Memory::Lend(bz_stream *stream)
{
    stream->bzalloc = Allocate;
    stream->bzfree = Free;
    stream->opaque = this;
}

void *Bzip2Memory::Allocate(void *memory, int count, int size)
{
    Bzip2Memory *self = static_cast<Bzip2Memory *>(memory);
    size_t wanted = size_t(count) * size_t(size);
    for (Piece &piece : self->pieces_) {
        if (!piece.lent && piece.size == wanted) {
            piece.lent = true;
            return piece.bytes;
        }
    }
    void *bytes = std::malloc(wanted);
    if (bytes)
        self->pieces_.push_back({wanted, bytes, true});
    return bytes;
}

void Bzip2Memory::Free(void *memory, void *bytes)
{
    Bzip2Memory *self = static_cast<Bzip2Memory *>(memory);
    for (Piece &piece : self->pieces_) {
        if (piece.bytes == bytes)
            piece.lent = false;
    }
}
