#include "files/Davido.h"
#include "kit/apc_writer.h"
#include "kit/archive_writer.h"
#include "kit/eventually.h"
#include "kit/jpeg_writer.h"
#include "kit/ogg_writer.h"
#include "kit/reader_checks.h"
#include "kit/zar_writer.h"
#include "os/bytes.h"
#include "sound/Adpcm.h"
#include "video/ZarPlayer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Payload(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

kit::ZarChunk Chunk(const char* tag, uint8_t subId, Bytes payload)
{
    return { tag, subId, std::move(payload), {}, {} };
}

kit::ZarFrame Frame(std::vector<kit::ZarChunk> chunks)
{
    kit::ZarFrame frame;
    frame.chunks = std::move(chunks);
    return frame;
}

// A movie of `frames` frames, each with an "XV" chunk of 5 + frame bytes and an "AA" chunk of sub-id 1.
kit::ZarMovie Movie(int frames)
{
    kit::ZarMovie m;
    m.width = 64;
    m.height = 48;
    m.period = 8;
    for (int f = 0; f < frames; ++f)
        m.frames.push_back(
            Frame({ Chunk("XV", 0, Payload(5 + f, uint8_t(f))), Chunk("AA", 1, Payload(4, 9)) }));
    return m;
}

// The three ways a player reads one movie: a disk file, an archive entry, memory.
struct Source {
    kit::TempFolder temp;
    Bytes file;
    CBigFileManager archive { 8 };

    explicit Source(const Bytes& bytes)
        : file(bytes)
    {
    }

    bool Open(CZarPlayer& p, int mode)
    {
        if (mode == CZarPlayer::FILE_DISK) {
            std::string path = temp.Make("Vid/Movie.zar");
            kit::WriteHostFile(path, file);
            return p.SetFileMode(mode) && p.OpenFile(path.c_str());
        }
        if (mode == CZarPlayer::FILE_ARCHIVE) {
            kit::ArchiveWriter w;
            w.AddFile("Vid\\Movie.zar", file);
            std::string path = temp.Make("m.bf");
            w.WriteTo(path);
            archive.Init(DAVIDO_VERSION);
            return archive.Mount(path.c_str(), 0) == 1 && p.SetFileMode(mode, &archive)
                && p.OpenFile("VID\\MOVIE.ZAR");
        }
        return p.SetMemoryFile(file.data(), file.size()) && p.OpenFile(nullptr);
    }
};

// The worker: reads ahead until every frame is read or playback stops; stopped and joined when it
// goes out of scope.
struct ReaderThread {
    CZarPlayer& p;
    int frames;
    std::atomic<bool> failed { false };
    std::thread thread { [this] {
        while (p.IsRunning() && p.GetReadPosition() < frames)
            if (p.ReadNextBlock() != ZAR_OK)
                failed = true;
            else
                std::this_thread::yield();
    } };
    ~ReaderThread()
    {
        p.SetRunning(false);
        thread.join();
    }
};

// Reads every block it can into a store of `slots`.
void ReadAll(CZarPlayer& p, int slots)
{
    ASSERT_EQ(p.CreateBlockStore(slots), ZAR_OK);
    p.SetRunning(true);
    for (int i = 0; i < slots; ++i)
        ASSERT_EQ(p.ReadNextBlock(), ZAR_OK);
}
} // namespace

TEST(ZarPlayer, ReadsBlocksInEveryFileMode)
{
    for (int mode : { 0, 1, 2 }) {
        Source source(Movie(3).Build());
        CZarPlayer p;
        ASSERT_TRUE(source.Open(p, mode)) << mode;
        EXPECT_FALSE(p.SetFileMode(0)); // not while a file is open
        ASSERT_EQ(p.ReadHeader(3), ZAR_OK);
        EXPECT_EQ(p.GetWidth(), 64);
        EXPECT_EQ(p.GetHeight(), 48);
        EXPECT_EQ(p.GetFrameCount(), 3);
        EXPECT_EQ(p.GetGreenBits(), 6);
        EXPECT_EQ(p.GetBlitDesc().rectWidth, 64);
        ReadAll(p, 16);
        EXPECT_EQ(p.GetSlotCount(), 3); // at most the frame count
        EXPECT_EQ(p.GetBufferedFrames(), 3);
        for (int f = 0; f < 3; ++f) {
            ZarBlock* b = p.GetBlock(f);
            ASSERT_NE(b, nullptr) << mode;
            EXPECT_FALSE(b->loading.load());
            uint32_t n = 0;
            const uint8_t* xv = p.FindChunk(b, "XV", &n, 0);
            ASSERT_NE(xv, nullptr);
            EXPECT_EQ(Bytes(xv, xv + n), Payload(5 + f, uint8_t(f)));
        }
        EXPECT_EQ(p.ReadNextBlock(), ZAR_OK); // every slot full: nothing read
        EXPECT_TRUE(p.FreeBlock(1));
        EXPECT_FALSE(p.FreeBlock(1));
        EXPECT_FALSE(p.HasBlock(1));
        EXPECT_TRUE(p.HasBlock(2));
    }
}

TEST(ZarPlayer, ChunkSizesAndPads)
{
    kit::ZarChunk whole16 = Chunk("BB", 0, Payload(8, 1));
    whole16.padByte = 2;
    kit::ZarChunk whole7 = Chunk("CC", 0, Payload(8, 2));
    whole7.padByte = 7;
    kit::ZarMovie m;
    m.frames.push_back(
        Frame({ Chunk("AA", 0, Payload(5, 3)), Chunk("AA", 1, Payload(3, 4)), whole16, whole7 }));
    Source source(m.Build());
    CZarPlayer p;
    ASSERT_TRUE(source.Open(p, 2));
    ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
    ReadAll(p, 1);
    ZarBlock* b = p.GetBlock(0);
    ASSERT_NE(b, nullptr);
    const uint8_t* body = b->body.get();
    EXPECT_EQ(LoadLe32(body), 13u);

    struct {
        const char* tag;
        uint8_t subId;
        size_t offset; // of the chunk in the body
        uint32_t length;
    } cases[] = {
        { "AA", 0, 0, 5 }, // size 13: payload 5, next chunk 16 bytes on
        { "AA", 1, 16, 3 }, // found after an "AA" of sub-id 0
        { "BB", 0, 28, 6 }, // size 16 with pad 2
        { "CC", 0, 44, 5 }, // pad 7 counts as 3
    };
    for (const auto& c : cases) {
        uint32_t n = 0;
        const uint8_t* payload = p.FindChunk(b, c.tag, &n, c.subId);
        EXPECT_EQ(payload, body + c.offset + 8) << c.tag;
        EXPECT_EQ(n, c.length) << c.tag;
    }
    EXPECT_EQ(body[7], 3); // the pad of the size-13 chunk written into the block
    EXPECT_EQ(p.FindChunk(b, "AA", nullptr, 2), nullptr);

    // EnumChunks offers all but "IX", "AA" and "BB".
    std::string seen;
    p.SetRunning(false);
    ASSERT_TRUE(p.SetChunkCallback(
        [](const uint8_t tag[4], const uint8_t*, uint32_t length, void* user) {
            *static_cast<std::string*>(user) += std::string(reinterpret_cast<const char*>(tag), 2)
                + std::to_string(length) + "/" + std::to_string(tag[3]) + " ";
        },
        &seen));
    p.EnumChunks(b);
    EXPECT_EQ(seen, "CC5/7 ");
}

TEST(ZarPlayer, HeaderValues)
{
    struct {
        uint16_t period;
        float rate;
        uint8_t audio, tracks;
        bool hasAudio;
        uint8_t trackCount, track;
    } cases[] = {
        { 0, 15.0f, 0, 3, false, 0, 0 },
        { 8, 25.0f, 1, 3, true, 3, 2 },
        { 200, 1.0f, 1, 0, true, 1, 0 },
    };
    for (const auto& c : cases) {
        AdpcmReset();
        kit::ZarMovie m = Movie(1);
        m.period = c.period;
        m.audio = c.audio;
        m.trackCount = c.tracks;
        m.colorOrder = 1;
        Source source(m.Build());
        CZarPlayer p;
        ASSERT_TRUE(source.Open(p, 2));
        EXPECT_EQ(p.ReadHeader(2), ZAR_OK);
        EXPECT_FLOAT_EQ(p.GetRate(), c.rate) << c.period;
        EXPECT_EQ(p.HasAudio(), c.hasAudio);
        EXPECT_EQ(p.GetTrackCount(), c.trackCount);
        EXPECT_EQ(p.GetTrack(), c.track);
        EXPECT_EQ(p.GetColorOrder(), 1);
        // A movie with sound leaves the APC codec ready for its soundtrack.
        uint32_t size = 0;
        EXPECT_EQ(AdpcmGetEncodedSize(4, &size, 0) == ADPCM_OK, c.hasAudio) << c.period;
    }
    AdpcmReset();
}

// A movie as the kit writes it for real use: JPEG frames, an APC soundtrack 32 frames ahead on
// track 0 and an Ogg one laid page by page on track 1, read back through the chunk walks.
TEST(ZarPlayer, PicturesAndSoundtracksReadBack)
{
    const uint32_t samplesPerFrame = 882, pictures = 40; // 22,050 Hz at 25 frames a second
    kit::ZarMovie m;
    m.width = 32;
    m.height = 24;
    m.period = 8;
    m.audio = 1;
    m.trackCount = 2;
    for (uint32_t f = 0; f < pictures; ++f)
        m.frames.push_back(Frame({ kit::ZarJpegChunk(32, 24, f) }));
    kit::ApcFields fields;
    fields.samples = samplesPerFrame * (pictures + 31);
    std::vector<uint8_t> codes(fields.samples);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = uint8_t(i * 5 % 16);
    const Bytes apc = kit::ApcFile(fields, codes);
    const uint32_t apcPerFrame = samplesPerFrame / 2;
    kit::ZarLayApc(m, Bytes(apc.begin(), apc.begin() + 32), Bytes(apc.begin() + 32, apc.end()), apcPerFrame);
    // Eight seconds of Ogg: the movie grows frames without pictures to carry it.
    const Bytes ogg = kit::OggFile(22050, 1, kit::OggTone(samplesPerFrame * 200, 1));
    kit::ZarLayOgg(m, ogg, samplesPerFrame, 1);
    ASSERT_GT(m.frames.size(), pictures);
    const uint32_t frames = uint32_t(m.frames.size());

    Source source(m.Build());
    CZarPlayer p;
    ASSERT_TRUE(source.Open(p, 2));
    ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
    EXPECT_EQ(p.GetTrack(), 1);
    ReadAll(p, int(frames));
    Bytes apcBack, oggBack;
    int64_t oggEnd = 0;
    uint32_t oggFrames = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        ZarBlock* b = p.GetBlock(int(f));
        ASSERT_NE(b, nullptr) << f;
        uint32_t n = 0;
        if (const uint8_t* jpeg = p.FindChunk(b, "JP", &n, 0)) {
            Bytes bgr;
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(KitDecodeJpegBgr(Bytes(jpeg, jpeg + n), &bgr, &w, &h)) << f;
            EXPECT_EQ(w, 32u);
            EXPECT_EQ(h, 24u);
        } else {
            EXPECT_GE(f, pictures);
        }

        // APC: the header and 32 frames' worth first, then one frame's worth a frame.
        if (const uint8_t* aa = p.FindChunk(b, "AA", &n, 0)) {
            EXPECT_EQ(n, f == 0 ? 32 + 32 * apcPerFrame : apcPerFrame) << f;
            apcBack.insert(apcBack.end(), aa, aa + n);
        } else {
            EXPECT_GE(f, pictures);
        }

        // Ogg: whole pages, the first frame's beginning with the stream's headers; the sound a
        // frame carries ends within 32 frames past it.
        const uint8_t* og = p.FindChunk(b, "OG", &n, 1);
        if (!og)
            continue;
        ++oggFrames;
        ASSERT_GE(n, 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(og), 4), "OggS") << f;
        Bytes piece(og, og + n);
        for (const kit::OggPageSpan& page : kit::OggPages(piece)) {
            if (page.granule >= 0) {
                EXPECT_LE(page.granule, int64_t(samplesPerFrame) * (32 + f)) << f;
                EXPECT_GE(page.granule, oggEnd);
                oggEnd = page.granule;
            }
        }
        oggBack.insert(oggBack.end(), og, og + n);
    }
    EXPECT_EQ(apcBack, apc);
    uint32_t pcmBytes = 0, rate = 0;
    int stereo = 1;
    ASSERT_EQ(AdpcmReadHeader(apcBack.data(), &pcmBytes, &rate, &stereo), ADPCM_OK);
    EXPECT_EQ(pcmBytes, fields.samples * 2);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(oggBack, ogg);
    EXPECT_GT(oggFrames, 2u);
}

TEST(ZarPlayer, LoopingGoesBackToTheFirstBlock)
{
    Source source(Movie(2).Build());
    CZarPlayer p;
    ASSERT_TRUE(source.Open(p, 2));
    ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
    ASSERT_TRUE(p.SetLoop(true));
    ReadAll(p, 2);
    EXPECT_EQ(p.GetReadPosition(), 0);
    ASSERT_TRUE(p.FreeBlock(0));
    p.SetCurrentFrame(1);
    EXPECT_EQ(p.GetBufferedFrames(), 1); // read position 0 wrapped below the current frame 1
    ASSERT_EQ(p.ReadNextBlock(), ZAR_OK);
    EXPECT_EQ(p.GetReadPosition(), 1);
    ZarBlock* again = p.GetBlock(0);
    ASSERT_NE(again, nullptr);
    uint32_t n = 0;
    const uint8_t* xv = p.FindChunk(again, "XV", &n, 0);
    ASSERT_NE(xv, nullptr);
    EXPECT_EQ(Bytes(xv, xv + n), Payload(5, 0));
}

TEST(ZarPlayer, BadFilesAreRefusedWithALine)
{
    // Blocks: length 0, under 4, past the end of the file; a short header.
    struct {
        const char* name;
        std::optional<uint32_t> length;
        bool loop;
        int error;
    } blocks[] = {
        { "empty", 0, false, ZAR_ERR_EMPTY_BLOCK },
        { "empty looping", 0, true, ZAR_ERR_READ },
        { "under its word", 3, false, ZAR_ERR_READ },
        { "past the end", 0xFFFFFF, false, ZAR_ERR_READ },
    };
    for (const auto& c : blocks) {
        for (int mode : { 0, 2 }) {
            kit::ZarMovie m = Movie(1);
            m.frames[0].length = c.length;
            Source source(m.Build());
            CZarPlayer p;
            ASSERT_TRUE(source.Open(p, mode));
            ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
            p.SetLoop(c.loop);
            ASSERT_EQ(p.CreateBlockStore(1), ZAR_OK);
            p.SetRunning(true);
            CLogCatcher log;
            EXPECT_EQ(p.ReadNextBlock(), c.error) << c.name;
            EXPECT_EQ(p.GetLastError(), c.error);
            EXPECT_NE(log.Text().find("Erreur ( CZarPlayer \\ ReadNextBlock )"), std::string::npos) << c.name;
            EXPECT_FALSE(p.HasBlock(0));
        }
    }
    Bytes shortHeader(40, 0);
    Source source(shortHeader);
    CZarPlayer p;
    ASSERT_TRUE(source.Open(p, 2));
    EXPECT_EQ(p.ReadHeader(1), ZAR_ERR_READ);

    // Not running: nothing is read. Mode 1 without an archive, mode 3: refused.
    CZarPlayer idle;
    EXPECT_FALSE(idle.SetFileMode(1));
    EXPECT_FALSE(idle.SetFileMode(3));
    EXPECT_EQ(idle.GetLastError(), ZAR_ERR_ARGUMENT);
    EXPECT_EQ(idle.ReadNextBlock(), ZAR_OK);
    EXPECT_FALSE(idle.OpenFile("no\\such.zar"));
}

TEST(ZarPlayer, BadChunksEndTheWalk)
{
    kit::ZarChunk tiny = Chunk("TT", 0, {});
    tiny.size = 4;
    kit::ZarChunk huge = Chunk("HH", 0, Payload(4, 0));
    huge.size = 400;
    kit::ZarChunk bare = Chunk("EE", 0, {});
    bare.padByte = 3;
    struct {
        const char* name;
        std::vector<kit::ZarChunk> chunks;
        const char* find;
        bool found;
        bool logged;
    } cases[] = {
        { "under 8 bytes", { tiny, Chunk("XV", 0, Payload(4, 0)) }, "XV", false, true },
        { "past the body", { Chunk("AA", 0, Payload(4, 0)), huge }, "HH", false, true },
        { "bare header with a pad", { bare, Chunk("XV", 0, Payload(4, 0)) }, "XV", true, false },
    };
    for (const auto& c : cases) {
        kit::ZarMovie m;
        m.frames.push_back(Frame(c.chunks));
        Source source(m.Build());
        CZarPlayer p;
        ASSERT_TRUE(source.Open(p, 2));
        ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
        ReadAll(p, 1);
        CLogCatcher log;
        uint32_t n = 99;
        EXPECT_EQ(p.FindChunk(p.GetBlock(0), c.find, &n, 0) != nullptr, c.found) << c.name;
        EXPECT_EQ(log.Text().find("CZarPlayer \\ FindChunk") != std::string::npos, c.logged) << c.name;
        if (c.chunks[0].tag == "EE") {
            ASSERT_NE(p.FindChunk(p.GetBlock(0), "EE", &n, 0), nullptr);
            EXPECT_EQ(n, 0u); // its pad counts for nothing
        }
    }
}

// The worker reads ahead while this thread decodes, freeing each block the moment it finds it: the
// reader has let go of a block before it is seen, so the block is whole and nothing touches it
// once it is freed.
TEST(ZarPlayerThread, BlocksPassFromTheReaderToTheDecoder)
{
    const int frames = 60;
    for (int slots : { 1, 4 }) {
        Source source(Movie(frames).Build());
        CZarPlayer p;
        ASSERT_TRUE(source.Open(p, 2));
        ASSERT_EQ(p.ReadHeader(1), ZAR_OK);
        ASSERT_EQ(p.CreateBlockStore(slots), ZAR_OK);
        p.SetRunning(true);
        ReaderThread worker { p, frames };
        const auto deadline = std::chrono::steady_clock::now() + kit::kPatience;
        int f = 0;
        while (f < frames && !worker.failed && std::chrono::steady_clock::now() < deadline) {
            ZarBlock* b = p.GetBlock(f);
            if (!b) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_FALSE(b->loading.load(std::memory_order_acquire)) << f;
            uint32_t n = 0;
            const uint8_t* xv = p.FindChunk(b, "XV", &n, 0);
            ASSERT_NE(xv, nullptr) << f;
            EXPECT_EQ(Bytes(xv, xv + n), Payload(5 + f, uint8_t(f)));
            EXPECT_TRUE(p.FreeBlock(f));
            p.SetCurrentFrame(++f);
        }
        EXPECT_EQ(f, frames) << slots;
        EXPECT_FALSE(worker.failed);
    }
}

// vorbisfile's seek on the soundtrack's ring: the read position takes the
// offset, and the answer says the ring cannot seek.
TEST(ZarPlayerOgg, ASeekMovesTheReadPositionAndAnswersNotSeekable)
{
    CZarPlayer p;
    EXPECT_EQ(CZarPlayer::OggTell(&p), 0);
    EXPECT_EQ(CZarPlayer::OggSeek(&p, 0, 1), -1);
    EXPECT_EQ(CZarPlayer::OggTell(&p), 0);
    EXPECT_EQ(CZarPlayer::OggSeek(&p, 12, 1), -1);
    EXPECT_EQ(CZarPlayer::OggTell(&p), 12);
    // Past what the ring holds nothing is read.
    uint8_t out[8] = {};
    EXPECT_EQ(CZarPlayer::OggRead(out, 1, sizeof out, &p), 0u);
}
