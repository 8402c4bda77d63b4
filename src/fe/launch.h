// The hand-over from the front end to the match: the competition's prepared
// match becomes the match's set-up.
#pragma once
#include <cstdint>

// The two sides the competition set-up prepared (tourgetsetup) and the
// set-up words for the game type and the half length (minutes) go to the
// match. 0,
// with the match's set-up left as it was, when no team was prepared for the
// first side; a side without a team of its own (practice) takes the first
// side's.
int takepreparedmatch(int32_t gametype, int32_t halflength);
// Two teams straight from the database, without a competition (the match
// tests' demo matches): their set-up records and the set-up words. 0, with
// the set-up left as it was, when the database lacks either team.
int fillmatchsetup(int32_t gametype, int32_t halflength, int firstteam, int secondteam);
