/*
 * Steps a picture through frame ranges of shape files on the timer clock. The layout's keys fill
 * the object, show starts sequence 0, and each update that finds the next step due moves the frame
 * and marks the object for redraw. Starting a sequence takes its shape file, and hiding the object
 * or running off a sequence's end gives back the file of the current one. Mouse, hover and
 * end-of-sequence events go to the object's screen as messages.
 */
#include "fe/objects/animation.h"

#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"

namespace {

constexpr int32_t ANIMATION_ANIX = 0x616E6958;   // 'aniX'
constexpr int32_t ANIMATION_ANIH = 0x616E6948;   // 'aniH'
constexpr int32_t ANIMATION_ANIP = 0x616E6950;   // 'aniP'

// The header is the first member, so a pointer to it is also a pointer to the whole object.
AnimationObject* asanimation(LayoutObject* o)
{
    return reinterpret_cast<AnimationObject*>(o);
}

// Null for -1 as for an index past the count, which callers use as their test for nothing current.
const AnimSequence* animsequence(const AnimationObject* a, int n)
{
    return a->sequences && n >= 0 && n < a->count ? &a->sequences[n] : nullptr;
}

void endanimsequence(LayoutObject* o)
{
    AnimationObject* a = asanimation(o);
    if (const AnimSequence* s = animsequence(a, a->current))
        releasefeshape(s->shapeslot);
    // Cleared after the release, which finds the slot through it, and before the message, so the
    // screen is told when no sequence is current any more.
    a->current = -1;
    sendfemessage(o->screen, ANIMATION_ANIX, o);
}

void showanimslot(LayoutObject* o)
{
    AnimationObject* a = asanimation(o);
    // playsequence sets the bit again if there is a sequence 0; without one the object stays
    // stopped.
    o->options &= uint8_t(~ANIMATION_PLAYING);
    // Every file once in memory now, so the screen's sequence changes later
    // load nothing.
    if (o->options & ANIMATION_LOADALL)
        for (int i = a->count - 1; i >= 0; i--) {
            acquirefeshape(a->sequences[i].shapeslot);
            releasefeshape(a->sequences[i].shapeslot);
        }
    playsequence(o, 0);
}

void hideanimslot(LayoutObject* o)
{
    AnimationObject* a = asanimation(o);
    if (const AnimSequence* s = animsequence(a, a->current))
        releasefeshape(s->shapeslot);
    a->current = -1;
}

void drawanimslot(LayoutObject* o)
{
    const AnimationObject* a = asanimation(o);
    const AnimSequence* s = animsequence(a, a->current);
    // A blanked animation keeps its sequence and file, so showanimation brings the same frame
    // back.
    if (!s || a->blanked)
        return;
    drawwidgetshape(getfeshapeentry(s->shapeslot, a->frame), o->x, o->y);
}

void updateanimslot(LayoutObject* o)
{
    AnimationObject* a = asanimation(o);
    const AnimSequence* s = animsequence(a, a->current);
    if (a->blanked || !s || !(o->options & ANIMATION_PLAYING) || !a->frameticks)
        return;
    const uint32_t now = gettimerticks();
    // The signed difference survives the clock's wrap: with nextstep 5 and now 0xFFFFFFFE it is
    // -7, still early.
    if (int32_t(now - a->nextstep) < 0)
        return;
    // Counted from now and not from the missed time, so a late update moves one frame and does not
    // catch up.
    a->nextstep = now + uint32_t(a->frameticks);
    const bool forward = (o->state & ANIMATION_FORWARD) != 0;
    int frame = a->frame + (forward ? 1 : -1);
    if (frame < s->first || frame > s->last) {
        const bool low = frame < s->first;
        if (o->state & ANIMATION_BACKNFORTH) {
            // The end frame is not repeated at the turn: a range 3..6 runs 3 4 5 6 5 4 3 4. This
            // test comes first, so BACKNFORTH wins over REWIND.
            frame = low ? s->first + 1 : s->last - 1;
            o->state ^= ANIMATION_FORWARD;
        } else if (o->state & ANIMATION_REWIND) {
            frame = low ? s->last : s->first;
        } else {
            // Returns without storing the frame, which lies outside the range here.
            endanimsequence(o);
            return;
        }
    }
    a->frame = int8_t(frame);
    o->state |= OBJSTATE_REDRAW;
}

void mouseanimslot(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    if (!pressed)
        sendfemessage(o->screen, ANIMATION_ANIP, o);
}

void hoveranimslot(LayoutObject* o, int8_t, int16_t, int16_t)
{
    sendfemessage(o->screen, ANIMATION_ANIH, o);
}

// SEQUENCES: a count, then per sequence a file name and its first and last
// frame, 1-based.
void parseanimsequences(AnimationObject* a, const char* value)
{
    const char* p = value;
    char field[LAYVALUE_SIZE];
    parsedelimited(&p, ',', field, sizeof field);
    const int32_t count = parsedecimal(field);
    // The count has to fit its 8-bit field, and an object that already has its array fails the
    // check.
    checklayout(count >= 0 && count <= 255 && a->sequences == nullptr);
    a->count = uint8_t(count);
    if (count)
        a->sequences = static_cast<AnimSequence*>(fealloc(int32_t(count * sizeof(AnimSequence)), 0));
    for (int i = 0; i < count; i++) {
        char name[ANIMATION_NAME + 1];
        parsedelimited(&p, ',', name, sizeof name);
        int32_t frames[2];
        for (int32_t& f : frames) {
            parsedelimited(&p, ',', field, sizeof field);
            f = parsedecimal(field);
            checklayout(f >= 1 && f <= ANIMATION_FRAMES);
        }
        // Layout frames 1 and 8 are stored as 0 and 7; the limit of 127 keeps both within int8_t.
        a->sequences[i] = AnimSequence{int16_t(registerfeshape(name)), int8_t(frames[0] - 1), int8_t(frames[1] - 1)};
    }
}

}  // namespace

LayoutObject* createanimation()
{
    auto* a = static_cast<AnimationObject*>(feallocobject(sizeof(AnimationObject)));
    if (!a)
        return nullptr;
    a->header.show = showanimslot;
    a->header.hide = hideanimslot;
    a->header.draw = drawanimslot;
    a->header.update = updateanimslot;
    a->header.mouse = mouseanimslot;
    a->header.hover = hoveranimslot;
    // No sequence is current before the first show, so a hide then has no file to release.
    a->current = -1;
    return &a->header;
}

uint8_t parseanimationkey(LayoutObject* o, const LayStatement* st)
{
    AnimationObject* a = asanimation(o);
    if (std::strcmp(st->key, "VPATH") == 0) {
        int16_t unused = 0;
        parsewidgetshapekey(st, &unused);
    } else if (std::strcmp(st->key, "FNAME") == 0) {
        // Accepted: the sequences name their own files.
    } else if (std::strcmp(st->key, "SEQUENCES") == 0)
        parseanimsequences(a, st->value);
    else if (std::strcmp(st->key, "REWIND") == 0) {
        // REWIND needs a value above 0, while BACKNFORTH and LOADALLSEQS count by their mere
        // presence.
        if (parsedecimal(st->value) > 0)
            o->state |= ANIMATION_REWIND;
    } else if (std::strcmp(st->key, "BACKNFORTH") == 0)
        o->state |= ANIMATION_BACKNFORTH;
    else if (std::strcmp(st->key, "LOADALLSEQS") == 0)
        o->options |= ANIMATION_LOADALL;
    else if (std::strcmp(st->key, "TICKSPERFRAME") == 0)
        a->frameticks = int16_t(parsedecimal(st->value));
    else
        return 0;
    return 1;
}

void playsequence(LayoutObject* o, int32_t n)
{
    AnimationObject* a = asanimation(o);
    const AnimSequence* next = animsequence(a, n);
    if (!next)
        return;
    const AnimSequence* previous = animsequence(a, a->current);
    if (!previous)
        acquirefeshape(next->shapeslot);
    else if (previous->shapeslot != next->shapeslot) {
        // The new file is taken before the old one is let go. Two sequences in the same file skip
        // both calls and carry on with the hold already there.
        acquirefeshape(next->shapeslot);
        releasefeshape(previous->shapeslot);
    }
    a->current = int8_t(n);
    a->frame = next->first;
    // Due at once: the next update of a stepping animation already leaves the first frame.
    a->nextstep = gettimerticks();
    o->state |= OBJSTATE_REDRAW | ANIMATION_FORWARD;
    o->options |= ANIMATION_PLAYING;
}

// The frame counts from 0 in the shape file, not from the sequence's first. ANIMATION_PLAYING is
// left alone, so a running animation steps on from here unless stopanimation is called.
void setanimframe(LayoutObject* o, int32_t sequence, int32_t frame)
{
    AnimationObject* a = asanimation(o);
    if (!animsequence(a, sequence))
        return;
    a->current = int8_t(sequence);
    a->frame = int8_t(frame);
    o->state |= OBJSTATE_REDRAW;
}

void stopanimation(LayoutObject* o)
{
    o->options &= uint8_t(~ANIMATION_PLAYING);
}

void showanimation(LayoutObject* o)
{
    asanimation(o)->blanked = 0;
    o->state |= OBJSTATE_REDRAW;
}

void blankanimation(LayoutObject* o)
{
    asanimation(o)->blanked = 1;
    o->state |= OBJSTATE_REDRAW;
}
