// The puzzle box's data for tests and the sample game: the puzzle file
// "scp\coffret.ini" (one byte a wheel, wheel 1 first: 32 + the open notches as
// bits 0 to 3 + 16 x the starting position) and the box's scene "coffret"
// (db\coffret.db): six wheels threaded on the z axis, an indicator above each as
// the camera sees it, the key at the axis' mouth, the mark in front of the wheels,
// a camera looking at them from the side and a light along it.
#pragma once

#include "kit/interface_sprites.h"
#include "scene3d/DbScene.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitCoffretWheel {
    uint8_t notches = 0xF; // bit k: notch k open
    int32_t position = 3; // 0 to 5 for printable bytes; 3 is home
};

// The file of these wheels, one byte each (as many as given).
std::vector<uint8_t> KitWriteCoffret(const std::vector<KitCoffretWheel>& wheels);
// The file's bytes as they stand.
std::vector<uint8_t> KitWriteCoffret(const std::string& bytes);

// Where the scene puts things: wheel w (1 to 6) at z = -kKitCoffretPitch x w, the
// key at z = 0 (one pitch a step in), all on the axis x = y = 0.
constexpr float kKitCoffretPitch = 260.0f;

// The scene: "Clef", "Rep\xE8re", "Serrure01" to "Serrure06" and "Bouton_01" to
// "Bouton_06", each with a box mesh; the camera "Camera01" and the light "Lampe01".
// `camera` false leaves the camera out.
CDbScene KitCoffretScene(bool camera = true);

// The textured box of the sample game: the same objects on the same axis (each
// part a textured cuboid: the wheels square and banded, so that a quarter turn
// shows, the key a flat bit), the lid ("Rep\xE8re", which leaves its place when
// the box opens) standing behind the wheels on its hinge ("Charniere"), the box's
// sides ("Cotes") below them, the indicators under the wheels; the camera
// "Camera01" from the side (+x) and two lights, a white one along the view and a
// dim ambient one. Its materials name the textures of KitCoffretBoxTextures.
CDbScene KitCoffretBoxScene();
// The box's textures, 64 x 64 TGA files under "tga/": one or two colours in bands.
std::vector<KitDataFile> KitCoffretBoxTextures();
