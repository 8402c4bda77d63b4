#include "os/window.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace os {

namespace {

std::atomic<MessageBoxHook> boxhook{nullptr};

// True when SDL video runs on a real display. Starts the video subsystem when
// nobody has yet and leaves it running only if it found a display.
bool havedisplay()
{
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        started = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool real = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    if (started && !real)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

int firstbutton(uint32_t style)
{
    return (style & MB_BUTTON_MASK) == MB_BUTTONS_YESNO ? MB_PRESSED_YES : MB_PRESSED_OK;
}

int sdlbox(const char* text, const char* caption, uint32_t style)
{
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (style & MB_BUTTON_MASK) {
    case MB_BUTTONS_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_PRESSED_OK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_PRESSED_CANCEL, "Cancel"};
        break;
    case MB_BUTTONS_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_PRESSED_YES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_PRESSED_NO, "No"};
        break;
    default:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            MB_PRESSED_OK, "OK"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (style & MB_ICON_MASK) {
    case MB_ICON_ERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICON_WARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return -1;
    return pressed;
}

}

int messagebox(const char* text, const char* caption, uint32_t style)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    if (MessageBoxHook hook = boxhook.load())
        return hook(text, caption, style);
    if (havedisplay()) {
        int pressed = sdlbox(text, caption, style);
        if (pressed >= 0)
            return pressed;
    }
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s\n%s%s", caption, text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    return firstbutton(style);
}

void setmessageboxhook(MessageBoxHook hook)
{
    boxhook.store(hook);
}

void showcursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}
