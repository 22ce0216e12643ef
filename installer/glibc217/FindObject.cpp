/* FindObject.cpp: _dl_find_object for the portable image, on top of
 * dl_iterate_phdr. The unwinder of the statically linked GCC runtime asks it
 * for the loaded object that holds a code address and for that object's
 * exception frame header; glibc's own lives in the dynamic loader from 2.35
 * on only. An unwinder before it walked dl_iterate_phdr just so. Hidden, as
 * the other definitions of this directory. */
#include <dlfcn.h>
#include <link.h>

#include <stdint.h>

namespace {
/* What one walk over the loaded objects looks for, and where it puts it. */
struct ObjectSearch {
    uintptr_t address;
    struct dl_find_object *result;
};
}

/* dl_iterate_phdr's callback: fills in the result and stops the walk (1) when
 * one of the object's loaded segments holds the address. */
static int LookAtObject(struct dl_phdr_info *object, size_t, void *data)
{
    ObjectSearch *search = static_cast<ObjectSearch *>(data);
    uintptr_t start = UINTPTR_MAX, end = 0;
    void *frameHeader = nullptr;
    bool holdsAddress = false;
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = object->dlpi_phdr[i];
        uintptr_t from = object->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            uintptr_t to = from + segment.p_memsz;
            if (from < start)
                start = from;
            if (to > end)
                end = to;
            if (search->address >= from && search->address < to)
                holdsAddress = true;
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            frameHeader = reinterpret_cast<void *>(from);
        }
    }
    if (!holdsAddress)
        return 0;
    /* The unwinder reads the frame header (and the bounds); the link map is
     * not looked for, as no caller in the image reads it. */
    *search->result = {};
    search->result->dlfo_map_start = reinterpret_cast<void *>(start);
    search->result->dlfo_map_end = reinterpret_cast<void *>(end);
    search->result->dlfo_eh_frame = frameHeader;
    return 1;
}

extern "C" int _dl_find_object(void *address, struct dl_find_object *result) noexcept
{
    ObjectSearch search = {reinterpret_cast<uintptr_t>(address), result};
    return dl_iterate_phdr(LookAtObject, &search) != 0 ? 0 : -1;
}
