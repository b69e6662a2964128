// The text form of a scene, for inspection.
#include "scene3d/DbScene.h"

#include "log/Log.h"

#include <locale>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

void Separator(std::ostream& out)
{
    out << '\n' << std::string(80, '-') << std::endl;
}

void Title(std::ostream& out, const char* title)
{
    Separator(out);
    out << title << std::endl << std::endl;
}

// Red, green, blue and alpha of a packed colour, 0 to 255.
void Colour(std::ostream& out, uint32_t argb)
{
    out << ((argb >> 16) & 0xFF) << ' ' << ((argb >> 8) & 0xFF) << ' ' << (argb & 0xFF) << ' ' << (argb >> 24);
}

// The nodes of each parent name, in key order: made once, so that writing the
// tree takes one look-up per node however many children a node has.
struct Children {
    std::unordered_map<std::string, std::vector<std::pair<const std::string*, const CDbNode*>>> byParent;
    std::unordered_set<const CDbNode*> onPath;

    explicit Children(const CDbScene& scene)
    {
        for (const auto& [key, node] : scene.hierarchy)
            if (!node.parentName.empty())
                byParent[node.parentName].emplace_back(&key, &node);
    }
};

// A node and, one level deeper, the nodes whose parent is its name. A node met
// again on its own path (a cycle of names) is not followed a second time.
void Node(std::ostream& out, Children& tree, const std::string& key, const CDbNode& node, int depth)
{
    out << std::string(size_t(depth) * 2, ' ') << key << " : " << node.meshName;
    if (node.flags & 1)
        out << " (s) ";
    out << " : " << node.fourthName << ' ' << std::endl;
    const auto children = tree.byParent.find(node.name);
    if (children == tree.byParent.end())
        return;
    tree.onPath.insert(&node);
    for (const auto& [childKey, child] : children->second) {
        if (tree.onPath.count(child)) {
            Log("Erreur ( CDbScene \\ Dump ) : la hierarchie boucle sur %s\n", childKey->c_str());
            continue;
        }
        Node(out, tree, *childKey, *child, depth + 1);
    }
    tree.onPath.erase(&node);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CDbScene& scene)
{
    const std::locale locale = out.imbue(std::locale::classic());
    Title(out, "Environnement :");
    out << ".db version : " << scene.version << std::endl << std::endl;
    for (const auto& [key, value] : scene.environment)
        out << key << " : " << value << std::endl;

    if (!scene.materials.empty()) {
        Title(out, "Materials :");
        static const std::pair<uint32_t, const char*> kFlags[] = { { DB_MATERIAL_TILE, "tile " },
            { DB_MATERIAL_CLAMP, "clamp " }, { DB_MATERIAL_MIRROR, "mirror " }, { DB_MATERIAL_OPACITY, "opacity " },
            { DB_MATERIAL_ADDITIVE, "additive " }, { DB_MATERIAL_SUBSTRACTIVE, "substractive " },
            { DB_MATERIAL_MIPMAP, "mipmap " } };
        for (const auto& [key, m] : scene.materials) {
            out << key << " : " << m.texts[2] << ' ';
            for (const auto& [flag, word] : kFlags)
                if (m.flags & flag)
                    out << word;
            out << m.transparency << std::endl;
        }
    }

    if (!scene.meshes.empty()) {
        Title(out, "Meshes :");
        uint64_t vertices = 0, faces = 0;
        for (const auto& [key, m] : scene.meshes) {
            out << key << " : " << m.vertexCount << " vertices, " << m.faceCount << " faces" << std::endl;
            vertices += m.vertexCount;
            faces += m.faceCount;
        }
        out << std::endl << "Total : " << vertices << " vertices, " << faces << " faces" << std::endl;
    }

    if (!scene.hierarchy.empty()) {
        Title(out, "Hierarchy :");
        Children tree(scene);
        for (const auto& [key, node] : scene.hierarchy)
            if (node.parentName.empty())
                Node(out, tree, key, node, 0);
    }

    if (!scene.animations.empty()) {
        Title(out, "Animations :");
        for (const auto& [key, a] : scene.animations) {
            const bool splines = a.HasSplines();
            out << key << " : " << a.frameCount << " frames, "
                << (splines ? a.rotationSplineKeys.size() : a.rotationKeys.size()) << " r, "
                << (splines ? a.positionSplineKeys.size() : a.positionKeys.size()) << " p, "
                << (splines ? a.scaleSplineKeys.size() : a.scaleKeys.size()) << " s, " << a.morphKeys.size() << " m"
                << std::endl;
        }
    }

    if (!scene.cameras.empty()) {
        Title(out, "Cameras :");
        for (const auto& [key, camera] : scene.cameras)
            out << key << std::endl;
    }

    if (!scene.lights.empty()) {
        Title(out, "Lights :");
        for (const auto& [key, l] : scene.lights) {
            out << key << " - a : ";
            Colour(out, l.colourA);
            out << " - d : ";
            Colour(out, l.colourD);
            // The third colour is written as the other two are: a fixed number
            // under its label (every light "s : 64") would tell nothing of the
            // light, so the dump shows the colour the scene holds.
            out << " - s : ";
            Colour(out, l.colourS);
            out << std::endl;
        }
    }
    out.imbue(locale);
    return out;
}
