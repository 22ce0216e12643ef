/* TarScanner.h: walks a tar archive as its bytes arrive and hands each
 * member's header to a visitor. mkpackage reads payloads with it, so that
 * --check and --list do not depend on how a tar program prints. */
#ifndef VONTARO_TAR_SCANNER_H
#define VONTARO_TAR_SCANNER_H

#include <cstddef>
#include <functional>
#include <string>

enum { tarBlock = 512 };

/* The bytes a member's data takes in the archive: whole blocks. The scanner
 * skips them, and the product check counts them ahead of tar. */
inline unsigned long long RoundUpToBlocks(unsigned long long size)
{
    return (size + tarBlock - 1) / tarBlock * tarBlock;
}

/* One member as its header (and any long name before it) gives it. */
struct TarEntry {
    std::string name;
    std::string linkTarget;        /* symbolic and hard links */
    char type = '0';               /* the header's type flag */
    unsigned long long mode = 0;   /* permission bits */
    unsigned long long size = 0;   /* the size field */
};

class TarScanner {
public:
    /* The visitor returns false, with a fault, to stop the walk. */
    using Visitor = std::function<bool(const TarEntry &, std::string *fault)>;
    explicit TarScanner(Visitor visit) : visit_(std::move(visit)) {}

    void Take(const char *bytes, size_t count);
    /* Faults that show only at the end of the stream. */
    void Finish();
    const std::string &Fault() const { return fault_; }
    unsigned long long Total() const { return total_; }
    unsigned long Members() const { return members_; }

private:
    void TakeBlock();
    bool ChecksumMatches() const;

    Visitor visit_;
    char block_[tarBlock] = {};
    size_t filled_ = 0;
    unsigned long long skip_ = 0;
    unsigned long long total_ = 0;
    unsigned long members_ = 0;
    bool sawBlock_ = false;
    bool ended_ = false;
    char collecting_ = 0;          /* 'L' long name or 'K' long link target being read */
    std::string collected_;
    std::string longName_, longTarget_;
    bool haveLongName_ = false, haveLongTarget_ = false;
    std::string fault_;
};

#endif
