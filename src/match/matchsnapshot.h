// A copy of the match engine's whole mutable state, taken between two steps
// and put back later: two matches can share the one engine by turns, and a
// match can be played on from any step it has passed.
//
// Every module that keeps match-lifetime state registers it here, once, at
// start-up, beside the state itself:
//
//   - plain words (no heap-owning members: checked at compile time):
//         MATCH_SNAPSHOT_STATE(variable);
//   - anything else (memory the module owns, pointers that must be checked):
//         MATCH_SNAPSHOT_HOOKS(name, bytes, save, fits, restore);
//     `bytes()` is the size of what `save(to)` writes now; `fits(from)` says
//     whether it can be put back (0: what it refers to is gone), and
//     `restore(from)` puts it back.
//
// Pointers inside the registered state point into registered state or into
// data loaded for the match (the data kit, the scene scripts), which stays
// where it is for the match's life; so a byte copy of every region puts them
// back as they were. What a module loads at aiinitmatch and never changes
// during the match is not part of the snapshot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

struct MatchSnapshot {
    std::vector<uint8_t> bytes;
};

// Copies every registered region and hook's state into the snapshot.
void savematchsnapshot(MatchSnapshot* snapshot);
// Puts a snapshot back; 0 when it was not taken by this engine or a module
// refused it, with the module's name in `refused`, and then nothing at all
// is written.
int restorematchsnapshot(const MatchSnapshot& snapshot, std::string* refused = nullptr);

// The registry. The names are for messages and for the test that lists them.
int registermatchstate(const char* name, void* at, size_t size);
int registermatchhooks(const char* name, size_t (*bytes)(), void (*save)(void* to), int (*fits)(const void* from),
                       void (*restore)(const void* from));
// The names of the entries whose saved bytes differ between two snapshots
// (all from the first whose size differs on).
std::vector<std::string> matchsnapshotdiffers(const MatchSnapshot& a, const MatchSnapshot& b);
// The registered names in order, hooks included.
std::vector<std::string> matchsnapshotnames();

#define MATCH_SNAPSHOT_JOIN2(a, b) a##b
#define MATCH_SNAPSHOT_JOIN(a, b) MATCH_SNAPSHOT_JOIN2(a, b)
#define MATCH_SNAPSHOT_STATE(variable)                                                                   \
    static_assert(std::is_trivially_copyable_v<std::remove_reference_t<decltype(variable)>>,            \
                  "a snapshot region must hold plain words only: register hooks instead");             \
    [[maybe_unused]] const int MATCH_SNAPSHOT_JOIN(matchsnapshotentry_, __COUNTER__) =                     \
        registermatchstate(#variable, const_cast<void*>(static_cast<const volatile void*>(&(variable))), \
                           sizeof(variable))
#define MATCH_SNAPSHOT_HOOKS(name, bytes, save, fits, restore)                     \
    [[maybe_unused]] const int MATCH_SNAPSHOT_JOIN(matchsnapshotentry_, __COUNTER__) = \
        registermatchhooks(name, bytes, save, fits, restore)
