/*
 * Gives the engine two fixed tables that tie screen names to functions defined elsewhere. A row
 * holds the name, then the message, enter, tick and leave handlers, and a null stands where a
 * screen has no handler of that kind. Screens that behave alike share functions, so a change to
 * controllertick or controllerenter reaches several rows. The tables keep no state of their own,
 * and a reader walks each one until it meets the null name.
 */
#include "fe/screens/friendlyscreens.h"

#include "fe/engine/feentry.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/lineups.h"
#include "fe/screens/classics.h"
#include "fe/screens/controllerscreens.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/popups.h"
#include "fe/screens/teamselect.h"

// The table is static, so the returned pointer stays valid for the whole run and the caller
// doesn't free it. A new screen has to go above the closing row, or a walk that stops at the null
// name won't reach it.
const ScreenHandlers* friendlyscreenhandlers()
{
    // The controller variants other than the friendly's get the common
    // leave handler from their enter handler.
    static const ScreenHandlers handlers[] = {
        {"feflow06", mainmenumessage, mainmenuenter, mainmenutick, nullptr},
        {"feflow07", teamselectmessage, teamselectenter, teamselecttick, teamselectleave},
        {"feflow08", settingsmessage, settingsenter, settingstick, settingsleave},
        {"feflow51", practicesettingsmessage, practicesettingsenter, settingstick, nullptr},
        {"feflow09", controllermessage, controllerenter, controllertick, controllerleave},
        {"feflow13", tourcontrollermessage, controllerenter, controllertick, nullptr},
        {"feflow50", practicecontrollermessage, practicecontrollerenter, controllertick, nullptr},
        {"feflow87", shootoutcontrollermessage, controllerenter, controllertick, nullptr},
        {"feflow91", classiccontrollermessage, classiccontrollerenter, controllertick, nullptr},
        {"feflow37", confirmpopupmessage, confirmpopupenter, nullptr, nullptr},
        {"feflow10", messagepopupmessage, messagepopupenter, messagepopuptick, nullptr},
        {"feflow90", classicsmessage, classicsenter, classicstick, nullptr},
        {"feflow57", replaylistmessage, replaylistenter, replaylisttick, nullptr},
        {"feflow86", infomessage, infoenter, infotick, nullptr},
        {"feflow45", smallmenumessage, smallmenuenter, smallmenutick, nullptr},
        {"feflow16", launchmessage, launchenter, launchtick, nullptr},
        {"feflow52", launchmessage, launchenter, launchtick, nullptr},
        {"feflow83", shootoutlaunchmessage, shootoutlaunchenter, nullptr, nullptr},
        {"feflow56", nullptr, movieafterenter, movieaftertick, nullptr},
        {"feflow84", prematchmessage, prematchenter, nullptr, nullptr},
        {"feflow93", classiclineupsmessage, classiclineupsenter, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

// The in-match controller menu runs on the same four functions as "feflow09", so they have to work
// both in the front end and during a match.
const ScreenHandlers* ingamefriendlyhandlers()
{
    static const ScreenHandlers handlers[] = {
        {"control1", controllermessage, controllerenter, controllertick, controllerleave},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
