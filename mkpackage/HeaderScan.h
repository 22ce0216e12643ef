/* HeaderScan.h: reads the raw 512-byte headers of a decompressed payload as
 * its bytes go to libarchive, and refuses every form mkpackage does not
 * write: libarchive applies pax headers and decodes number forms without
 * telling, while GNU tar, which unpacks the payload, might read them
 * otherwise. What passes is plain GNU tar, which both read alike. */
#ifndef VONTARO_HEADER_SCAN_H
#define VONTARO_HEADER_SCAN_H

#include <cstddef>
#include <string>

enum { tarBlock = 512 };
/* GNU tar's record: it reads the archive a record at a time. */
constexpr int tarRecord = 20 * tarBlock;

/* The bytes a member's data takes in the archive: whole blocks. */
inline unsigned long long RoundUpToBlocks(unsigned long long size)
{
    return (size + tarBlock - 1) / tarBlock * tarBlock;
}

class HeaderScan {
public:
    /* The next bytes of the decompressed payload; after a fault the rest is
     * ignored. */
    void Take(const char *bytes, size_t count);
    /* Faults that show only at the end of the stream. */
    void Finish();
    const std::string &Fault() const { return fault_; }
    unsigned long long Total() const { return total_; }
    unsigned long Members() const { return members_; }

private:
    void TakeBlock();
    void TakeHeader();
    bool ReadNumbers(unsigned long long *size);
    void TakeLongName(char type, unsigned long long size);
    bool Refuse(const char *what);
    std::string MemberName() const;

    char block_[tarBlock] = {};
    size_t filled_ = 0;
    unsigned long long skip_ = 0;  /* data bytes of the last header still to come */
    bool collecting_ = false;      /* the data skipped is a long name */
    std::string longName_;         /* at most the system's path limit */
    bool haveLongName_ = false, haveLongTarget_ = false;
    unsigned long long total_ = 0;
    unsigned long long blocks_ = 0;       /* whole blocks taken */
    unsigned long long recordEnd_ = 0;    /* where the record of the end blocks ends */
    unsigned long members_ = 0;
    bool ended_ = false;           /* the end-of-archive block came */
    std::string fault_;
};

#endif
