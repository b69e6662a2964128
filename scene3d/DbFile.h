// The scene databases of the game's data: "db\<name>.db" read whole through the
// core's file manager into a CDbScene (scene3d/DbScene.h).
#pragma once

#include "scene3d/DbScene.h"

// Loads "db\" + name + ".db" into `scene`, emptied first. False when the file
// cannot be opened or read (an empty name too), and for a file that is not a
// scene database, which gets an error line.
bool LoadDbFile(const char* name, CDbScene& scene);
// The same for a scene file at `path` (a 3D scene's own path).
bool LoadDbPath(const std::string& path, CDbScene& scene);

// The animations of "db\" + name + ".db" by name (what a panorama sprite takes
// its track from); false as LoadDbFile.
bool LoadDbAnimations(const char* name, std::map<std::string, CDbAnimation>& animations);
