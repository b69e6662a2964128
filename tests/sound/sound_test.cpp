// The game's sounds and their sources: WAV through the "FAST" procedure, APC
// whole and streamed, Ogg Vorbis, loose and in an archive, through the file
// manager; the Ogg fallback; play settings and class volumes.
#include "sound_fixture.h"

#include "kit/apc_writer.h"
#include "kit/ogg_writer.h"
#include "kit/reader_files.h"
#include "kit/wav_writer.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/debugout.h"
#include "sound/Adpcm.h"
#include "sound/Sound.h"

#include <algorithm>
#include <string>

using namespace soundtest;

namespace {

// Lays samples out as little-endian byte pairs, the form in which decoded data is compared: -2
// becomes FE FF.
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        StoreLe16(&out[i * 2], uint16_t(samples[i]));
    return out;
}

// Channel 1 runs at a step of 0.03 instead of 0.02 and sits 500 higher, so swapped or merged
// channels show up in a comparison. The peak of 9500 stays inside 16 bits.
std::vector<int16_t> Tone(size_t frames, int channels)
{
    std::vector<int16_t> pcm;
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(int16_t(9000 * std::sin(double(f) * (0.02 + 0.01 * c)) + 500 * c));
    return pcm;
}

// Sizes the output before encoding; both calls count PCM bytes, not samples. The rate is fixed at
// 22050, which the pitch figures of the tests rely on.
std::vector<uint8_t> ApcOf(const std::vector<int16_t>& pcm, int stereo)
{
    uint32_t bytes = uint32_t(pcm.size() * 2), size = 0;
    AdpcmGetEncodedSize(bytes, &size, stereo);
    std::vector<uint8_t> apc(size);
    AdpcmEncode(pcm.data(), bytes, apc.data(), size, 22050, stereo);
    return apc;
}

// Gives the reference PCM of an APC image. The codec loses detail, so a loaded sound is compared
// with this decode and not with the tone that went into the encoder.
std::vector<uint8_t> ApcDecoded(const std::vector<uint8_t>& apc)
{
    uint32_t bytes = 0, rate = 0;
    int stereo = 0;
    AdpcmReadHeader(apc.data(), &bytes, &rate, &stereo);
    std::vector<uint8_t> pcm(bytes);
    AdpcmDecode(apc.data(), pcm.data());
    return pcm;
}

// Adds the codec, a file manager over `files` and reset class volumes to the clocked fixture.
// TearDown undoes its hooks in reverse order, before the members die.
class CSoundTest : public SoundClockTest {
protected:
    void SetUp() override
    {
        SoundClockTest::SetUp();
        ASSERT_EQ(AdpcmInit(kAdpcmMagic), 0);
        SoundSetFileManager(&files.Files());
        // The class factors are static and outlive a test; without the reset, a factor of 0.5 set
        // by one test would scale the volumes of the next.
        CSound::ResetClassVolumes();
        SetLogSwitch(true);
    }
    void TearDown() override
    {
        SetLogSwitch(false);
        // The manager belongs to `files`, which dies with the fixture, so the global pointer is
        // cleared while it is still valid.
        SoundSetFileManager(nullptr);
        SoundClockTest::TearDown();
    }
    void OpenPolled()
    {
        Open(TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
        manager->PollNotifications();
    }
    // Renders `frames`, polling the notifications as the stream tests do.
    std::vector<float> Render(DWORD frames)
    {
        std::vector<float> mix;
        // 256 frames last about 11.6 ms at 22050 Hz and the two advances add 12 ms, so the test
        // clock keeps up with the play cursor and the refills come in time.
        for (DWORD done = 0; done < frames; done += 256) {
            auto part = dsstandin::Render(std::min<DWORD>(256, frames - done));
            mix.insert(mix.end(), part.begin(), part.end());
            for (int i = 0; i < 2; ++i) {
                clock.Advance(6);
                manager->PollNotifications();
            }
        }
        return mix;
    }
    // The mix of the first `frames` frames equals `pcm` at the gain of volume 99.
    // 8-bit samples are unsigned, 128 the silence.
    static void ExpectMix(const std::vector<float>& mix, const std::vector<uint8_t>& pcm, int channels,
                          const std::string& what, int bits = 16)
    {
        float gain = dsstandin::AttenuationGain(CSoundManager::VolumeToAttenuation(0, 100, 99));
        const size_t sampleBytes = size_t(bits / 8), frames = pcm.size() / (sampleBytes * size_t(channels));
        // A failed ASSERT leaves only this helper, and the calling test goes on. The check keeps
        // the loop below from indexing past a short mix.
        ASSERT_GE(mix.size(), frames * 2) << what;
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) {
                // The mix is always stereo. For mono, c % 1 is 0 and both sides are compared with
                // the same sample; for 16-bit stereo, the right side of frame 3 is read at (3 * 2
                // + 1) * 2 = byte 14.
                size_t at = (f * size_t(channels) + size_t(c % channels)) * sampleBytes;
                // Brings 8-bit samples to the 16-bit range: 128 gives 0, 0 gives -32768 and 255
                // gives 32512.
                int sample = bits == 8 ? (pcm[at] - 128) * 256 : int16_t(LoadLe16(&pcm[at]));
                float want = float(sample) * gain;
                ASSERT_NEAR(mix[f * 2 + size_t(c)] * 32768.0f, want, 1.5f) << what << " frame " << f;
            }
    }

    CReaderFiles files;
};

TEST_F(CSoundTest, KindFromTheExtension)
{
    struct Case {
        const char* name;
        DWORD kind;
    };
    const Case cases[] = { { "sfx\\x.WAV", 1 }, { "x.apc", 2 }, { "music\\x.Ogg", 3 }, { "x.mp3", 0 }, { "x", 0 } };
    for (const Case& c : cases) {
        CSound sound;
        // Create succeeds even for an extension it does not know: there is no library to load into
        // here, and the name is judged when IsADPCM asks.
        ASSERT_TRUE(sound.Create(c.name, 0, true, false, nullptr));
        // Opened after Create, so the text compared is what IsADPCM writes: nothing for a known
        // kind, one line for kind 0.
        COsDebugCapture capture;
        // Despite its name the call returns a kind number, found without regard to case: 1 for
        // WAV, 2 for APC, 3 for Ogg and 0 for the rest.
        EXPECT_EQ(sound.IsADPCM(), c.kind) << c.name;
        EXPECT_EQ(capture.Text(),
                  c.kind ? "" : " Erreur ( CSound \\ IsADPCM ) : extension de son invalide (ni .wav ni .apc ni.ogg)!\n")
            << c.name;
    }
    EXPECT_FALSE(CSound().Create(nullptr, 0, true, false, nullptr));
}

TEST_F(CSoundTest, FastProcedureNamesAndInstallation)
{
    char name[64];
    SoundMakeFastName("sfx\\door.wav", name, sizeof name);
    // In the mmio naming scheme the extension before the plus sign selects the I/O procedure, so
    // the real extension moves behind it.
    EXPECT_STREQ(name, "sfx\\door.FAST+wav");
    EXPECT_EQ(SoundFastInstallCount(), 0u);
    {
        CSound a, b;
        // Each live sound counts as one user of the shared procedure. Leaving the scope takes the
        // count from 2 back to 0, and the procedure is then no longer found.
        EXPECT_EQ(SoundFastInstallCount(), 2u);
        // MMIO_FINDPROC only looks the code up, so the check itself installs and removes nothing.
        EXPECT_EQ(mmioInstallIOProcA(kSoundFastCode, nullptr, MMIO_FINDPROC), SoundFastProc);
    }
    EXPECT_EQ(SoundFastInstallCount(), 0u);
    EXPECT_EQ(mmioInstallIOProcA(kSoundFastCode, nullptr, MMIO_FINDPROC), nullptr);
}

// Every kind, loose and in the archive (stored and packed), loaded whole and
// streamed through the ring: the PCM a direct decode gives.
TEST_F(CSoundTest, EveryKindLooseAndInAnArchiveWholeAndStreamed)
{
    constexpr size_t kFrames = 30000; // longer than the one-second ring
    struct Kind {
        const char* ext;
        int channels;
        std::vector<uint8_t> file;
        std::vector<uint8_t> pcm;
        int bits = 16;
    };
    std::vector<Kind> kinds;
    std::vector<int16_t> mono = Tone(kFrames, 1), stereo = Tone(kFrames, 2);
    std::vector<uint8_t> eightBit(kFrames);
    // Moves the tone's high byte to the unsigned 8-bit scale: 9000 >> 8 is 35 and becomes 163,
    // silence becomes 128.
    for (size_t f = 0; f < kFrames; ++f)
        eightBit[f] = uint8_t(128 + (mono[f] >> 8));
    kinds.push_back({ "wav", 2, kit::WavFile(22050, 16, 2, PcmBytes(stereo), { 0, 0, true, 0 }), PcmBytes(stereo) });
    // An extended "fmt " of 18 bytes; an odd one of 41, longer than the format area.
    kinds.push_back({ "wav", 1, kit::WavFile(22050, 8, 1, eightBit, { 2, 0, false, 0 }), eightBit, 8 });
    kinds.push_back({ "wav", 1, kit::WavFile(22050, 16, 1, PcmBytes(mono), { 0, 41, true, 0 }), PcmBytes(mono) });
    // APC and Ogg lose detail, so their reference is left empty here and filled by the loop below
    // with a direct decode of the file image.
    kinds.push_back({ "apc", 1, ApcOf(mono, 0), {} });
    kinds.push_back({ "apc", 2, ApcOf(stereo, 1), {} });
    kinds.push_back({ "ogg", 2, kit::OggFile(22050, 2, stereo), {} });
    for (Kind& k : kinds)
        if (k.pcm.empty())
            k.pcm = std::string(k.ext) == "apc" ? ApcDecoded(k.file) : kit::OggDecode(k.file);
    ASSERT_EQ(kinds.back().pcm.size(), kFrames * 4);

    struct Where {
        const char* folder;
        bool archive;
        bool packed;
    };
    const Where places[] = { { "loose", false, false }, { "stored", true, false }, { "packed", true, true } };
    std::vector<std::string> names[3];
    for (size_t w = 0; w < 3; ++w)
        for (size_t k = 0; k < kinds.size(); ++k) {
            std::string name = std::string(places[w].folder) + "\\s" + std::to_string(k) + "." + kinds[k].ext;
            names[w].push_back(name);
            if (places[w].archive)
                files.AddEntry(name, kinds[k].file, places[w].packed);
            else
                files.AddLoose(name, kinds[k].file);
        }
    files.Mount();
    OpenPolled();
    for (size_t w = 0; w < 3; ++w)
        for (size_t k = 0; k < kinds.size(); ++k) {
            const std::string& name = names[w][k];
            CSound whole;
            ASSERT_TRUE(whole.Create(name.c_str(), 0, true, true, manager.get())) << name;
            TSMSOUND* record = whole.GetSoundRecord();
            // An ASSERT, since the std::equal below reads as many bytes from the record as the
            // reference has.
            ASSERT_EQ(record->desc.dwBufferBytes, kinds[k].pcm.size()) << name;
            EXPECT_TRUE(std::equal(kinds[k].pcm.begin(), kinds[k].pcm.end(), record->data)) << name;
            EXPECT_EQ(record->desc.lpwfxFormat->nChannels, kinds[k].channels) << name;
            EXPECT_EQ(record->desc.lpwfxFormat->wBitsPerSample, kinds[k].bits) << name;

            CSound streamed;
            ASSERT_TRUE(streamed.CreateStream(name.c_str(), 0, true, manager.get()));
            ASSERT_TRUE(streamed.Play(0)) << name << ": " << manager->GetErrorText();
            // A file that fits the ring would play as a plain sound with no ring; this makes sure
            // that the refills are part of what is compared.
            ASSERT_NE(streamed.GetStreamHandle()->ring, nullptr) << name;
            // 30000 frames exceed the 22080 of a 16-bit ring, so its parts have to be refilled
            // while it plays. The 300 extra frames are rendered but not compared.
            ExpectMix(Render(DWORD(kFrames) + 300), kinds[k].pcm, kinds[k].channels, name + " streamed",
                      kinds[k].bits);
            // The next stream is compared with the whole mix, so this one has to be silent before
            // it starts.
            EXPECT_TRUE(streamed.Stop());
        }
}

TEST_F(CSoundTest, MissingWavFallsBackToTheOggOfItsName)
{
    std::vector<int16_t> tone = Tone(4000, 1);
    std::vector<uint8_t> ogg = kit::OggFile(22050, 1, tone);
    files.AddLoose("ogg\\theme.ogg", ogg);
    OpenPolled();
    CSound sound;
    // There is no such WAV, so folder and extension are both replaced: music\theme.wav leads to
    // ogg\theme.ogg. The sound then carries the new name and kind.
    ASSERT_TRUE(sound.Create("music\\theme.wav", 1, true, true, manager.get()));
    EXPECT_EQ(sound.GetFileName(), "ogg\\theme.ogg");
    EXPECT_EQ(sound.GetKind(), 3u);
    EXPECT_EQ(sound.GetSoundRecord()->desc.dwBufferBytes, kit::OggDecode(ogg).size());

    CSound missing;
    EXPECT_FALSE(missing.Create("music\\nothing.wav", 1, true, true, manager.get()));
    // The new name stays even when the second open fails too, so it shows the last file tried.
    EXPECT_EQ(missing.GetFileName(), "ogg\\nothing.ogg");
}

TEST_F(CSoundTest, LoopsVolumePanAndPitch)
{
    // A square wave has the same amplitude in each frame, so the peak of a stretch of the mix
    // gives the gain directly.
    Pcm square = Square(4000, 10000);
    files.AddLoose("sfx\\door.wav", kit::WavFile(22050, 16, 1, square.bytes));
    files.Mount();
    OpenPolled();
    CSound sound;
    ASSERT_TRUE(sound.Create("sfx\\door.wav", 0, true, false, manager.get()));
    // Pairs of the argument of Play and the loops left right after it. 0 and 1 both leave none, 3
    // leaves 2, and -1 is kept as it is.
    const int loops[][2] = { { 0, 0 }, { 1, 0 }, { 3, 2 }, { -1, -1 } };
    for (auto& l : loops) {
        ASSERT_TRUE(sound.Play(l[0]));
        EXPECT_EQ(sound.GetRemainingLoops(), l[1]) << l[0];
    }
    // Volume 100 with the sfx factor 1.0: 99 reaches the library.
    ASSERT_TRUE(sound.SetVolume(100));
    auto mix = dsstandin::Render(64);
    float gain99 = dsstandin::AttenuationGain(CSoundManager::VolumeToAttenuation(0, 100, 99));
    EXPECT_NEAR(Peak(mix, 0), 10000 * gain99 / 32768.0f, 1e-4);
    EXPECT_LT(Peak(mix, 0), 10000 / 32768.0f);
    // A class factor scales the volume; the stored volume stays.
    CSound::SetSfxClassVolume(0.5f);
    ASSERT_TRUE(sound.SetVolume(100));
    mix = dsstandin::Render(2048); // heard from the next chunk of the feed
    float gain50 = dsstandin::AttenuationGain(CSoundManager::VolumeToAttenuation(0, 100, 50));
    // Skips the first 1024 frames, where the earlier gain may still be heard; the second half has
    // to be at the new one.
    EXPECT_NEAR(Peak(mix, 0, 1024), 10000 * gain50 / 32768.0f, 1e-4);
    EXPECT_EQ(sound.GetVolume(), 100.0f);
    // Values outside 0 to 100 are refused, not clamped, and leave the stored volume alone. Pan and
    // pitch below treat a bad value the same way.
    EXPECT_FALSE(sound.SetVolume(101));
    EXPECT_FALSE(sound.SetVolume(-1));
    EXPECT_EQ(sound.GetVolume(), 100.0f);

    EXPECT_FALSE(sound.SetPanning(101));
    EXPECT_EQ(sound.GetPan(), 0);
    EXPECT_TRUE(sound.SetPanning(-40));
    EXPECT_EQ(sound.GetPan(), -40);

    EXPECT_FALSE(sound.SetPitch(12));
    EXPECT_EQ(sound.GetPitch(), 0);
    ASSERT_TRUE(sound.SetPitch(-5));
    // Five steps down are 22050 * 2^(-5/12) = 16518.8 with the fraction dropped; five up are
    // 29433.2 and give 29433.
    EXPECT_EQ(sound.GetFrequency(), 16518u);
    ASSERT_TRUE(sound.SetPitch(5));
    EXPECT_EQ(sound.GetFrequency(), 29433u);
    ASSERT_TRUE(sound.SetPitch(0));
    EXPECT_EQ(sound.GetFrequency(), 22050u);

    EXPECT_TRUE(sound.Pause());
    // Pausing a paused sound reports failure, while stopping a stopped one below still succeeds.
    EXPECT_FALSE(sound.Pause());
    EXPECT_TRUE(sound.Resume());
    EXPECT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(sound.Stop());
    sound.Release();
    EXPECT_FALSE(sound.IsLoaded());
    EXPECT_EQ(sound.GetPan(), 0);
    EXPECT_EQ(sound.GetFrequency(), 22050u); // pitch and frequency stay
}

// A streamed sound's pitch base is the rate its source gave at the last open.
TEST_F(CSoundTest, StreamedPitchTakesTheRateOfTheLastOpen)
{
    files.AddLoose("voice\\line.apc", ApcOf(Tone(30000, 1), 0));
    OpenPolled();
    CSound sound;
    ASSERT_TRUE(sound.CreateStream("voice\\line.apc", 1, true, manager.get()));
    // The pitch is accepted and kept although there is no rate to apply it to yet. Play opens the
    // source, learns 22050 and arrives at 29433.
    ASSERT_TRUE(sound.SetPitch(5));
    EXPECT_EQ(sound.GetFrequency(), 0u); // the rate is not known before the first open
    ASSERT_TRUE(sound.Play(0));
    EXPECT_EQ(sound.GetFrequency(), 29433u);
    // Reckoned from 22050 again: five steps down from the current 29433 would come to about 22049.
    ASSERT_TRUE(sound.SetPitch(-5));
    EXPECT_EQ(sound.GetFrequency(), 16518u);
    EXPECT_TRUE(sound.Stop());
}

TEST_F(CSoundTest, ApcStreamReadsKeepTheNibbleAlignment)
{
    // 999 samples take 499 and a half bytes of codes, so the last byte is only half used, and 1998
    // bytes of PCM come out.
    std::vector<uint8_t> apc = ApcOf(Tone(999, 1), 0);
    std::vector<uint8_t> whole = ApcDecoded(apc);
    files.AddLoose("a.apc", apc);
    // Multiples of 4 bytes, then counts of 2 and 6 bytes (a half byte carried over).
    const std::vector<DWORD> patterns[] = { { 4, 8, 12, 400 }, { 2, 6, 2, 10 }, { 1998 } };
    for (const auto& pattern : patterns) {
        ApcStreamState state;
        DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
        ASSERT_TRUE(SoundApcStreamOpen("a.apc", &bytes, &rate, &bits, &channels, &state));
        EXPECT_EQ(bytes, whole.size());
        EXPECT_EQ(channels, 1u);
        std::vector<uint8_t> out;
        for (size_t i = 0; out.size() < whole.size(); ++i) {
            // Goes round the pattern and cuts the last read to what is left: the first pattern
            // adds up to 424 bytes, and after four rounds and 24 bytes more its read of 400
            // becomes 278.
            DWORD n = std::min<DWORD>(pattern[i % pattern.size()], DWORD(whole.size() - out.size()));
            std::vector<uint8_t> part(n);
            ASSERT_TRUE(SoundApcStreamRead(part.data(), n, &state));
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_EQ(out, whole);
        // A read past the last frame fails; the next block starts again at the header
        // once the file is back at the first code.
        std::vector<uint8_t> more(4);
        EXPECT_EQ(SoundApcStreamSeek(32, 1, &state), 1) << "1 for a seek done";
        EXPECT_EQ(SoundApcStreamSeek(0, 3, &state), -1) << "an origin it does not know";
        // The refused seek has not moved the stream, and the decoder starts afresh: the first two
        // samples come out again.
        ASSERT_TRUE(SoundApcStreamRead(more.data(), 4, &state));
        EXPECT_TRUE(std::equal(more.begin(), more.end(), whole.begin()));
        EXPECT_TRUE(SoundApcStreamClose(&state));
    }
}

TEST_F(CSoundTest, BadFilesFailTheirOpenWithALine)
{
    kit::ApcFields fields;
    fields.samples = 1000;
    // A code is one element here but half a byte in the file, so 998 codes for 1000 samples leave
    // the data one byte short.
    std::vector<uint8_t> shortApc = kit::ApcFile(fields, std::vector<uint8_t>(998, 3)); // 499 of the 500 bytes
    files.AddLoose("short.apc", shortApc);
    files.AddLoose("tiny.apc", { 'T', 'A', 'R', 'N' });
    // The data is complete this time, so that the version alone is the reason to refuse the file.
    fields.version = "1.50";
    files.AddLoose("newer.apc", kit::ApcFile(fields, std::vector<uint8_t>(1000, 3)));
    files.AddLoose("noise.ogg", std::vector<uint8_t>(3000, 0x4F));
    files.AddLoose("short.wav", kit::WavFile(22050, 16, 1, std::vector<uint8_t>(100), { 0, 0, false, 10 }));
    files.AddLoose("thin.wav", kit::WavFile(22050, 16, 1, std::vector<uint8_t>(100), { 0, 14, false, 0 }));
    // Counts whose PCM bytes pass 32 bits: 2^30 stereo APC frames, 2^32 Ogg frames.
    fields.version = "1.20";
    // 2^30 frames of 2 channels and 2 bytes make 2^32 bytes, which would wrap to 0 in a 32-bit
    // size.
    fields.samples = 0x40000000;
    fields.stereo = 1;
    files.AddLoose("huge.apc", kit::ApcFile(fields, std::vector<uint8_t>(64, 3)));
    // Noise, so that the audio spans several pages and the last granule is not the first.
    std::vector<int16_t> noise(60000);
    // A multiplicative hash: the shift by 17 keeps 15 bits, 0 to 32767, so the samples fit and are
    // the same in each run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = int16_t(uint32_t(i * 2654435761u) >> 17);
    std::vector<uint8_t> ogg = kit::OggFile(22050, 1, noise);
    files.AddLoose("long.ogg", kit::OggWithLastGranule(ogg, int64_t(1) << 32));
    files.AddLoose("fine.ogg", kit::OggWithLastGranule(ogg, 60000));
    // 2^29 frames fit 32 bits, not the file's budget: a file of some kilobytes asking for 1 GiB.
    files.AddLoose("big.ogg", kit::OggWithLastGranule(ogg, int64_t(1) << 29));
    OpenPolled();
    struct Case {
        const char* name;
        const char* line;
    };
    // An empty text means that the open fails without a message. The match is exact, so a line
    // written twice fails too.
    const Case cases[] = {
        { "short.apc", "Erreur ( CSound \\ ApcOpen ) : fichier APC tronqu\xe9 (short.apc)\n" },
        { "tiny.apc", "Erreur ( CSound \\ ApcOpen ) : fichier APC tronqu\xe9 (tiny.apc)\n" },
        { "newer.apc", "Erreur ( CSound \\ ApcOpen ) : Adpcm Error : Invalid APC file version. (newer.apc)\n" },
        { "noise.ogg", "" },
        { "short.wav", "" },
        { "thin.wav", "" },
        { "huge.apc", "Erreur ( CSound \\ ApcOpen ) : Adpcm Error : File is not a valid APC file. (huge.apc)\n" },
        { "long.ogg", "Erreur ( CSound \\ OggOpen ) : fichier Ogg trop long (long.ogg)\n" },
        { "big.ogg", "Erreur ( CSound \\ OggOpen ) : fichier Ogg trop long (big.ogg)\n" },
    };
    for (const Case& c : cases) {
        for (bool stream : { false, true }) {
            COsDebugCapture capture;
            CSound sound;
            if (stream) {
                // CreateStream succeeds even for a broken file, as a stream opens its source at
                // Play. A sound loaded whole is read at once and fails in Create.
                ASSERT_TRUE(sound.CreateStream(c.name, 0, true, manager.get()));
                EXPECT_FALSE(sound.Play(0)) << c.name;
            } else {
                EXPECT_FALSE(sound.Create(c.name, 0, true, true, manager.get())) << c.name;
            }
            EXPECT_EQ(capture.Text(), c.line) << c.name;
        }
    }
    // None of the eighteen refused opens may leave buffer memory counted in the library.
    EXPECT_EQ(manager->GetTotalBufferBytes(), 0u);
    // The rewritten granule alone does not spoil a file.
    CSound fine;
    ASSERT_TRUE(fine.Create("fine.ogg", 0, true, true, manager.get()));
    EXPECT_EQ(fine.GetSoundRecord()->desc.dwBufferBytes, 120000u);
}

} // namespace
