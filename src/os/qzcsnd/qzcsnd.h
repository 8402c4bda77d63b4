// The binary interface between the sound library and the sound driver module
// (qzcsnd.so, loaded at run time as "qzcsnd.dll"): the exports the library
// binds by name and the seven callbacks it hands over. Arguments that carry
// pointers or handles are pointer-sized; the others keep their widths.
#pragma once
#include <cstdint>

constexpr int QZCSND_VERSION = 0x80000;   // 8.0: high word major, low word minor

extern "C" {
// The callbacks, in the order iSNDdirectsetfunctions takes them.
using QzcMixCallback = void (*)(void* buffer, int frames);
using QzcChannelCallback = void (*)(int channel);
using QzcPrintCallback = void (*)(const char* format, ...);
using QzcServiceCallback = void (*)();
using QzcDirectionCallback = void (*)(int azimuth, int elevation, float* vector);

using QzcVersionFn = int (*)();
using QzcSetFunctionsFn = void (*)(QzcMixCallback mix, QzcChannelCallback freechannel, QzcPrintCallback error,
                                   QzcPrintCallback monolog, QzcServiceCallback service, QzcPrintCallback print,
                                   QzcDirectionCallback direction);
using QzcCapsFn = int (*)(intptr_t window);
using QzcStartFn = int (*)(int format, intptr_t window);
using QzcStopFn = int (*)();
using QzcServeFn = int (*)();
using QzcCreate3dBufFn = intptr_t (*)(int rate, int bits, int channels, int compression, int count, int loopstart,
                                      int loopend, intptr_t data);
using QzcRemoveBufFn = int (*)(intptr_t buffer);
using QzcPlay3dFn = int (*)(intptr_t buffer, int channel, int loop, int frequency, int volume, int azimuth,
                            int elevation);
using QzcPos3dFn = int (*)(int channel, int azimuth, int elevation);
using QzcVolFn = int (*)(int channel, int volume);
using QzcRateFn = int (*)(int channel, int frequency);
using QzcStopBufFn = int (*)(int channel);

// Test hook of our module: a capability word to answer instead of its own
// (0: its own).
using QzcTestCapsFn = void (*)(int caps);
}
