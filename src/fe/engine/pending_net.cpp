// Stand-in of the network status checks and the lobby (see
// shell/placeholders.h): no link is ever waited for, left, or offered.
#include "fe/engine/felink.h"

int isnetwaiting()
{
    return 0;
}

void drawnetwaitmessage() {}

int leavenetgame()
{
    return 0;
}

int isnetavailable()
{
    return 0;
}

void setlobbyenabled(int) {}
void loadnetstatuspic() {}
