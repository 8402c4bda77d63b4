// objtool: writes and lists 3D object files.
//
//   objtool dump FILE            the header verdict, materials, nodes and counts
//   objtool sample cube FILE     a rigid textured cube
//   objtool sample rod FILE      a skinned rod of two bones
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolfiles.h"
#include "lib/core/memory.h"
#include "present/objects.h"
#include "present/objwrite.h"

namespace {

// Prints what the object loader makes of a file, or writes one of two built-in sample objects. The
// arena is set up before the arguments are looked at, then main picks the branch. Dumping reads
// the whole file, loads it, walks the object's lists and frees it. Exit codes are 0 for success, 1
// for a failed operation and 2 for a wrong command line.
int usage()
{
    std::fprintf(stderr, "usage: objtool dump FILE | objtool sample cube|rod FILE\n");
    return 2;
}

int dump(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!readfile(path, &bytes)) {
        std::fprintf(stderr, "objtool: cannot read %s\n", path);
        return 1;
    }
    // The verdict is printed before loading, so a file the loader refuses still shows its size and
    // verdict.
    std::printf("%s: %zu bytes, verdict %d\n", path, bytes.size(), objectfileverdict(bytes.data(), bytes.size()));
    ObjectInstance* object = loadobject(bytes.data(), bytes.size(), 0, 0);
    if (!object) {
        std::printf("refused: %s\n", objectloaderror());
        return 1;
    }
    std::printf("%s, %d materials, %d meshes, %d bones, %d points, %d blended, %d polygons\n",
                object->skin ? "skinned" : "rigid", object->materialcount, object->meshcount, object->bonecount,
                object->pointtotal, object->blendedcount, object->polygontotal);
    for (int32_t i = 0; i < object->materialcount; i++) {
        const ObjectMaterial& m = object->materials[i];
        std::printf("material %d %-4s kind %u colour %08X\n", i, m.name, m.kind, m.colour);
    }
    // The precision in %.20s stops at 20 characters, so a name that fills 20 bytes with no
    // terminator does not run on. A node without a parent prints two empty strings.
    for (const MeshNode* m = object->meshes; m; m = m->next)
        std::printf("mesh %.20s node %d: %d points, %d polygons%s%.20s\n", m->name, m->fileindex, m->pointcount,
                    m->polygoncount, m->parent ? ", parent " : "", m->parent ? m->parent->name : "");
    for (const BoneNode* b = object->bones; b; b = b->next)
        std::printf("bone %d %.20s: %d weighted (%d full), pivot %g %g %g%s%.20s\n", b->number, b->name,
                    b->weightedcount, b->fullcount, double(b->pivot.x), double(b->pivot.y), double(b->pivot.z),
                    b->parent ? ", parent " : "", b->parent ? b->parent->name : "");
    // The names and lists printed above belong to the object, so it is freed only after the last
    // of them.
    freeobject(object);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!initmemory(64u << 20)) {
        std::fprintf(stderr, "objtool: no memory\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "sample") == 0) {
        ObjWriteFile file;
        if (std::strcmp(argv[2], "cube") == 0)
            file = sampleobjectcube();
        else if (std::strcmp(argv[2], "rod") == 0)
            file = sampleobjectrod();
        else
            return usage();
        // An unknown sample name has already returned through usage, so no output file is touched
        // for it.
        if (!writefile(argv[3], writeobjectfile(file))) {
            std::fprintf(stderr, "objtool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    return usage();
}
