/* HeaderScan.cpp: the raw tar headers of a payload, block by block: GNU
 * format only, octal numbers only, member types and long names as mkpackage
 * writes them, and nothing but zeros after the end-of-archive block. */
#include "HeaderScan.h"

#include <climits>
#include <cstring>
#include <algorithm>

namespace {

/* The numeric fields of a header: offset and length. */
struct NumberField {
    size_t offset, length;
};
constexpr NumberField numberFields[] = {{100, 8},  {108, 8},  {116, 8}, {124, 12},
                                        {136, 12}, {148, 8},  {329, 8}, {337, 8}};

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
        }
    }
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
        return;
    }
    TakeHeader();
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
    unsigned long long numbers[8];
    for (size_t i = 0; i < 8; i++) {
        const NumberField &field = numberFields[i];
        if (static_cast<unsigned char>(block_[field.offset]) & 0x80) {
            Refuse("a header with a base-256 number");
            return;
        }
        if (!ReadOctal(block_ + field.offset, field.length, &numbers[i])) {
            Refuse("a header with a malformed number");
            return;
        }
    }
    unsigned long long size = numbers[3];
    char type = block_[156];
    switch (type) {
    case 'x':
    case 'g':
        Refuse("a pax extended header");
        return;
    case 'S':
        Refuse("a sparse member");
        return;
    case 'M':
        Refuse("a multi-volume continuation header");
        return;
    case 'V':
        Refuse("a volume label");
        return;
    case 'L':
    case 'K':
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
        return;
    default:
        break;
    }
    if (!std::strchr("0123456", type) || type == '\0') {
        Refuse("a header of a type mkpackage does not write");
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
