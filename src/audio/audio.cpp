// Stand-in of the game audio (see shell/placeholders.h): silent.
#include "shell/placeholders.h"

void audsetmemsize(int32_t) {}
void audinit() {}
void audshutdown() {}
void audstopmusic() {}
void audunloadsfxbanks() {}
void audstartmusic() {}
void audstartplaylist() {}
void audsetvolume(int, int) {}
void audservice() {}

int audgetvolume(int)
{
    return 1;
}
