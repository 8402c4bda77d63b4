// The screen rig: the front end in this process over the install tree's data
// set, on the presentation rig's 16-bit memory display, with the links'
// one-machine frames. The timer does not run: the timer ticks move only as
// a test moves them, and the waits of the wipes and the links take their
// few real milliseconds. A test presses objects by name
// (the pointer at the object's centre, through the input injection), types
// keys, and runs the run loop's front-end turns; it reads the top screen,
// an object's text, state, frame and place, the options bytes and the
// drawn frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fe/engine/layoutobject.h"
#include "present/rig.h"

struct ScreenRecord;

namespace screenrig {

class Rig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One turn of the run loop in the front end: the local controls sent,
    // each frame taken dispatched and ticked, then the drawing.
    void turn();
    void turns(int n);
    // The pointer to the object's centre on the top screen, pressed and let
    // go, with turns between: the object's event has arrived when it returns.
    void press(const char* name);
    // The confirm pop-up, when a question put it up within a few turns,
    // answered yes.
    void answeryes();
    // The pointer to a point, pressed and let go.
    void click(int x, int y);
    // The pointer's first button held down at a point (a turn taken), moved
    // while held, and let go.
    void hold(int x, int y);
    void dragto(int x, int y);
    void release(int x, int y);
    // A key (PC set-1 scan code) tapped: down for a turn, then up.
    void key(int scan, bool extended = false);
    void keydown(int scan, bool extended = false);
    void keyup(int scan, bool extended = false);
    // The timer clock moved on.
    void advanceticks(uint32_t ticks);

    std::string top() const;
    ScreenRecord* topscreen() const;
    LayoutObject* object(const char* name) const;
    LayoutObject* object(const char* screen, const char* name) const;
    // What the object shows: a label's, fading text's or text button's text.
    std::string text(const char* name) const;
    uint8_t state(const char* name) const;
    bool hidden(const char* name) const;
    // An animation's sequence and frame (-1 when none).
    int frame(const char* name) const;
    int sequence(const char* name) const;
    // The object's place and size.
    struct Place {
        int x, y, width, height;
    };
    Place place(const char* name) const;
    uint8_t option(int byte) const;
    void setoption(int byte, uint8_t value) const;
    // The picture on show.
    rig::Frame shown() const;
    // The install's edition n: "INSTALL.SKU" (a 32-bit number, low byte
    // first) written into the rig's own tree and read (privateuser only).
    void useedition(int n) const;

    rig::MemoryDisplay display;
    // Set before SetUp: the rig runs on a tree of its own whose data are the
    // install tree's (linked) and whose "user" directory is new and empty, so
    // a test that writes the player's files meets no other test's.
    bool privateuser = false;
    std::string tree;
};

}  // namespace screenrig
