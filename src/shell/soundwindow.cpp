// What the sound library needs of the main window (see soundwindow.h).
#include "shell/soundwindow.h"

#include "lib/sound/driver.h"
#include "lib/window/window.h"

namespace {

intptr_t windowhandle()
{
    return static_cast<intptr_t>(displayrecord.window.load());
}

// Message 0x8200 on the window's thread: start (0) or stop output.
int soundmessage(DisplayRecord*, WindowHandle, uint32_t, uintptr_t first, intptr_t, intptr_t* result)
{
    iSNDwinmessage(first);
    *result = 0;
    return 1;
}

int post(uintptr_t parameter)
{
    setwinhandler(WINMSG_SOUND, soundmessage);
    return sendwinmessage(WINMSG_SOUND, 0, parameter, 0);
}

const SoundWindow SERVICES = {windowhandle, post, setactivatefunc};

}  // namespace

void installsoundwindow()
{
    iSNDsetwindow(&SERVICES);
}
