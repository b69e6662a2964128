// The game layer's start-up wiring: installs the neighbours the engine core
// reaches above itself (fonts, sound, panorama, 3D world, documentation
// database, print manager, item classes) before the core is created.
#pragma once

void GameInstallCoreNeighbours();

class C3DWorld;
// The core's 3D world (null before the core made it).
C3DWorld* GameWorld();
