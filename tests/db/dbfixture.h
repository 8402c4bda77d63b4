// A tiny database of invented teams and players, written by the database
// writer, and a test base that attaches it to a fresh store.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/dbwrite.h"

// Teams of the tiny database.
enum : int {
    NORTHMARCH = 10,  // national side, nation 5, 14 players 101..114
    ESTVALE = 20,     // national side, nation 6, 12 players 201..212
    HARROW = 30,      // club, budget 50000, 16 players 301..316
    KELDBY = 40,      // club, 22 players in the file (cut to 20), 401..422
    BRACK = 50,       // club, budget 1000, 12 players 501..512
    SALTMERE = 60,    // club, budget 80000, 14 players 601..614; in no list
};
// Players in no squad: 901, 902 of nation 5, 903 of nation 6.

PlayerInfo makeplayer(int id, int nation, int position, int shirt, int rating, int value, const char* name);
TeamInfo maketeam(int id, const char* full, int nation, int club, int budget);
DbSource tinysource();
// Sets up threads and memory once per test program.
void initdbtestenv();

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Attaches images (the tiny database unless given) to a fresh store.
    bool attach(const DbImages& images);
    DbImages images;
};
