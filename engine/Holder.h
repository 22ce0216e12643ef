/* Holder.h: owns one resource handed out by a C library (a stream, a file
 * descriptor, toolkit text, a compound string) and gives it back with that
 * library's release routine when the holder goes out of scope, unless it was
 * handed on or released before. The installer, the combo box, the engine and
 * mkpackage hold theirs in one of these. */
#ifndef VONTARO_HOLDER_H
#define VONTARO_HOLDER_H

template <typename Resource, void (*Free)(Resource), Resource Empty = Resource()>
class Holder {
public:
    explicit Holder(Resource resource = Empty) : resource_(resource) {}
    ~Holder() { Close(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    Resource Get() const { return resource_; }
    /* Hands the resource on to a new owner, which releases it. */
    Resource Release()
    {
        Resource resource = resource_;
        resource_ = Empty;
        return resource;
    }
    /* Releases the resource now rather than at the end of the scope. */
    void Close()
    {
        Resource resource = Release();
        if (resource != Empty)
            Free(resource);
    }
    /* Releases the resource held, if any, and holds this one instead. */
    void Reset(Resource resource)
    {
        Close();
        resource_ = resource;
    }

private:
    Resource resource_;
};

#endif
