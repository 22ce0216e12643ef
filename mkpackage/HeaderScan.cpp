/* HeaderScan.cpp: the raw tar headers of a payload, block by block: GNU
 * format only, octal numbers only, member types and long names as mkpackage
 * writes them, nothing but zeros after the end-of-archive block, and
 * nothing at all after the record that holds the end-of-archive blocks. */
#include "HeaderScan.h"

#include <climits>
#include <cstring>
#include <algorithm>

namespace {

/* The numeric fields of a header: offset and length. The checksum's is
 * read, and checked, before these. */
struct NumberField {
    size_t offset, length;
};
constexpr NumberField sizeField = {124, 12};
constexpr NumberField numberFields[] = {{100, 8},  {108, 8},  {116, 8}, sizeField,
                                        {136, 12}, {329, 8},  {337, 8}};

/* Octal as GNU tar writes it: digits, ended by a NUL or a space, and nothing
 * after. An empty field reads as 0. */
bool ReadOctal(const char *field, size_t length, unsigned long long *value)
{
    size_t i = 0;
    *value = 0;
    while (i < length && field[i] == ' ')
        i++;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; i++)
        *value = *value * 8 + unsigned(field[i] - '0');
    for (; i < length; i++) {
        if (field[i] != '\0' && field[i] != ' ')
            return false;
    }
    return true;
}

} // namespace

void HeaderScan::Take(const char *bytes, size_t count)
{
    total_ += count;
    while (count > 0 && fault_.empty()) {
        size_t take = std::min(count, size_t(tarBlock) - filled_);
        std::memcpy(block_ + filled_, bytes, take);
        filled_ += take;
        bytes += take;
        count -= take;
        if (filled_ == tarBlock) {
            filled_ = 0;
            TakeBlock();
            blocks_++;
        }
    }
    /* tar stops reading at the end of that record and closes the pipe:
     * bunzip2, still writing, fails. Refused at once, so that what follows
     * is never decompressed, however much it is. */
    if (fault_.empty() && ended_ && total_ > recordEnd_)
        fault_ = "the payload holds data after the record that ends its archive";
}

void HeaderScan::Finish()
{
    if (!fault_.empty())
        return;
    if (total_ == 0)
        fault_ = "the payload's archive is empty";
    else if (!ended_)
        fault_ = "the payload's archive ends inside a member";
}

void HeaderScan::TakeBlock()
{
    if (skip_ > 0) {
        unsigned long long part = std::min<unsigned long long>(skip_, tarBlock);
        if (collecting_)
            longName_.append(block_, size_t(part));
        skip_ -= part;
        if (skip_ == 0 && collecting_) {
            longName_.resize(strnlen(longName_.c_str(), longName_.size()));
            collecting_ = false;
        }
        return;
    }
    bool zero = std::all_of(block_, block_ + tarBlock, [](char c) { return c == '\0'; });
    if (ended_) {
        /* GNU tar and libarchive stop at the first zero block; whatever
         * follows would be read by neither, or by one of them only. */
        if (!zero)
            fault_ = "the payload's archive holds data after its end";
        return;
    }
    if (zero) {
        if (haveLongName_ || haveLongTarget_)
            fault_ = "the payload's archive ends after a long name without its member";
        ended_ = true;
        /* The end is two zero blocks; the record holding the second ends
         * what tar reads. */
        unsigned long long secondEnd = (blocks_ + 2) * tarBlock;
        recordEnd_ = (secondEnd + tarRecord - 1) / tarRecord * tarRecord;
        return;
    }
    TakeHeader();
}

/* What a header of this type is, when mkpackage never writes such a header. */
static const char *ExtensionType(char type)
{
    switch (type) {
    case 'x':
    case 'g':
        return "a pax extended header";
    case 'S':
        return "a sparse member";
    case 'M':
        return "a multi-volume continuation header";
    case 'V':
        return "a volume label";
    default:
        return std::strchr("0123456LK", type) && type != '\0'
                   ? nullptr
                   : "a header of a type mkpackage does not write";
    }
}

void HeaderScan::TakeHeader()
{
    unsigned long sum = 0;
    for (int i = 0; i < tarBlock; i++)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block_[i]);
    unsigned long long recorded = 0;
    if (!ReadOctal(block_ + 148, 8, &recorded) || recorded != sum) {
        fault_ = members_ == 0 && !haveLongName_ ? "the payload is not a tar archive"
                                                 : "the payload's archive has a damaged header";
        return;
    }
    if (std::memcmp(block_ + 257, "ustar  ", 8) != 0) {
        Refuse("a header that is not in GNU tar's format");
        return;
    }
    unsigned long long size = 0;
    if (!ReadNumbers(&size))
        return;
    char type = block_[156];
    if (const char *extension = ExtensionType(type)) {
        Refuse(extension);
        return;
    }
    if (type == 'L' || type == 'K') {
        TakeLongName(type, size);
        return;
    }
    /* Only files carry data; a size elsewhere is read differently by
     * different programs. */
    if (type != '0' && size != 0) {
        Refuse("a member with data where tar expects none");
        return;
    }
    std::string name = MemberName();
    if (type == '0' && !name.empty() && name.back() == '/') {
        Refuse("a file whose name ends in a slash");
        return;
    }
    members_++;
    skip_ = RoundUpToBlocks(size);
    haveLongName_ = haveLongTarget_ = false;
}

/* Every numeric field in octal; the size field's value. */
bool HeaderScan::ReadNumbers(unsigned long long *size)
{
    for (const NumberField &field : numberFields) {
        unsigned long long value = 0;
        if (static_cast<unsigned char>(block_[field.offset]) & 0x80)
            return Refuse("a header with a base-256 number");
        if (!ReadOctal(block_ + field.offset, field.length, &value))
            return Refuse("a header with a malformed number");
    }
    return ReadOctal(block_ + sizeField.offset, sizeField.length, size);
}

/* A GNU long name or link target: its text is the data that follows, no
 * longer than a path may be, one of each before a member. */
void HeaderScan::TakeLongName(char type, unsigned long long size)
{
    if ((type == 'L' ? haveLongName_ : haveLongTarget_) || size == 0) {
        Refuse("a long name header mkpackage does not write");
        return;
    }
    if (size > PATH_MAX) {
        fault_ = "the payload's archive announces a name of " + std::to_string(size) +
                 " bytes, longer than the system's path limit";
        return;
    }
    skip_ = RoundUpToBlocks(size);
    if (type == 'L') {
        longName_.clear();
        collecting_ = true;
        haveLongName_ = true;
    } else {
        haveLongTarget_ = true;
    }
}

/* The member the header belongs to: the long name before it, or its own. */
std::string HeaderScan::MemberName() const
{
    if (haveLongName_)
        return longName_;
    return std::string(block_, strnlen(block_, 100));
}

bool HeaderScan::Refuse(const char *what)
{
    fault_ = std::string("the payload's archive holds ") + what +
             ", which mkpackage does not write: " + MemberName();
    return false;
}
