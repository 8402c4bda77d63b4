#include "present/fonttexture.h"

#include <initializer_list>

#include "lib/core/fatal.h"
#include "lib/korven/korven.h"

namespace {

bool listed(const uint32_t* table, uint32_t count, int32_t code)
{
    // The driver's tables count from 1: entries 1 to the count are its own.
    return table && code >= 1 && uint32_t(code) <= count && (table[code] & TEXTUREFORMAT_SUPPORTED);
}

}  // namespace

int32_t fonttexturesize(int32_t width, int32_t height)
{
    const int32_t side = width > height ? width : height;
    if (side >= 256)
        return 256;
    int32_t size = 32;
    while (size < side)
        size *= 2;
    return size;
}

int32_t choosefonttextureformat(const DriverAbout* about, int32_t* paletteformat)
{
    if (!about)
        return 0;
    const bool palette4 = listed(about->cluttypes, about->numcluttypes, 4);
    if (paletteformat)
        *paletteformat = palette4 ? 4 : 0;
    for (int32_t format : {8, 7, 1, 2, 6}) {
        if ((format == 1 || format == 2) && !palette4)
            continue;
        if (listed(about->texturetypes, about->numtexturetypes, format))
            return format;
    }
    return 0;
}

int32_t requirefonttextureformat(const DriverAbout* about, int32_t* paletteformat)
{
    const int32_t format = choosefonttextureformat(about, paletteformat);
    if (!format)
        fatalerror("Unsupported texture type");
    return format;
}
