// Stands in for the front end's object core until it arrives: the one call
// of it the viewer makes. Same name and signature as the object core's; when
// the core lands, this file and pending_engine.cpp go and the viewer includes
// fe/engine/objectcore.h instead.
#pragma once
#include <cstdint>

// The front end's way to add a dirty rectangle; right and bottom inclusive.
void feinvalidate(int16_t left, int16_t top, int16_t right, int16_t bottom);
