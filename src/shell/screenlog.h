// The run's screen log (VAROVM_SCREENLOG=FILE): a line a happening that a
// run without a player is judged by (the screen on top, a stop of the
// match, an object's text read by the input script, what linked machines
// agreed on). Any thread may write to it.
#pragma once

// 1 when the run keeps a screen log.
int screenlogon();
// One line (printf's format, without its line feed) appended to the log;
// nothing without one.
void screenlog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The log's file for this process instead of the environment's ("" none):
// for tests.
void setscreenlogpath(const char* path);
