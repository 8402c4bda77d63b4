// Stand-in: pass and shot option rating (see pending.h).
#include "match/pending.h"


int32_t zoneangle(int32_t radius, int32_t distance)
{
    // The half angle of the tangents from `distance` to a circle of
    // `radius`: the heading of (radius, along the tangent); a quarter turn
    // from inside the circle.
    if (distance <= radius)
        return 256;
    const int64_t d2 = int64_t(distance) * distance - int64_t(radius) * radius;
    int32_t low = 0, high = distance;   // the integer square root of d2
    while (low < high) {
        const int32_t mid = low + (high - low + 1) / 2;
        if (int64_t(mid) * mid <= d2)
            low = mid;
        else
            high = mid - 1;
    }
    return calcheading(radius, low);
}
