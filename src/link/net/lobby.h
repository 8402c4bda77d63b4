// The network lobby: the services the platform knows, the games announced on
// the network, hosting and joining one, the player list of the session room,
// and the connections to the other machines with the join handshake.
//
// Each link state holds a lobby of its own (initnetlobby makes it); every
// call works on the calling thread's link state. Everything runs on the game
// thread except onnetconnect, which the service calls from its receive path.
#pragma once
#include <cstdint>

#include "lib/net/netservice.h"

struct NetConnection;

constexpr int NETGAMES = 32;
constexpr int NETPLAYERENTRIES = 32;
constexpr int NETNAMERECORD_BYTES = 70;
constexpr int NETNAMELIST_BYTES = 8 + 8 * NETNAMERECORD_BYTES;
constexpr uint32_t NETNAMETAG = 0x6E616D65;   // 'name'
constexpr uint32_t NETJOINTICKS = 500;
extern const NetGuid netappguid;
extern const char* const NETPASSWORD;

void initnetlobby();
void freenetlobby();
int isnetavailable();
int countnetservices();
char* getnetservicename(int i, char* buffer);
int selectnetservice(int i);
void setnetplayername(const char* name);
void setnetgameid(const char* text);
void getnetnamerecord(uint8_t* record);
NetServiceInstance* startnetservice();
void stopnetservice();
// Up to 32 names of 32 bytes and their values: the number of known games.
int listnetgames(char (*names)[32], uint32_t* values);
int addnetgameentry(NetServiceInstance* instance, const char* name, const uint8_t* address, uint32_t value);
int hostnetgame();
int createnetgame();
int onnetconnect(NetServiceInstance* instance, const uint8_t* player);
NetConnection* addnetconnection(NetServiceInstance* instance, const uint8_t* player);
void setjointimeout(NetConnection* connection, int (*value)(NetConnection*));
int checkjointimeout();
void opennetconnections();
int startnetgame();
void* joinnetgame(int i);
int addnetplayerentry(NetServiceInstance* instance, int index, const uint8_t* player);
// `name` holds at least 52 bytes.
char* makeuniquenetname(int game, char* name);
void kicknetplayer(int i);
// Up to 8 records of 70 bytes.
int updatenetplayerlist(uint8_t (*records)[NETNAMERECORD_BYTES], int* count);
void setnetplayerschanged(int flag = 1);
void setlobbyenabled(int flag);
int getlobbyenabled();
void copyplayername(int machine, uint8_t (*table)[70]);
void fillplayernames(uint8_t (*table)[70]);
// The running instance of the calling thread's lobby, or null.
NetServiceInstance* getnetinstance();
// The player entries of the last fetch (tests).
int countnetplayerentries();
