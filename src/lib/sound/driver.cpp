// A stand-in for the platform layer until the sound driver's interface
// arrives: it offers what the driver will offer (16-bit stereo at 22050 Hz) but
// cannot start output, so SNDinit answers that the driver is missing and the
// game runs without sound.
#include "lib/sound/driver.h"

#include "lib/sound/sndlib.h"

int iSNDplatformcaps()
{
    return 0x0808 | SND_CAPSDEVICE;
}

int iSNDplatforminit(int)
{
    return SND_NODRIVER;
}

int iSNDplatformrestore()
{
    return 0;
}
