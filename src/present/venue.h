// The venues: the table of fourteen grounds and the choice of a venue's files
// by game type, lighting and weather; the venue's sky, horizon and ground
// colours and its fog; the four stands drawn by the camera's heading, the
// advertising-board ring and its ball collision; the sky and ground fill
// behind the scene; and the team names that fit a width.
#pragma once
#include <cstdint>

#include "match/venuepoints.h"

struct ObjectMatrix;

constexpr int VENUE_PRACTICE = 10;

struct VenueRecord {
    const char* archive;     // its character 7 takes the lighting letter
    int32_t goals;
    int32_t reserved;
    int32_t groundwidth, groundlength;
    int32_t extra;
};
const VenueRecord& getvenuerecord(int32_t venue);

// Returns the record's extra word.
int32_t setvenue(int32_t venue, int32_t lighting, int32_t weather);
void applyvenue();
void getvenue(int32_t* venue, int32_t* lighting, int32_t* weather);
int32_t getvenueextra();
int32_t getvenuesceneclass();
void getvenuegroundsize(int32_t* width, int32_t* length);
// Hands the match engine the scene point of the venue's class.
void setvenuescenepoint();
int32_t isvenuenight();
// The archive named into file slot 0 by the last setvenue.
const char* getvenuearchive();

// The colour set index: the weather by day, + 5 by night, 11 with the cheat.
int32_t venuecolourindex(int32_t weather, int32_t night, int alien);
// Sky, horizon and ground of a colour set (three RGB triples), as stored.
const uint8_t* venuecolours(int32_t index);
// The fog row of a weather by day or night: colour, slope, start.
struct FogRow {
    uint8_t red, green, blue;
    int32_t slope, start;
};
FogRow venuefog(int32_t weather, int32_t night, int alien);

// Stands by the camera heading (16 bits): bit 0 north, 1 east, 2 south, 3 west.
enum : uint32_t { STAND_NORTH = 1, STAND_EAST = 2, STAND_SOUTH = 4, STAND_WEST = 8 };
uint32_t standsforheading(int32_t heading);

void openstadium();
void finishstadium();
void setstadiumfog();
void closestadium();
void drawsky(const ObjectMatrix* view);
void drawstadium(const ObjectMatrix* view);
void drawstadiumafterplayers(const ObjectMatrix* view);
// Makes part 0..7 (goal 0: 0..3, goal 1: 4..7) the drawn object of a goal.
void setgoalpart(int32_t goal, int32_t part);
int32_t getgoalpart(int32_t goal);
// The horizon row drawsky found last (the sky covers the rows above it).
int32_t getskyrow();
// 1 when the goals drawn before the players this frame carried the ball in a net.
int32_t ballinnetdrawn();

// Redraws the scoreboard's window: the venue's picture, the city, the team
// names that fit and the score (registered for the score's match event).
void drawscoreboard();
// The scoreboard again after a restart (its names and score may have changed).
void rebuildcitytexture();

// The longest of the team's names that fits the width in the current font:
// full, then medium, then short; a negative width gives the full name.
const char* getfittingteamname(int team, int32_t width);

