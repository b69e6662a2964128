#include "level_writer.h"

#include "item_body_writer.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void F32(std::vector<uint8_t>& out, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    U32(out, bits);
}

void String(std::vector<uint8_t>& out, const std::string& s)
{
    U32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

void Ambiance(std::vector<uint8_t>& out, const std::vector<KitAmbiance>& list)
{
    U32(out, uint32_t(list.size()));
    for (const KitAmbiance& a : list) {
        String(out, a.sound);
        U32(out, uint32_t(a.volume));
        U32(out, uint32_t(a.panning));
        U32(out, uint32_t(a.pitch));
        U32(out, uint32_t(a.probability));
        U32(out, a.interval);
    }
}

} // namespace

void KitWriteItemRecord(std::vector<uint8_t>& out, const KitItemRecord& item)
{
    if (item.nameLength) {
        U32(out, uint32_t(*item.nameLength));
        if (*item.nameLength > 0)
            out.insert(out.end(), item.name.begin(), item.name.end());
    } else {
        String(out, item.name);
    }
    String(out, item.className);
    U32(out, item.bodySize ? *item.bodySize : uint32_t(item.body.size()));
    out.insert(out.end(), item.body.begin(), item.body.end());
}

std::vector<uint8_t> KitWriteLevel(const KitLevel& level)
{
    std::vector<uint8_t> out;
    String(out, level.name);
    U32(out, uint32_t(level.decors.size()));
    for (const KitDecor& decor : level.decors) {
        String(out, decor.name);
        U32(out, uint32_t(decor.scenes.size()));
        for (const KitScene& scene : decor.scenes) {
            U32(out, scene.type);
            String(out, scene.name);
            String(out, scene.script);
            F32(out, scene.volume);
            U32(out, uint32_t(scene.items.size()));
            for (const KitItemRecord& item : scene.items)
                KitWriteItemRecord(out, item);
            if (scene.type == 0)
                Ambiance(out, scene.ambiance);
        }
        Ambiance(out, decor.ambiance);
        String(out, decor.frames);
    }
    return out;
}

KitLevel KitParseLevel(const std::string& text)
{
    KitLevel level;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sceneLast = false;
    // The sprite whose body the following anim, cues and variant lines complete.
    KitSpwItem sprite;
    KitItemRecord* spriteRecord = nullptr;
    auto fail = [&](const char* why) {
        throw std::runtime_error("level line " + std::to_string(number) + ": " + why + ": " + line);
    };
    while (std::getline(lines, line)) {
        ++number;
        std::string body = line.substr(0, line.find('#'));
        std::istringstream words(body);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "level") {
            words >> level.name;
        } else if (word == "decor") {
            KitDecor decor;
            if (!(words >> decor.name))
                fail("decor without a name");
            std::string key;
            while (words >> key)
                if (key == "frames")
                    words >> decor.frames;
                else
                    fail("unknown decor key");
            level.decors.push_back(decor);
            sceneLast = false;
            spriteRecord = nullptr;
        } else if (word == "scene") {
            if (level.decors.empty())
                fail("scene before any decor");
            KitScene scene;
            if (!(words >> scene.type >> scene.name))
                fail("scene needs a type and a name");
            std::string key;
            while (words >> key)
                if (key == "script")
                    words >> scene.script;
                else if (key == "volume")
                    words >> scene.volume;
                else
                    fail("unknown scene key");
            level.decors.back().scenes.push_back(scene);
            sceneLast = true;
            spriteRecord = nullptr;
        } else if (word == "item") {
            if (level.decors.empty() || level.decors.back().scenes.empty())
                fail("item before any scene");
            KitItemRecord item;
            std::string hex;
            if (!(words >> item.name >> item.className))
                fail("item needs a name and a class");
            if (words >> hex && hex == "zone") {
                // corners (12 numbers), three targets ("-" for an empty name), then
                // "load" and two names for a load request.
                std::vector<C3DVector> corners(4);
                for (C3DVector& c : corners)
                    if (!(words >> c.x >> c.y >> c.z))
                        fail("zone needs four corners");
                std::string targets[5];
                if (!(words >> targets[0] >> targets[1] >> targets[2]))
                    fail("zone needs three targets");
                std::string load;
                const bool loading = words >> load && load == "load";
                if (loading && !(words >> targets[3] >> targets[4]))
                    fail("zone load needs two names");
                for (std::string& t : targets)
                    if (t == "-")
                        t.clear();
                item.body = KitZoneItemBody(
                    item.name, corners, targets[0], targets[1], targets[2], loading, targets[3], targets[4]);
            } else if (hex == "sprite") {
                // file, then "clickable", "cursor <kind>" and "initial <animation>" in any order.
                sprite = KitSpwItem();
                sprite.name = item.name;
                if (!(words >> sprite.file))
                    fail("sprite needs its file");
                for (std::string key; words >> key;)
                    if (key == "clickable")
                        sprite.clickable = true;
                    else if (key == "cursor")
                        words >> sprite.cursorKind;
                    else if (key == "initial")
                        words >> sprite.initialAnimation;
                    else
                        fail("unknown sprite key");
                item.body = KitSpwItemBody(sprite);
            } else if (hex == "strings") {
                KitItemBody body;
                for (std::string text; words >> text;)
                    body.String(text);
                item.body = body.Bytes();
            } else if (!hex.empty()) {
                if (hex.size() % 2)
                    fail("odd hex body");
                for (size_t i = 0; i < hex.size(); i += 2)
                    item.body.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            auto& items = level.decors.back().scenes.back().items;
            items.push_back(item);
            spriteRecord = hex == "sprite" ? &items.back() : nullptr;
        } else if (word == "anim" || word == "cues" || word == "variant") {
            if (!spriteRecord)
                fail("sprite line without a sprite item before it");
            if (word == "anim") {
                KitSpwAnim a;
                if (!(words >> a.name))
                    fail("anim needs a name");
                for (std::string key; words >> key;) {
                    if (key == "idle")
                        a.idle = true;
                    else if (key == "start" && (words >> a.startFirst >> a.startLast))
                        a.hasStart = true;
                    else if (key == "loop" && (words >> a.loopFirst >> a.loopLast >> a.loopCount))
                        a.hasLoop = true;
                    else if (key == "end" && (words >> a.endFirst >> a.endLast))
                        a.hasEnd = true;
                    else if (key == "notify-start")
                        a.notifyStart = true;
                    else if (key == "notify-loop")
                        a.notifyLoop = true;
                    else if (key == "notify-end")
                        a.notifyEnd = true;
                    else
                        fail("bad anim key");
                }
                sprite.animations.push_back(a);
            } else if (sprite.animations.empty()) {
                fail("cues or variant before any anim");
            } else if (word == "cues") {
                KitSpwCues& c = sprite.animations.back().cues;
                if (!(words >> c.volume >> c.pitch >> c.chance >> c.minDistance >> c.maxDistance >> c.interval))
                    fail("cues need six numbers");
                c.names.clear();
                for (std::string name; words >> name;)
                    c.names.push_back(name);
            } else {
                KitSpwVariant v;
                if (!(words >> v.name >> v.chance >> v.delay))
                    fail("variant needs a name, a chance and a delay");
                sprite.animations.back().variants.push_back(v);
            }
            spriteRecord->body = KitSpwItemBody(sprite);
        } else if (word == "ambiance" || word == "decor-ambiance") {
            if (level.decors.empty())
                fail("ambiance before any decor");
            KitAmbiance a;
            if (!(words >> a.sound >> a.volume >> a.panning >> a.pitch >> a.probability >> a.interval))
                fail("ambiance needs six fields");
            if (word == "ambiance" && sceneLast)
                level.decors.back().scenes.back().ambiance.push_back(a);
            else
                level.decors.back().ambiance.push_back(a);
        } else {
            fail("unknown record");
        }
    }
    return level;
}
