/*
 * Binds each team screen's name to its message, enter and tick functions in two tables, one per
 * mode. Both tables share the same hub, formation and squad functions, so a change to one of these
 * shows under either name.
 */
#include "fe/screens/teampages.h"

#include "fe/screens/infoscreens.h"
#include "fe/screens/teamframe.h"

const ScreenHandlers* teamscreenhandlers()
{
    // The row of null pointers ends the table.
    static const ScreenHandlers handlers[] = {
        {"feflow89", teamhubmessage, teamhubenter, teamhubtick, nullptr},
        {"feflow72", formationmessage, formationenter, nullptr, nullptr},
        {"feflow73", squadmessage, squadenter, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}

const ScreenHandlers* ingameteamhandlers()
{
    static const ScreenHandlers handlers[] = {
        {"igteam89", teamhubmessage, teamhubenter, teamhubtick, nullptr},
        {"igteam72", formationmessage, formationenter, nullptr, nullptr},
        {"igteam73", squadmessage, squadenter, nullptr, nullptr},
        {"igflow86", infomessage, infoenter, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
