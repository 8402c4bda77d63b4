// Stand-in of the music (see shell/placeholders.h): silent.
#include "shell/placeholders.h"

void audstopmusic() {}
void audunloadsfxbanks() {}
void audstartmusic() {}
void audstartplaylist() {}
void audservice() {}
