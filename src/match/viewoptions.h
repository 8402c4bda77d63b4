// The view options the in-match keys change, kept in the live options
// record: the 3D view's size (+22, 0..10, 10 full size) and the software
// renderer's two detail switches (+20 and +21, 0 on, 1 off).
#pragma once
#include <cstdint>

int32_t getviewsize();
void setviewsize(int32_t size);
// Switch 0 or 1: its options byte flips between on and off.
void flipoverlayswitch(int32_t which);
