/* Descriptor.h: a file descriptor closed when its holder goes out of scope;
 * mkpackage's files and saved descriptors are held in one. */
#ifndef VONTARO_DESCRIPTOR_H
#define VONTARO_DESCRIPTOR_H

#include <unistd.h>

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

#endif
