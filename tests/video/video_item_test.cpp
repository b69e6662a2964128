// The video item over a movie of the test's own: its place and scale on the
// screen, its states, the end transition, the subtitles, the core's video
// event, and the presentation of a frame into the back buffer.
#include "ui/items_fixture.h"

#include "kit/archive_writer.h"
#include "kit/fake_movie.h"
#include "kit/working_folder.h"
#include "kit/zar_writer.h"
#include "platform/Exception.h"
#include "ui/TxtItem.h"
#include "video/Movie.h"
#include "video/Subtitles.h"
#include "video/VideoItem.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

using kit::FakeMovie;

CMovie* MakeFake() { return kit::MakeFakeMovie(); }

// A core that records the transitions it is asked to start.
class TransitionCore : public CCore {
public:
    CTransitionBase* CreateTransition(int code) override
    {
        started.push_back(code);
        return nullptr;
    }
    std::vector<int> started;
};

HWND Window() { return reinterpret_cast<HWND>(uintptr_t(0x1000)); }

class VideoItemTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        CVideoItem::SetMovieFactory(MakeFake);
        FakeMovie::Width() = 320;
        FakeMovie::Height() = 240;
        FakeMovie::ThrowOnOpen() = false;
    }
    void TearDown() override
    {
        CVideoItem::SetMovieFactory(nullptr);
        ItemsFixture::TearDown();
    }
    CCore* NewCore() override
    {
        auto* core = new TransitionCore;
        CCore::SetInstance(core);
        return core;
    }
    TransitionCore* Core() { return static_cast<TransitionCore*>(m_core); }
    void WriteMovie(const char* name = "Vid/Intro.zar") { WriteData(name, kit::Bytes { 'Z', 'A', 'R' }); }
};

TEST_F(VideoItemTest, CreateChecksItsArgumentsAndOpensTheFoundFile)
{
    Start();
    WriteMovie();
    CVideoItem item;
    EXPECT_EQ(item.GetKind(), uint32_t(ITEM_KIND_VIDEO));
    EXPECT_EQ(item.GetState(), VIDEO_NEW);
    EXPECT_FALSE(item.Create("v", nullptr, "Vid\\Intro.zar", 0, 0, 640, 480));
    EXPECT_FALSE(item.Create("v", Window(), nullptr, 0, 0, 640, 480));
    EXPECT_FALSE(item.Create("v", Window(), "Vid\\Intro.zar", 0, 0, 0, 480));
    EXPECT_FALSE(item.Create("v", Window(), "Vid\\Intro.zar", 0, 0, 640, -1));
    EXPECT_EQ(item.GetMovie(), nullptr);

    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", 0.25f, 0.5f, 640, 480));
    ASSERT_NE(FakeMovie::Last(), nullptr);
    EXPECT_NE(FakeMovie::Last()->opened.find("Intro.zar"), std::string::npos);
    EXPECT_EQ(item.GetState(), VIDEO_STOPPED);
    EXPECT_FLOAT_EQ(item.GetX(), 0.25f);
    EXPECT_FLOAT_EQ(item.GetY(), 0.5f);
    EXPECT_FLOAT_EQ(item.GetWidth(), 0.5f); // the movie's own size
    EXPECT_FLOAT_EQ(item.GetHeight(), 0.5f);
    EXPECT_EQ(item.GetMovie()->GetScaleMode(), 0);
    EXPECT_EQ(item.GetTarget(), Back());

    // A second Create replaces the movie.
    FakeMovie* first = FakeMovie::Last();
    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", 0, 0, 640, 480));
    EXPECT_NE(FakeMovie::Last(), nullptr);
    EXPECT_EQ(item.GetMovie(), FakeMovie::Last());
    (void)first;
}

TEST_F(VideoItemTest, AMissingFileEndsAtPlayAndABrokenOneFailsCreate)
{
    Start();
    CVideoItem item;
    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Missing.zar", 0, 0, 640, 480));
    EXPECT_TRUE(FakeMovie::Last()->opened.empty());
    EXPECT_FALSE(item.Play());
    EXPECT_EQ(item.GetState(), VIDEO_ENDED);

    WriteMovie("Vid/Broken.zar");
    FakeMovie::ThrowOnOpen() = true;
    EXPECT_FALSE(item.Create("v", Window(), "Vid\\Broken.zar", 0, 0, 640, 480));
    EXPECT_EQ(item.GetMovie(), nullptr);
    EXPECT_NE(Log().find("CZarMovie::Open : error opening Zar file"), std::string::npos);
    EXPECT_FALSE(item.Play());
    EXPECT_EQ(item.GetState(), VIDEO_ENDED);
    EXPECT_FALSE(item.Stop());
}

struct ScaleCase {
    const char* options;
    int movieWidth, movieHeight;
    float askedWidth;
    float x, y;
    int scaleMode;
    float expectedX, expectedY;
};

TEST_F(VideoItemTest, ScaleModeAndCentring)
{
    const ScaleCase cases[] = {
        // A 640-wide movie asked at 800 on an 800 x 600 screen is enlarged; asked at 640 it is not.
        { "bScreenResolution=1", 640, 480, 800, 0, 0, 800, 0, 0 },
        { "bScreenResolution=1", 640, 480, 640, 0, 0, 0, 0, 0 },
        // Centred: measured against 480 rows when enlarged, against the screen otherwise.
        { "bScreenResolution=2", 640, 480, 1024, -1, -1, 1024, 0.0f, 0.0f },
        { "bScreenResolution=1", 640, 480, 640, -1, -1, 0, 0.1f, 0.1f },
        { "bScreenResolution=1", 640, 240, 800, -1, -1, 800, 0.0f, 0.25f },
        { "", 640, 480, 800, -1, -1, 0, 0.0f, 0.0f }, // a 640-wide screen never scales
        { "", 320, 240, 640, -1, 0.2f, 0, 0.25f, 0.2f },
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.movieWidth) + " asked "
            + std::to_string(int(c.askedWidth)));
        Start(c.options);
        WriteMovie();
        FakeMovie::Width() = c.movieWidth;
        FakeMovie::Height() = c.movieHeight;
        {
            CVideoItem item;
            ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", c.x, c.y, c.askedWidth, 480));
            EXPECT_EQ(item.GetMovie()->GetScaleMode(), c.scaleMode);
            EXPECT_NEAR(item.GetX(), c.expectedX, 1e-6);
            EXPECT_NEAR(item.GetY(), c.expectedY, 1e-6);
            CMemorySurface& conversion = item.GetMovie()->GetConversionSurface();
            if (c.scaleMode) {
                EXPECT_EQ(conversion.m_width, uint32_t(c.movieWidth));
                EXPECT_EQ(conversion.m_format, m_core->GetScreenFormat());
                EXPECT_NE(conversion.Block(), nullptr);
                // A high-resolution screen frees the conversion pixels at Stop.
                ASSERT_TRUE(item.Play());
                EXPECT_TRUE(item.Stop());
                EXPECT_EQ(conversion.Block(), nullptr);
            } else {
                EXPECT_EQ(conversion.Block(), nullptr);
            }
        }
        CCore::SetInstance(nullptr);
    }
}

TEST_F(VideoItemTest, DrawPresentsAtTheItemsRectangleAndTheEndStartsTheTransition)
{
    Start();
    WriteMovie();
    CVideoItem item;
    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", -1, -1, 640, 480));
    ASSERT_TRUE(item.Play());
    EXPECT_EQ(item.GetState(), VIDEO_PLAYING);
    FakeMovie* movie = FakeMovie::Last();
    EXPECT_EQ(movie->plays, 1);
    item.Update(100);
    EXPECT_EQ(movie->waits, 1);
    item.Draw();
    ASSERT_EQ(movie->presented.size(), 1u);
    const CScreenRect& r = movie->presented[0];
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right, 479);
    EXPECT_EQ(r.bottom, 359);
    EXPECT_TRUE(movie->fills);
    EXPECT_EQ(item.GetState(), VIDEO_PLAYING);

    // The movie ends: no frame, transition 35 and state 2, again at every Draw.
    movie->End();
    item.Draw();
    item.Draw();
    EXPECT_EQ(movie->presented.size(), 1u);
    EXPECT_EQ(Core()->started, (std::vector<int> { 35, 35 }));
    EXPECT_EQ(item.GetState(), VIDEO_ENDED);

    EXPECT_TRUE(item.Stop());
    EXPECT_EQ(item.GetState(), VIDEO_STOPPED);
    EXPECT_EQ(movie->stops, 1);
}

TEST_F(VideoItemTest, PresentingFillsTheBordersAndConvertsTheFrame)
{
    Start("bUse32BitsScreen=1");
    WriteMovie();
    FakeMovie::Width() = 40;
    FakeMovie::Height() = 20;
    CVideoItem item;
    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", 0.5f, 0.5f, 640, 480));
    ASSERT_TRUE(item.Play());
    CDirectDrawSurface* back = Back();
    {
        CPixelBufferLock lock(back, PB_LOCK_WRITE);
        for (uint32_t y = 0; y < back->m_height; ++y)
            for (uint32_t x = 0; x < back->m_width; ++x)
                reinterpret_cast<uint32_t*>(back->Row(y))[x] = 0xFFFFFFFF;
    }
    item.Draw();
    EXPECT_EQ(Pixel(320, 240) & 0xFFFFFF, 0x20C040u); // the movie at (320, 240)
    EXPECT_EQ(Pixel(359, 259) & 0xFFFFFF, 0x20C040u);
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0u);             // borders black
    EXPECT_EQ(Pixel(639, 479) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(319, 250) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(360, 250) & 0xFFFFFF, 0u);

    // A rectangle on every edge of the screen fills no border.
    FakeMovie* movie = FakeMovie::Last();
    {
        CPixelBufferLock lock(back, PB_LOCK_WRITE);
        reinterpret_cast<uint32_t*>(back->Row(479))[639] = 0xFFFFFFFF;
    }
    movie->PresentFrame(back, CScreenRect(0, 0, 639, 479), true);
    EXPECT_EQ(Pixel(639, 479), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0x20C040u);
    // A rectangle that starts outside the target draws nothing, and nothing outside it.
    movie->PresentFrame(back, CScreenRect(630, 470, 669, 489), false);
    EXPECT_EQ(Pixel(639, 479) & 0xFFFFFF, 0x20C040u);
    movie->PresentFrame(back, CScreenRect(-5, 0, 34, 19), false);
}

// A 640-wide movie on a wider screen is enlarged to the screen's width (scale
// mode 800 or 1024): the frame reaches the screen's right edge and its rows
// grow by 5 for 4 (800) or 8 for 5 (1024).
TEST_F(VideoItemTest, AScaledMovieFillsTheWiderScreen)
{
    const struct {
        const char* options;
        uint32_t width, height;
    } cases[] = { { "bScreenResolution=1\nbUse32BitsScreen=1", 800, 600 },
        { "bScreenResolution=2\nbUse32BitsScreen=1", 1024, 768 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Start(c.options);
        WriteMovie();
        FakeMovie::Width() = 640;
        FakeMovie::Height() = 480;
        {
            CVideoItem item;
            ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", -1, -1, float(c.width), 480));
            ASSERT_EQ(item.GetMovie()->GetScaleMode(), int32_t(c.width));
            ASSERT_TRUE(item.Play());
            CDirectDrawSurface* back = Back();
            ASSERT_EQ(back->m_width, c.width);
            {
                CPixelBufferLock lock(back, PB_LOCK_WRITE);
                for (uint32_t y = 0; y < back->m_height; ++y)
                    for (uint32_t x = 0; x < back->m_width; ++x)
                        reinterpret_cast<uint32_t*>(back->Row(y))[x] = 0xFFFFFFFF;
            }
            item.Draw();
            EXPECT_EQ(Pixel(0, 0) & 0xFFFFFF, 0x20C040u);
            EXPECT_EQ(Pixel(int(c.width) - 1, 0) & 0xFFFFFF, 0x20C040u) << "the right edge";
            EXPECT_EQ(Pixel(int(c.width) / 2, int(c.height) - 1) & 0xFFFFFF, 0x20C040u) << "the last row";
        }
        CCore::SetInstance(nullptr);
    }
}

TEST_F(VideoItemTest, SubtitlesOfTheMovieTime)
{
    Start();
    WriteMovie();
    WriteData("Txt/Intro.srt", kit::ToBytes(kit::SubRipFile({ { 1.0, 2.0, "Hi" } })));
    CVideoItem item;
    ASSERT_TRUE(item.Create("v", Window(), "Vid\\Intro.zar", 0, 0, 640, 480, true));
    ASSERT_TRUE(item.LoadSubtitles("Txt\\Intro.srt", 1));
    ASSERT_NE(item.GetSubtitleItem(), nullptr);
    EXPECT_EQ(item.GetSubtitleItem()->GetName(), "SubTitle");
    EXPECT_EQ(item.GetSubtitleItem()->GetColor(), 0xFFFFFFFFu);
    ASSERT_TRUE(item.Play());
    FakeMovie* movie = FakeMovie::Last();
    movie->time = 0.5f;
    item.Draw();
    EXPECT_STREQ(item.GetSubtitleItem()->GetText(), " "); // empty: not set, not drawn
    movie->time = 1.5f;
    item.Draw();
    item.Draw();
    EXPECT_STREQ(item.GetSubtitleItem()->GetText(), "Hi");

    // A reader of the caller's stays the caller's.
    CSrtSubtitles reader;
    ASSERT_TRUE(item.LoadSubtitles("Txt\\Intro.srt", 1, &reader));
    item.ReleaseSubtitles();
    EXPECT_EQ(item.GetSubtitleItem(), nullptr);
    EXPECT_EQ(reader.Entries().size(), 1u);
}

// The core's video event through the full-screen video: a movie that cannot be
// read is an error line, no video, and the next frame runs.
TEST_F(VideoItemTest, CoreEventWithABrokenMovie)
{
    Start();
    WriteMovie("Vid/Broken.zar");
    SCoreNeighbours n = CoreGetNeighbours();
    n.newVideoItem = [] { return static_cast<CCoreVideoItem*>(new CFullScreenVideo); };
    CoreSetNeighbours(n);
    FakeMovie::ThrowOnOpen() = true;
    Activate(m_core);
    ASSERT_TRUE(m_core->PostPlayVideo("Vid\\Broken.zar", -1, -1, -1, -1, ""));
    m_core->RunFrame();
    EXPECT_EQ(m_core->GetVideoItem(), nullptr);
    EXPECT_NE(Log().find("CZarMovie::Open : error opening Zar file"), std::string::npos);
    EXPECT_NE(Log().find("Erreur creation objet video"), std::string::npos);
    m_core->RunFrame();

    // A good one plays until it ends, then the core ends the video.
    FakeMovie::ThrowOnOpen() = false;
    WriteMovie();
    ASSERT_TRUE(m_core->PostPlayVideo("Vid\\Intro.zar", -1, -1, -1, -1, ""));
    m_core->RunFrame();
    ASSERT_NE(m_core->GetVideoItem(), nullptr);
    ASSERT_NE(FakeMovie::Last(), nullptr);
    m_core->RunFrame();
    EXPECT_GE(FakeMovie::Last()->waits, 1);
    FakeMovie::Last()->End();
    for (int i = 0; i < 4 && m_core->GetVideoItem(); ++i)
        m_core->RunFrame();
    EXPECT_EQ(m_core->GetVideoItem(), nullptr);
}

// The engine's own movie on a ZAR file that is not one: the core's event
// leaves an error line and no video, and the game's frames go on.
TEST_F(VideoItemTest, CoreEventWithACorruptZar)
{
    CVideoItem::SetMovieFactory(nullptr);
    Start();
    WriteData("Vid/Corrupt.zar", kit::Bytes(300, 0xA5));
    SCoreNeighbours n = CoreGetNeighbours();
    n.newVideoItem = [] { return static_cast<CCoreVideoItem*>(new CFullScreenVideo); };
    CoreSetNeighbours(n);
    Activate(m_core);
    ASSERT_TRUE(m_core->PostPlayVideo("Vid\\Corrupt.zar", -1, -1, -1, -1, ""));
    m_core->RunFrame();
    EXPECT_EQ(m_core->GetVideoItem(), nullptr);
    EXPECT_NE(Log().find("CZarMovie::Open : error opening Zar file"), std::string::npos);
    EXPECT_NE(Log().find("Erreur creation objet video"), std::string::npos);
    m_core->RunFrame();
    m_core->RunFrame();
}

} // namespace
