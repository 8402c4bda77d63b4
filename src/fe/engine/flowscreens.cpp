/*
 * Holds two constant tables of screen names, each with its full-screen or pop-up mark; a walk
 * stops at the null name, so new entries go before it.
 */
#include "fe/engine/flowscreens.h"

// Four entries are pop-ups: feflow10, feflow37, feflow57 and feflow86. handleglobalkeys opens
// feflow37 to ask for its confirmations.
const FlowScreen frontendscreens[] = {
    {"feflow00", 0}, {"feflow02", 0}, {"feflow03", 0}, {"feflow04", 0}, {"feflow05", 0}, {"feflow06", 0},
    {"feflow07", 0}, {"feflow08", 0}, {"feflow09", 0}, {"feflow10", 1}, {"feflow11", 0}, {"feflow13", 0},
    {"feflow14", 0}, {"feflow15", 0}, {"feflow16", 0}, {"feflow18", 0}, {"feflow19", 0}, {"feflow20", 0},
    {"feflow21", 0}, {"feflow23", 0}, {"feflow24", 0}, {"feflow25", 0}, {"feflow26", 0}, {"feflow27", 0},
    {"feflow28", 0}, {"feflow29", 0}, {"feflow30", 0}, {"feflow31", 0}, {"feflow32", 0}, {"feflow33", 0},
    {"feflow34", 0}, {"feflow35", 0}, {"feflow37", 1}, {"feflow41", 0}, {"feflow42", 0}, {"feflow45", 0},
    {"feflow50", 0}, {"feflow51", 0}, {"feflow52", 0}, {"feflow56", 0}, {"feflow57", 1}, {"feflow72", 0},
    {"feflow73", 0}, {"feflow74", 0}, {"feflow75", 0}, {"feflow76", 0}, {"feflow79", 0}, {"feflow80", 0},
    {"feflow81", 0}, {"feflow82", 0}, {"feflow83", 0}, {"feflow84", 0}, {"feflow86", 1}, {"feflow87", 0},
    {"feflow88", 0}, {"feflow89", 0}, {"feflow90", 0}, {"feflow91", 0}, {"feflow93", 0}, {"feflow94", 0},
    {"feflow95", 0}, {nullptr, 0},
};

// The pop-ups here are IGMSG, MESG, tmflag, IGQUESHN and IGCHAT. Upper and lower case are mixed,
// so a case-sensitive compare needs the spelling exactly as listed.
const FlowScreen ingamescreens[] = {
    {"feflow17", 0}, {"IGMENU", 0},   {"IGMSG", 1},    {"MESG", 1},     {"tmflag", 1},   {"IGQUESHN", 1},
    {"IGPRACT1", 0}, {"IGPRACT2", 0}, {"IGSCSUM", 0},  {"IGFLSUM", 0},  {"IGSTATS", 0},  {"IGCAMERA", 0},
    {"IGCONSEL", 0}, {"IGHILITE", 0}, {"IGHILIT1", 0}, {"IGHILSAV", 0}, {"IGCHAT", 1},   {"control1", 0},
    {"igoptn2", 0},  {"igteam72", 0}, {"igteam73", 0}, {"igteam74", 0}, {"igteam75", 0}, {"manmarks", 0},
    {"igteam79", 0}, {"igteam89", 0}, {"igflow86", 0}, {nullptr, 0},
};
