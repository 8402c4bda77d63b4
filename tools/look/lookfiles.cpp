// The kit's inputs and its whole file set.
#include "look/look.h"

namespace look {

// Gathers the four source texts, stopping at the first that fails so that its error survives, then
// runs five generators over them to fill one file set.
bool readinputs(const std::string& sourcedir, LookInputs& in, std::string& error)
{
    return readskeleton(sourcedir + "/data/match/skeleton.txt", in.skeleton, error) &&
           readvenues(sourcedir + "/data/look/venues.txt", in.venues, error) &&
           readadverts(sourcedir + "/data/look/adverts.txt", in.adverts, error) &&
           readteamkits(sourcedir + "/data/db/fcdb.txt", in.teams, error);
}

FileSet lookfiles(const LookInputs& in)
{
    // Each generator adds to this same set.
    FileSet files;
    modelfiles(in, files);
    kitfiles(in, files);
    pitchfiles(in, files);
    venuefiles(in, files);
    overlayfiles(in, files);
    return files;
}

}  // namespace look
