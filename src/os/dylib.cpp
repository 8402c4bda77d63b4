/*
 * Opens shared libraries asked for by Windows-style names. loadlibrary turns the name into a .so
 * file name, finds it on the host and opens it; bindsymbol then looks up undecorated names in it
 * until freelibrary closes it. Failed loads and lookups leave their text in one mutex-guarded
 * string shared by all threads, which a later success does not clear.
 */
#include "os/dylib.h"

#include "os/files.h"

#include <cstring>
#include <mutex>

#include <dlfcn.h>

namespace os {

struct Library {
    void* handle;
};

namespace {
std::mutex errorlock;
std::string lasterrortext;

void seterror(const std::string& text)
{
    std::lock_guard<std::mutex> hold(errorlock);
    lasterrortext = text;
}
}  // namespace

std::string undecoratename(const char* name)
{
    std::string n(name ? name : "");
    size_t at = n.rfind('@');
    if (n.size() < 3 || n[0] != '_' || at == std::string::npos || at < 2 || at + 1 >= n.size())
        return n;
    // Only digits may follow the @: _Open@8 becomes Open, while _Open@x comes back unchanged.
    for (size_t i = at + 1; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9')
            return n;
    return n.substr(1, at - 1);
}

std::string libraryfilename(const char* winname)
{
    std::string n(winname ? winname : "");
    size_t sep = n.find_last_of("\\/");
    size_t dot = n.rfind('.');
    // A dot before the last separator belongs to a directory, so mods.v2/core becomes
    // mods.v2/core.so.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return n + ".so";
    std::string ext = n.substr(dot);
    // Or-ing 0x20 folds case: CORE.DLL gives CORE.so, while other extensions stay.
    if (ext.size() == 4 && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'l')
        return n.substr(0, dot) + ".so";
    return n;
}

Library* loadlibrary(const char* winname)
{
    std::string host;
    std::string file = libraryfilename(winname);
    if (!hostpath(file.c_str(), host) || pathkind(file.c_str()) != PathKind::file) {
        seterror("no such library: " + file);
        return nullptr;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        seterror(why ? why : "dlopen failed");
        return nullptr;
    }
    return new Library{handle};
}

void* bindsymbol(Library* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    std::string plain = undecoratename(name);
    dlerror();
    void* symbol = dlsym(library->handle, plain.c_str());
    if (!symbol)
        seterror("no symbol " + plain);
    return symbol;
}

void freelibrary(Library* library)
{
    if (!library)
        return;
    // Pointers obtained from bindsymbol must not be used after this.
    dlclose(library->handle);
    delete library;
}

std::string dyliberror()
{
    std::lock_guard<std::mutex> hold(errorlock);
    return lasterrortext;
}

}  // namespace os
