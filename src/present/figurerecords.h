// The figures' records and kits: what each of the 23 figures wears and how
// it is drawn, filled when the match scene opens and when players change.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"
#include "present/maths3d.h"
#include "present/objects.h"

struct TexturePiece;

struct PlayerContext;
struct ShapeHeader;

constexpr int FIGURE_MATERIALS = 16;

// A material's texture as one figure wears it.
struct FigureMaterial {
    const ShapeHeader* shape;     // software
    TextureHandle texture;        // card
    int32_t drawmode;
    // The piece the texture came from: a driver texture reset gives it a new
    // texture, which the record must not miss.
    const TexturePiece* piece;
    int32_t page;                 // the page it was found through: a clone of the piece's own
};
// The texture a figure's material shows now: its piece's, or the same cell
// of the clone it was found through.
TextureHandle figurepiecetexture(const FigureMaterial& material);

struct PlayerDrawRecord {
    int32_t playerid;
    int32_t shirt;
    int32_t skin, haircolour;
    int32_t hairmodel;
    int32_t hands[2];             // carrying the ball or the trophy, then normal
    int32_t markerflags;
    int32_t drawn;
    int32_t level;
    PlayerContext* context;
    ObjectMatrix bones[OBJ_MAXBONES];
    int32_t poseflags;
    int32_t team;
    const uint8_t* palette;       // software: the remap table; card: 256 entries
    FigureMaterial materials[3][FIGURE_MATERIALS];
    int32_t page;
    int32_t blink[2];
    int32_t rebuild;
};

PlayerDrawRecord& figurerecord(int32_t figure);
int32_t getfigurecount(int32_t team);
void setfigurecount(int32_t team, int32_t count);
int32_t getkeeperindex(int32_t team);
int isfigurekeeper(int32_t figure);
// The kit bank item a figure wears: its team's kit, its team's keeper kit,
// or the referee's.
int32_t getfigurekit(int32_t figure);
// Puts the figure's textures into the shared model of that level.
void setplayertextures(const PlayerDrawRecord& record, int32_t level);
int modelhasflatmaterials(const ObjectInstance* model);

// Kit file names: the team's kit, "PK041h.FSH" or "PK032h.FSH" when it is
// missing from the kit directory.
void kitfilename(char* out, int32_t team, int32_t away);
void setkitfiles();
// A team's kit set-up: its outfield kit (which 0) or its keeper's (1).
struct KitColours;
const KitColours* getteamsetup(int32_t team, int32_t which);
// Palette row r (0..31) of the jersey palettes converted to the palette
// type; 16 entries into out. 0 when there is no such row.
int getcolourrow(int32_t row, int32_t type, int32_t variant, int32_t source, uint8_t* out);
// Writes the figure's skin row (entries 0..15) and hair row (16..31) into a
// palette shape; a code of 0 or more replaces the figure's own, and a code
// beyond its table leaves those entries as they are.
void setfigurecolours(ShapeHeader* palette, int32_t figure, int32_t skin, int32_t hair);
// One 6-bit channel as 8 bits and back.
uint8_t palettechannel(uint8_t value, int32_t from, int32_t to);
void updatefigures(int32_t all, int32_t force);
// Gives a shared kit or common page the skin colours of its place before it
// is composed (a figure it stands for, with the page's skin code).
void recolourpage(int32_t page);
// A figure's four texture sources (team 0 or 1 and its index; any other
// team the referee): the common page of its skin code, its kit's extra
// page, its kit's body page of its skin code and its own page.
void getfiguretexturesources(int32_t team, int32_t index, int32_t* pages);
// The kits of old and new keepers change hands (oldkeeper: each team's
// keeper index before the update).
void swapkeepertextures(const int32_t* oldkeeper);

// Called each frame by the drawing.
void drawplayer(ObjectMatrix* view, int32_t figure);
uint32_t figurelistentry(int32_t figure, float depth);
// Too near the eye, or parked off the pitch.
int figureculled(const FVector3& world, float depth);
const uint32_t* getfigurelist(int32_t* count);
const FVector3* getfigureworld(int32_t figure);
// The shown frame's fielded counts and each team's 11 world positions
// (live play or replay), as the radar reads them.
void getfigurearrays(int32_t* counts, const FVector3** team0, const FVector3** team1);
void setfigureworld(int32_t figure, const FVector3& position);
