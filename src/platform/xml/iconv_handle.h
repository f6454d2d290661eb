// An open iconv conversion, closed when it goes: the one owner of a descriptor for every conversion
// that goes through the system's iconv.
#pragma once

#include <iconv.h>

namespace kvo::xml {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (ok())
            iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // False when iconv does not know one of the two encodings.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace kvo::xml
