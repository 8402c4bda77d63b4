// The program: everything it does starts in the game shell's entry.
#include <cstdio>

#include "os/clock.h"
#include "os/display.h"
#include "os/files.h"
#include "app/gamemain.h"

int main(int argc, char** argv)
{
    // A time scale the clock cannot run at is refused, as a bad command line is.
    if (const char* scale = os::badtimescale()) {
        std::fprintf(stderr, "varovm: VAROVM_TIMESCALE=%s is not a time scale (a whole number 1..%d)\n", scale,
                     os::TIMESCALE_MAX);
        return 1;
    }
    // The game runs from its install directory (C:); the CD is the "cd"
    // directory beside it, under the letter the registry names.
    os::setinstalldir("");
    os::setcddir('D', os::installdir() + "/cd");
    // Pictures reach the screen no faster than it refreshes.
    os::setflippacing(true);
    gamemain(argc, argv);
}
