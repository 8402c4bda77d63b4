// The program: everything it does starts in the game shell's entry.
#include "os/display.h"
#include "os/files.h"
#include "app/gamemain.h"

int main(int argc, char** argv)
{
    // The game runs from its install directory (C:); the CD is the "cd"
    // directory beside it, under the letter the registry names.
    os::setinstalldir("");
    os::setcddir('D', os::installdir() + "/cd");
    // Pictures reach the screen no faster than it refreshes.
    os::setflippacing(true);
    gamemain(argc, argv);
}
