// The in-match pop-up queue: match events become information pop-ups
// (team sheets, goals, bookings, statistics, the full-time awards) queued
// for the panel renderer, which shows them from the head one at a time.
// The module also answers the possession percentages and the football-time
// seconds that the panels and screens print.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlayerContext;

constexpr int POPUP_SLOTS = 25;

// The pop-up kinds.
enum : int32_t {
    POPUP_TEAMSHEET = 0,
    POPUP_TITLE = 1,
    POPUP_GOAL = 2,
    POPUP_INJURY = 3,
    POPUP_BOOKING = 4,
    POPUP_OFFSIDE = 5,
    POPUP_PLAYERNOTE = 6,
    POPUP_CHANGE = 7,
    POPUP_SCORE = 8,
    POPUP_SHOTS = 9,
    POPUP_POSSESSION = 10,
    POPUP_CORNERS = 11,
    POPUP_SHOOTOUT = 12,
    POPUP_BESTPLAYER = 13,
    POPUP_CLEANSHEET = 14,
    POPUP_TOPSCORER = 15,
    POPUP_FAIRPLAY = 16,
    POPUP_BLANK = 17,
};

// One queued pop-up; 88 bytes as the queue block holds them.
struct PopupRecord {
    int32_t kind;
    char name[20];         // "%c %s" (initial and surname), or the surname alone
    int32_t team;          // 0 or 1; kinds 15 and 16 the team's database number
    int32_t time;          // displayed match seconds
    int32_t dismissals;
    int32_t cautions;
    int32_t extra;         // kind 4: the suspension
    int32_t goals;         // in this match (kinds 15, 16: the total reported)
    int32_t totalgoals;    // this match and before
    union {
        int32_t subkind;   // kinds 2, 4, 7
        char teamname[32]; // kinds 15, 16
    };
    int32_t fairplay;      // kind 16
};
static_assert(sizeof(PopupRecord) == 88);
static_assert(offsetof(PopupRecord, team) == 24 && offsetof(PopupRecord, subkind) == 52 &&
              offsetof(PopupRecord, fairplay) == 84);

const char* iggetversion();
// Match start: the event-4 hook is called with a lost player's controller.
void iginit(int32_t unused, void (*hook)(int32_t controller));
void iginitpopups();
void igresetpopups();
void igclosepopups();
void igsetpopupchances(int32_t a, int32_t b);
// 0 when the record was queued, -1 when the queue is full (it is dropped).
int igaddpopup(const PopupRecord* record);
// Puts a record back at the head (the panels skip a refused second one).
void igaddpopupfront(const PopupRecord* record);
PopupRecord* ignextpopup();
PopupRecord* igsecondpopup();
void igdroppopup();
int igispopupqueued(int32_t kind);
int32_t igpopupcount();
void igpossession(int32_t* first, int32_t* second);
uint32_t igmatchseconds(uint32_t elapsed);
// The match event reactions (registered by iginitpopups and iginit).
void igonmatchevent(int id);
void igonplayerlost(int id);
// The player block most kinds fill from a player.
void igfillplayer(PopupRecord* record, const PlayerContext* player);
