// The schedule "feflow81": the tournament finals' 64 games as one scrolling
// formatted text, a date line before each match day and one line per game
// with both teams, the score and the venue. A knock-out game whose teams are
// not known yet shows placeholders ("1A", "2B") until the groups decide.
#pragma once
#include <cstdint>

struct Competition;
struct ScreenRecord;

constexpr int SCHEDULE_GAMES = 64;
constexpr int SCHEDULE_TEXTBYTES = 300 * SCHEDULE_GAMES;
constexpr int SCHEDULE_LINEHEIGHT = 19;
constexpr int SCHEDULE_VISIBLE = 14;
constexpr int SCHEDULE_NAMEWIDTH = 85;
enum : uint8_t { SCHEDULE_GROUPGAME = 1, SCHEDULE_KNOCKOUT = 2, SCHEDULE_NOTPLAYED = 255 };

struct ScheduleGame {
    uint8_t kind;
    uint8_t weekday;
    uint8_t month;
    uint8_t yearoffset;
    uint8_t day;
    uint8_t venue;
    uint16_t hometeam;   // 0 not known
    uint16_t awayteam;
    uint8_t homegoals;   // 255 not played
    uint8_t awaygoals;
    uint8_t hour;
    uint8_t minute;
    uint8_t code;        // knock-out code 0..16
    uint8_t spare;
};
static_assert(sizeof(ScheduleGame) == 16);

// The screen the schedule returns to, and its background for that caller.
void setscheduleorigin(const char* screen);
const char* getscheduleorigin();
// The games from the competition's calendar and their text.
void buildschedule();
// The games and the text as last built (null before), its line count and
// the line of the first game not played (-1 when every game is played).
const ScheduleGame* getschedulegames();
const uint8_t* getscheduletext();
int getschedulelines();
int getschedulenextline();
// The placeholder of a knock-out code's home (side 0) or away (side 1) team.
const char* scheduleplaceholder(int code, int side);
// The group (0..7) and place (1 winner, 2 runner-up) a code 1..8 takes its
// home (side 0) or away (side 1) team from; 0 for other codes.
int scheduleresolution(int code, int side, int* group, int* place);

void scheduleenter(ScreenRecord* screen);
void schedulemessage(ScreenRecord* screen, int32_t code, void* param);
void scheduletick(ScreenRecord* screen);
void scheduleleave(ScreenRecord* screen);
