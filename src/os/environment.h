// The process environment: the variables the game and its modules read and set.
#pragma once

namespace os {

// The variable's text, null when it is not set.
const char* getenvironment(const char* name);
// Sets (replaces) the variable; false when the name is empty or holds '='.
bool setenvironment(const char* name, const char* value);
// Removes the variable; false on a bad name.
bool clearenvironment(const char* name);

}  // namespace os
