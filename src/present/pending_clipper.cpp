// Stand-in: the 3D card's clipper (see pending.h).
#include "match/pending.h"
#include "present/pending.h"

void setvertexmode(int32_t mode)
{
    notepending("setvertexmode", mode);
}
