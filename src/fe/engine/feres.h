// What one stay in the front end owns: its memory class, the object pool,
// and the shape cache every object takes its pictures from.
#pragma once
#include <cstdint>

#include "lib/gfx/shape.h"

constexpr int FERES_CLASS = 3;
constexpr int FESHAPE_SLOTS = 599;
constexpr int FESHAPE_PATH = 40;       // a path keeps 39 characters
constexpr int FEPACK_RECORDS = 50;
constexpr int FEPACK_ENTRIES = 50;
constexpr int FEPACK_GROUPS = 47;

// Memory. Failures to reserve are fatal ("Not enough memory").
void createferes(uint32_t size);
void freeferes();
// 1 while the front end's memory class exists.
int hasferes();
// A block of class 3 with the caller's option bits.
void* fealloc(int32_t size, uint32_t flags);
void fefree(void* block);
void createobjectpool(uint32_t size);
// The next size bytes of the pool, zeroed; null when they are not left.
void* feallocobject(uint32_t size);

// Shapes.
void setfeshapepath(const char* directory);
const char* getfeshapepath();
// The slot of shape directory + name (lower case), new or found; loads nothing.
int registerfeshape(const char* name);
int getfeshapecount();
void acquirefeshape(int slot);
void releasefeshape(int slot);
// The slot's bank, null while not loaded and for the placeholder slots.
const void* getshapefile(int slot);
ShapeHeader* getfeshapeentry(int slot, int index);
// The shape named by the four-character id (first character in the high byte).
ShapeHeader* getfeshape(int slot, uint32_t id);
void loadallfeshapes();
// The slot's users and its group pack's state, for the screens' checks.
int getfeshapeusers(int slot);
// 1 while the group pack of that index (0..46) is loaded.
int isfepackloaded(int group);
// The index of a group name (exact case), -1 for a directory without a pack.
int findfepackgroup(const char* name);

// The packed copy of a front-end file: its first "fe" (either case) becomes
// "fe\pack" and its extension "pak" (".\fe\titles\a.fsh" gives
// ".\fe\pack\titles\a.pak"). The buffer, or null when the name has no "fe"
// or the path does not fit.
char* makepackpath(char* buffer, int size, const char* name);
