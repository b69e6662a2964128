// Writes the scene databases that the tool's check reads where the sample has
// none, by the test kit's writer, into the folder given:
//   bad-corner.db  the flat cube of the kit whose sixth corner names vertex 8
//                  of its 8 (0 to 7): the upgrade cannot convert it;
//   loop.db        a root "box" and "lid" under it, and under "lid" a node
//                  named "box" again: the dump's tree loops.
#include "kit/db_meshes.h"
#include "kit/db_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

CDbNode Node(const char* name, const char* parent)
{
    CDbNode node;
    node.name = name;
    node.parentName = parent;
    return node;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: morvane_db_fixtures <folder>\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    CDbScene bad;
    CDbMesh cube = KitDbCube(false);
    cube.name = "cube";
    cube.corners[5] = 8;
    bad.meshes["cube"] = cube;
    CDbScene loop;
    loop.hierarchy["box"] = Node("box", "");
    loop.hierarchy["lid"] = Node("lid", "box");
    loop.hierarchy["loop"] = Node("box", "lid");
    if (!Write(folder + "/bad-corner.db", KitWriteDb(bad)) || !Write(folder + "/loop.db", KitWriteDb(loop))) {
        std::fprintf(stderr, "morvane_db_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
