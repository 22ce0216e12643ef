/* TarScanner.cpp: GNU and POSIX tar headers, long names and link targets
 * of GNU tar, read block by block. */
#include "TarScanner.h"

#include <algorithm>
#include <cstring>

namespace {

/* Octal, or base 256 when the field's first bit is set. */
unsigned long long Number(const char *field, size_t length)
{
    // A first byte with its top bit set marks base 256: its low seven bits begin the value and
    // each following byte is shifted in eight bits at a time, so the bytes 0x80, 0x00 and then
    // 0x01, 0x00 in the last two places give 256.
    unsigned long long value = 0;
    if (static_cast<unsigned char>(field[0]) & 0x80) {
        value = static_cast<unsigned char>(field[0]) & 0x7f;
        for (size_t i = 1; i < length; i++)
            value = value << 8 | static_cast<unsigned char>(field[i]);
        return value;
    }
    // Octal: leading spaces are skipped and digits are read up to the first byte that is not 0 to
    // 7, such as the NUL or space that ends the field; "0000644" gives 6*64 + 4*8 + 4 = 420.
    size_t i = 0;
    while (i < length && field[i] == ' ')
        i++;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; i++)
        value = value * 8 + unsigned(field[i] - '0');
    return value;
}

std::string FieldText(const char *field, size_t length)
{
    // strnlen keeps a field that fills all its bytes with no NUL, taking it whole.
    return std::string(field, strnlen(field, length));
}

} // namespace

void TarScanner::Take(const char *bytes, size_t count)
{
    // total_ counts every byte given, including those after the end block or a fault, which the
    // loop below no longer reads.
    total_ += count;
    while (count > 0 && fault_.empty() && !ended_) {
        // Bytes go into the one block buffer across calls: with 500 bytes held and 100 given, 12
        // complete the block and the other 88 begin the next.
        size_t take = std::min(count, size_t(tarBlock) - filled_);
        std::memcpy(block_ + filled_, bytes, take);
        filled_ += take;
        bytes += take;
        count -= take;
        if (filled_ == tarBlock) {
            filled_ = 0;
            TakeBlock();
        }
    }
}

void TarScanner::Finish()
{
    if (!fault_.empty())
        return;
    // Without an all-zero block, an archive that stops cleanly at a header boundary gets no fault;
    // only no block at all, data still to skip or a partial block does.
    if (!ended_ && !sawBlock_)
        fault_ = "the payload's archive is empty";
    else if (!ended_ && (skip_ > 0 || filled_ > 0))
        fault_ = "the payload's archive ends inside a member";
}

void TarScanner::TakeBlock()
{
    sawBlock_ = true;
    // While skip_ is above zero, each block is member data or an extension's contents, not a
    // header; only 'L' and 'K' contents are kept.
    if (skip_ > 0) {
        // skip_ always comes from RoundUpToBlocks, so each part is a whole block and collected_
        // takes its padding too.
        unsigned long long part = std::min<unsigned long long>(skip_, tarBlock);
        if (collecting_)
            collected_.append(block_, size_t(part));
        skip_ -= part;
        if (skip_ == 0 && collecting_) {
            // c_str cuts the text at the first NUL, which drops the name's terminator and the
            // block's padding.
            std::string text = collected_.c_str(); /* up to its terminator */
            if (collecting_ == 'L') {
                longName_ = text;
                haveLongName_ = true;
            } else {
                longTarget_ = text;
                haveLongTarget_ = true;
            }
            collecting_ = 0;
        }
        return;
    }
    // One all-zero block ends the walk; tar's second zero block and anything after it are never
    // read, as Take stops once ended_ is set.
    if (std::all_of(block_, block_ + tarBlock, [](char c) { return c == '\0'; })) {
        ended_ = true;
        return;
    }
    if (!ChecksumMatches()) {
        // A bad checksum before any member or long name means the stream is not tar at all; later
        // it means a damaged header.
        fault_ = members_ == 0 && !haveLongName_ ? "the payload is not a tar archive"
                                                 : "the payload's archive has a damaged header";
        return;
    }
    unsigned long long size = Number(block_ + 124, 12);
    char type = block_[156];
    // Pax headers 'x' and 'g' set collecting_ to 0, so their contents are only skipped.
    if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
        /* Long names and targets come before their member; other extensions are skipped. */
        collecting_ = type == 'L' || type == 'K' ? type : 0;
        collected_.clear();
        skip_ = RoundUpToBlocks(size);
        // A zero-size long name has no blocks to collect, so the next block must be read as a
        // header.
        if (skip_ == 0)
            collecting_ = 0;
        return;
    }
    TarEntry entry;
    entry.type = type;
    entry.mode = Number(block_ + 100, 8);
    entry.size = size;
    entry.name = haveLongName_ ? longName_ : FieldText(block_, 100);
    // Only the POSIX magic "ustar\0" brings in the prefix at 345, joined with '/', and only
    // without a GNU long name.
    if (!haveLongName_ && std::memcmp(block_ + 257, "ustar\0", 6) == 0 && block_[345])
        entry.name = FieldText(block_ + 345, 155) + "/" + entry.name;
    entry.linkTarget = haveLongTarget_ ? longTarget_ : FieldText(block_ + 157, 100);
    // A long name or target applies to the next member alone.
    haveLongName_ = haveLongTarget_ = false;
    members_++;
    // The visitor may set its own fault; the generic one with the name is used only when it left
    // none.
    if (!visit_(entry, &fault_) && fault_.empty())
        fault_ = "the payload's archive holds a member that is refused: " + entry.name;
    /* Links, devices, directories and pipes carry no data, whatever their size field says. */
    skip_ = type >= '1' && type <= '6' ? 0 : RoundUpToBlocks(size);
}

bool TarScanner::ChecksumMatches() const
{
    // Every byte counts unsigned, the eight checksum bytes as spaces, and the total is compared
    // with the field read as octal.
    unsigned long sum = 0;
    for (int i = 0; i < tarBlock; i++)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block_[i]);
    return sum == Number(block_ + 148, 8);
}
