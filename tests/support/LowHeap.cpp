/* LowHeap.cpp: a memory allocator preloaded into programs under black-box test
 * so that every heap block lies below 2 GiB. The editres protocol carries
 * widget ids as 32 bits; the toolkit compares them with its full widget
 * pointers, so only a program whose widgets sit at low addresses can be asked
 * for a widget's geometry or resources. The program itself is unchanged.
 *
 * Blocks come from one region mapped with MAP_32BIT: power-of-two size classes
 * with free lists, big blocks mapped on their own. Single lock, no release of
 * small blocks to the system: test programs are short-lived. */
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

/* Every block starts with this header, 16 bytes, so user data stays aligned. */
struct Header {
    std::uint32_t kind;    /* kSmall, kBig or kAligned */
    std::uint32_t offset;  /* kAligned: distance back to the real block's data */
    std::uint64_t size;    /* usable bytes (kSmall: the class size) */
};
static_assert(sizeof(Header) == 16, "header keeps 16-byte alignment");

enum : std::uint32_t { kSmall = 0x10e1, kBig = 0x10e2, kAligned = 0x10e3 };

const int kClasses = 21;                /* 16 bytes to 16 MiB */
const std::size_t kBigLimit = std::size_t(16) << 20;
const std::size_t kRegionSizes[] = {std::size_t(1) << 30, std::size_t(256) << 20,
                                    std::size_t(64) << 20};

char *regionNext = nullptr;
char *regionEnd = nullptr;
void *freeLists[kClasses];
volatile int lockWord = 0;

struct Lock {
    Lock()
    {
        while (__atomic_exchange_n(&lockWord, 1, __ATOMIC_ACQUIRE))
            ;
    }
    ~Lock() { __atomic_store_n(&lockWord, 0, __ATOMIC_RELEASE); }
};

void *MapLow(std::size_t size)
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int ClassOf(std::size_t size)
{
    int c = 0;
    std::size_t classSize = 16;
    while (classSize < size) {
        classSize <<= 1;
        ++c;
    }
    return c;
}

void *AllocateLocked(std::size_t size)
{
    if (size > kBigLimit) {
        std::size_t total = size + sizeof(Header);
        Header *h = static_cast<Header *>(MapLow(total));
        if (!h)
            return nullptr;
        h->kind = kBig;
        h->offset = 0;
        h->size = size;
        return h + 1;
    }
    int c = ClassOf(size);
    std::size_t classSize = std::size_t(16) << c;
    if (void *block = freeLists[c]) {
        freeLists[c] = *static_cast<void **>(block);
        return block;
    }
    if (!regionNext) {
        for (std::size_t regionSize : kRegionSizes) {
            if (void *region = MapLow(regionSize)) {
                regionNext = static_cast<char *>(region);
                regionEnd = regionNext + regionSize;
                break;
            }
        }
        if (!regionNext)
            return nullptr;
    }
    std::size_t total = classSize + sizeof(Header);
    if (static_cast<std::size_t>(regionEnd - regionNext) < total)
        return nullptr;
    Header *h = reinterpret_cast<Header *>(regionNext);
    regionNext += total;
    h->kind = kSmall;
    h->offset = 0;
    h->size = classSize;
    return h + 1;
}

Header *HeaderOf(void *p)
{
    return static_cast<Header *>(p) - 1;
}

/* The block that was really allocated for a pointer handed out. */
void *RealBlock(void *p)
{
    Header *h = HeaderOf(p);
    if (h->kind == kAligned)
        return static_cast<char *>(p) - h->offset;
    return p;
}

std::size_t UsableSize(void *p)
{
    return HeaderOf(p)->size;
}

void FreeLocked(void *p)
{
    p = RealBlock(p);
    Header *h = HeaderOf(p);
    if (h->kind == kBig) {
        munmap(h, h->size + sizeof(Header));
        return;
    }
    int c = ClassOf(h->size);
    *static_cast<void **>(p) = freeLists[c];
    freeLists[c] = p;
}

void *AlignedAllocate(std::size_t alignment, std::size_t size)
{
    if (alignment <= 16)
        return std::malloc(size);
    Lock lock;
    void *block = AllocateLocked(size + alignment + sizeof(Header));
    if (!block)
        return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(Header);
    std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    Header *h = reinterpret_cast<Header *>(aligned) - 1;
    h->kind = kAligned;
    h->offset = static_cast<std::uint32_t>(aligned - reinterpret_cast<std::uintptr_t>(block));
    h->size = size;
    return reinterpret_cast<void *>(aligned);
}

/* Children of the program (the shell, bunzip2, tar, a launcher) run with the
 * system's allocator. */
__attribute__((constructor)) void DropPreload()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" {

void *malloc(std::size_t size)
{
    Lock lock;
    void *p = AllocateLocked(size ? size : 1);
    if (!p)
        errno = ENOMEM;
    return p;
}

void free(void *p)
{
    if (!p)
        return;
    Lock lock;
    FreeLocked(p);
}

void *calloc(std::size_t count, std::size_t size)
{
    if (size && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void *p = malloc(count * size);
    if (p)
        std::memset(p, 0, count * size);
    return p;
}

void *realloc(void *p, std::size_t size)
{
    if (!p)
        return malloc(size);
    std::size_t old = UsableSize(p);
    if (size <= old && HeaderOf(p)->kind == kSmall)
        return p;
    void *q = malloc(size);
    if (!q)
        return nullptr;
    std::memcpy(q, p, old < size ? old : size);
    free(p);
    return q;
}

void *reallocarray(void *p, std::size_t count, std::size_t size)
{
    if (size && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, count * size);
}

std::size_t malloc_usable_size(void *p)
{
    return p ? UsableSize(p) : 0;
}

void *memalign(std::size_t alignment, std::size_t size)
{
    return AlignedAllocate(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return AlignedAllocate(alignment, size);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    void *p = AlignedAllocate(alignment, size);
    if (!p)
        return ENOMEM;
    *result = p;
    return 0;
}

void *valloc(std::size_t size)
{
    return AlignedAllocate(4096, size);
}

void *pvalloc(std::size_t size)
{
    return AlignedAllocate(4096, (size + 4095) & ~std::size_t(4095));
}

} // extern "C"
