#include "present/picturetime.h"

namespace {

struct PictureTime {
    bool moves = false;
    bool bounded = false;
    uint32_t until = 0;
};
PictureTime picture;

}  // namespace

void beginpicturetime()
{
    picture = PictureTime{};
}

void pictureholdsuntil(uint32_t tick)
{
    // Ticks wrap: the nearer of two is the one before the other.
    if (!picture.bounded || static_cast<int32_t>(tick - picture.until) < 0)
        picture.until = tick;
    picture.bounded = true;
}

void picturemoveseveryframe()
{
    picture.moves = true;
}

bool pictureholdsat(uint32_t now)
{
    if (picture.moves)
        return false;
    return !picture.bounded || static_cast<int32_t>(now - picture.until) < 0;
}
