// A tiny run-time module for the library loader's tests.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t KORVEN_about()
{
    return 104;
}
