// Level files for tests and the sample game, laid out from a readable
// description: levels hold decors, decors hold scenes, item records and
// ambiance lists. Strings are written with their length (an empty string as
// length 0); `rawLength` lets a test write a length of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KitAmbiance {
    std::string sound;
    int32_t volume = 100;
    int32_t panning = 0;
    int32_t pitch = 0;
    int32_t probability = 100;
    uint32_t interval = 0;
};

struct KitItemRecord {
    std::string name;
    std::string className;
    std::vector<uint8_t> body;
    std::optional<int32_t> nameLength;  // written instead of the name's length (no bytes when <= 0)
    std::optional<uint32_t> bodySize;   // written instead of the body's size
};

struct KitScene {
    uint32_t type = 0;
    std::string name;
    std::string script;
    float volume = 100.0f;
    std::vector<KitItemRecord> items;
    std::vector<KitAmbiance> ambiance; // written for type 0 only
};

struct KitDecor {
    std::string name;
    std::vector<KitScene> scenes;
    std::vector<KitAmbiance> ambiance;
    std::string frames;
};

struct KitLevel {
    std::string name;
    std::vector<KitDecor> decors;
};

std::vector<uint8_t> KitWriteLevel(const KitLevel& level);
void KitWriteItemRecord(std::vector<uint8_t>& out, const KitItemRecord& item);

// The level described by a text, one record a line, indented by nothing:
//   level <name>
//   decor <name> [frames <name>]
//   scene <type> <name> [script <file>] [volume <v>]
//   item <name> <class> [<body bytes as hex>]
//   item <name> <class> strings <text>... (each text a string of the body)
//   item <name> CZoneItem zone <12 corner numbers> <decor> <scene> <view> [load <video> <first view>]
//     (a zone body; "-" for an empty name)
//   item <name> CSpwItem sprite <file> [clickable] [cursor <kind>] [initial <animation>]
//     (a panorama sprite's body, completed by the lines that follow it:)
//   anim <name> [idle] [start <first> <last>] [loop <first> <last> <count>] [end <first> <last>]
//        [notify-start] [notify-loop] [notify-end]
//   cues <volume> <pitch> <chance> <min distance> <max distance> <interval> <sound>...
//     (the last anim's cue list)
//   variant <name> <chance> <delay> (a trigger of the last anim)
//   ambiance <sound> <volume> <panning> <pitch> <probability> <interval>
// An ambiance line belongs to the last scene when it follows a scene or item
// line, else to the last decor; "decor-ambiance" always gives it to the decor.
// '#' starts a comment. Throws std::runtime_error with the line on a bad line.
KitLevel KitParseLevel(const std::string& text);
