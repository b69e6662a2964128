// Builds the sample game's data folder from its readable sources: the string
// table from strings.txt, the scripts as they are, the levels from their
// descriptions and the panoramas from the kit's pictures.
// make_data <sample source folder> <data folder>
#include "kit/db_writer.h"
#include "kit/level_writer.h"
#include "kit/sprite_writer.h"
#include "kit/string_table_writer.h"
#include "kit/wav_writer.h"
#include "kit/zu6_writer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The hall's pendulum clock, a sprite on the face ahead of the first view:
// Spw/Clock.spw, eight frames of its pendulum swinging from left to right and
// back (16-bit 5-5-5, 56 x 120 pixels at 150, 150 of face 0), and its chime,
// Snd/Chime.wav (22050 Hz, 16-bit mono), a bell of 880 Hz with its overtone
// fading over 0.6 s. The level's sprite line names both.
bool MakeHallClock(const fs::path& common)
{
    constexpr int kWidth = 56, kHeight = 120, kLeft = 150, kTop = 150, kFrames = 8;
    const uint32_t wood = kit::Rgb555(14, 7, 2), dark = kit::Rgb555(4, 2, 1), dial = kit::Rgb555(29, 28, 24),
                   hand = kit::Rgb555(2, 2, 2), brass = kit::Rgb555(31, 25, 6);
    std::vector<std::array<kit::Bytes, 6>> steps(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        kit::SpriteImage image(kWidth, kHeight, 2, wood);
        // The dial at the top, with its two hands.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int dx = x - kWidth / 2, dy = y - 26;
                if (dx * dx + dy * dy <= 20 * 20)
                    image.At(x, y) = dial;
                if ((dx == 0 && dy <= 0 && dy > -16) || (dy == 0 && dx >= 0 && dx < 11))
                    image.At(x, y) = hand;
            }
        // The pendulum's window, its rod and its bob at this frame's angle.
        const double angle = 0.35 * std::sin(2.0 * M_PI * f / kFrames);
        for (int y = 52; y < kHeight - 6; ++y)
            for (int x = 8; x < kWidth - 8; ++x)
                image.At(x, y) = dark;
        const double pivotX = kWidth / 2.0, pivotY = 52.0, length = 48.0;
        for (double r = 0; r <= length; r += 0.5) {
            const int x = int(pivotX + r * std::sin(angle)), y = int(pivotY + r * std::cos(angle));
            image.At(x, y) = brass;
        }
        const double bobX = pivotX + length * std::sin(angle), bobY = pivotY + length * std::cos(angle);
        for (int y = 52; y < kHeight - 6; ++y)
            for (int x = 8; x < kWidth - 8; ++x)
                if ((x - bobX) * (x - bobX) + (y - bobY) * (y - bobY) <= 8 * 8)
                    image.At(x, y) = brass;
        steps[size_t(f)][0] = kit::RawFrame(image, {}, -kLeft, -kTop);
    }
    fs::create_directories(common / "Spw");
    if (!WriteFile(common / "Spw" / "Clock.spw", kit::SpwFile(0x80, steps)))
        return false;

    const uint32_t rate = 22050;
    const uint32_t samples = rate * 6 / 10;
    std::vector<uint8_t> pcm(samples * 2, 0);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double bell = std::sin(2.0 * M_PI * 880.0 * t) + 0.4 * std::sin(2.0 * M_PI * 2200.0 * t);
        const int16_t v = int16_t(9000.0 * std::exp(-5.0 * t) * bell);
        pcm[i * 2] = uint8_t(v & 0xFF);
        pcm[i * 2 + 1] = uint8_t((v >> 8) & 0xFF);
    }
    fs::create_directories(common / "Snd");
    return WriteFile(common / "Snd" / "Chime.wav", kit::WavFile(rate, 16, 1, pcm));
}

// The hall's scene databases: db/Hall.db, the decor's frames (the panorama's
// place, "warp001", at the origin), and db/ClcHall.db, the clock's track (its
// entity key "Clc" and the decor's frames name): one animation that holds the
// clock ahead and to the left of the first view, moving a little with its bob
// frame by frame, so that its chime sounds from where it stands.
bool MakeHallDatabases(const fs::path& common)
{
    fs::create_directories(common / "db");
    CDbScene frames;
    CDbNode warp;
    warp.name = "warp001";
    frames.hierarchy[warp.name] = warp;
    if (!WriteFile(common / "db" / "Hall.db", KitWriteDb(frames)))
        return false;
    CDbScene track;
    CDbAnimation swing;
    swing.name = "Swing";
    swing.flags = 8; // frames
    for (int32_t f = 0; f <= 8; ++f) {
        const float x = -4.0f + 0.3f * float(std::sin(2.0 * M_PI * f / 8));
        swing.positionKeys.push_back(CDbPositionKey { f, C3DVector(x, 1.5f, 10.0f) });
    }
    track.animations[swing.name] = swing;
    return WriteFile(common / "db" / "ClcHall.db", KitWriteDb(track));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_data <sample folder> <data folder>\n";
        return 2;
    }
    fs::path source = argv[1];
    fs::path common = fs::path(argv[2]) / "CMN" / "CMN";
    fs::create_directories(common / "Txt");
    fs::create_directories(common / "Scp");

    std::ifstream texts(source / "strings.txt", std::ios::binary);
    if (!texts) {
        std::cerr << "make_data: no strings.txt\n";
        return 1;
    }
    std::vector<KitStringRecord> records;
    std::string line;
    while (std::getline(texts, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos) {
            std::cerr << "make_data: bad line: " << line << "\n";
            return 1;
        }
        KitStringRecord record;
        record.id = uint32_t(std::stoul(line.substr(0, bar)));
        record.text = line.substr(bar + 1);
        records.push_back(record);
    }
    std::vector<uint8_t> table = KitWriteStringTable(records);
    std::ofstream out(common / "Txt" / "MiraseIII.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    if (!out)
        return 1;
    for (const auto& entry : fs::directory_iterator(source / "Scp"))
        fs::copy_file(
            entry.path(), common / "Scp" / entry.path().filename(), fs::copy_options::overwrite_existing);

    // Levels: each Lvl/<name>.txt becomes Lvl/<name>.lvl.
    fs::create_directories(common / "Lvl");
    for (const auto& entry : fs::directory_iterator(source / "Lvl")) {
        if (entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> level;
        try {
            level = KitWriteLevel(KitParseLevel(text));
        } catch (const std::exception& e) {
            std::cerr << "make_data: " << entry.path().filename().string() << ": " << e.what() << "\n";
            return 1;
        }
        fs::path file = common / "Lvl" / entry.path().filename().replace_extension(".lvl");
        std::ofstream lvl(file, std::ios::binary);
        lvl.write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
        if (!lvl)
            return 1;
    }

    // Panoramas: Zu6/Hall.zu6 (faces of 512 pixels) and Zu6/Gallery.zu6 (256).
    fs::create_directories(common / "Zu6");
    const struct {
        const char* name;
        uint32_t size;
    } panoramas[] = { { "Hall.zu6", 512 }, { "Gallery.zu6", 256 } };
    for (const auto& p : panoramas) {
        std::vector<uint8_t> panorama = KitMakeZu6(0x20000, p.size, false).file;
        std::ofstream zu6(common / "Zu6" / p.name, std::ios::binary);
        zu6.write(reinterpret_cast<const char*>(panorama.data()), std::streamsize(panorama.size()));
        if (!zu6)
            return 1;
    }

    // Sounds: Snd/Clock.wav, the hall's ticking clock (22050 Hz, 16-bit mono): a short
    // decaying click every quarter second for one second.
    fs::create_directories(common / "Snd");
    {
        const uint32_t rate = 22050;
        std::vector<uint8_t> pcm(rate * 2, 0);
        for (uint32_t tick = 0; tick < 4; ++tick)
            for (uint32_t i = 0; i < 400; ++i) {
                double level = 12000.0 * (1.0 - i / 400.0) * ((i / 20) % 2 ? 1.0 : -1.0);
                int16_t v = int16_t(level);
                uint32_t at = (tick * rate / 4 + i) * 2;
                pcm[at] = uint8_t(v & 0xFF);
                pcm[at + 1] = uint8_t((v >> 8) & 0xFF);
            }
        std::vector<uint8_t> wav = kit::WavFile(rate, 16, 1, pcm);
        std::ofstream out(common / "Snd" / "Clock.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        if (!out)
            return 1;
    }
    if (!MakeHallClock(common) || !MakeHallDatabases(common))
        return 1;
    return 0;
}
