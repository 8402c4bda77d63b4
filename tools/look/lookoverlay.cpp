// The radar's own misc pictures: a dot per team and a ring per controller
// colour. The team dots are drawn in the greys 0..15 (the master list's
// first sixteen entries): the match swaps those entries, or on a card the
// pixels matching the key picture's greys, for the team colour's shades.
#include "look/look.h"

namespace look {

std::vector<RadarPicture> radarpictures()
{
    std::vector<RadarPicture> out;
    for (int t = 0; t < 2; t++) {
        // Its middle at (4, 4), where the map puts the player.
        Pic dot(9, 9, CLEAR);
        dot.ellipse(4, 4, 2, 2, uint8_t(mastergrey(6)));
        dot.ellipse(4, 4, 1, 1, uint8_t(mastergrey(12)));
        dot.set(3, 3, uint8_t(mastergrey(15)));
        out.push_back({t ? "rpl1" : "rpl0", dot});
    }
    // Controller colours 0..3 and the other machines' (4), as the side
    // cursors show them: red, blue, yellow, green, white.
    for (int i = 0; i <= 4; i++) {
        Pic ring(9, 9, CLEAR);
        const uint8_t c = uint8_t(masterstand(i * 4 + 3));
        ring.ellipse(4, 4, 4, 4, c);
        ring.ellipse(4, 4, 2, 2, CLEAR);
        char name[8] = {'r', 's', 'p', char('0' + i), 0};
        out.push_back({name, ring});
    }
    return out;
}

}  // namespace look
