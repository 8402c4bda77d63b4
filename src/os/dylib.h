// Libraries loaded at run time by their Windows names.
//
// "korven\korvfx1.dll" loads korven/korvfx1.so under the install directory
// (any letter case; a name without an extension gets ".so"). Symbols are
// bound by name; a decorated name "_NAME@N" (the size of the arguments after
// the '@') binds the exported "NAME", and a plain name binds itself.
#pragma once
#include <string>

namespace os {

struct Library;

// Null when the file is missing or does not load; dyliberror tells why.
Library* loadlibrary(const char* winname);
void* bindsymbol(Library* library, const char* name);
void freelibrary(Library* library);
std::string dyliberror();

// "_NAME@N" -> "NAME"; any other name unchanged.
std::string undecoratename(const char* name);
// "x\name.dll" -> "x\name.so" (the extension compared without regard to case).
std::string libraryfilename(const char* winname);

}  // namespace os
