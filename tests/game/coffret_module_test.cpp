// The puzzle box on a game core with the real 3D world (software path) and the
// kit's scene: its start, the key's moves and turns in game time, the
// indicators, the opening, the screen's commands, Restart and Close, failures,
// and a box played from the arrows alone until it opens.
#include "game/screen_fixture.h"
#include "game/puzzle_sounds.h"

#include "game/puzzles/PuzzleCoffret.h"
#include "game/interface/TextWidget.h"
#include "game/puzzles/PuzzleCoffretInterface.h"
#include "kit/coffret_writer.h"
#include "kit/db_writer.h"
#include "kit/interface_sprites.h"
#include "kit/jpeg_writer.h"
#include "math3d/Frame.h"
#include "platform/Keys.h"
#include "render/Object.h"
#include "scene3d/Scene3D.h"
#include "scene3d/World.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace uitest;

namespace {

// The sounds played since the last call.
std::vector<std::string> Played()
{
    // A recorded call reads like "screen.Play Reinit 1". The prefix takes 12 characters and the
    // ending " 1" takes 2, so the cut leaves "Reinit". The whole record is then cleared, other
    // calls included, so a test that wants those must read them first.
    std::vector<std::string> played;
    for (const std::string& call : Calls())
        if (call.rfind("screen.Play ", 0) == 0)
            played.push_back(call.substr(12, call.size() - 14));
    Calls().clear();
    return played;
}

bool Near(const C3DVector& a, const C3DVector& b, float tolerance = 0.01f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance
        && std::fabs(a.z - b.z) <= tolerance;
}

// The same rotation (q and -q are one).
bool SameTurn(const CQuaternion& a, const CQuaternion& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between the two turns,
    // so its size is 1 when they agree. The tolerance of 1e-4 lets through a difference of about
    // 0.028 radians.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-4f;
}

CQuaternion TurnAboutZ(float angle)
{
    return CQuaternion(C3DVector(0.0f, 0.0f, 1.0f), angle);
}

// Measured from the world frame, so parents count as well. The object is dereferenced at once and
// must not be null.
C3DVector Position(const C3DObject* object)
{
    return object->frame.GetPosition(g_pWorldFrame);
}

// Added to an object's place to take it out of view: a hidden indicator stands at its file
// position plus this. The key starts at the origin, so once hidden it stands at exactly this
// point.
const C3DVector kHidden(1000.0f, 1000.0f, 1000.0f);

// Runs the puzzle module against a real C3DWorld, with recorded sounds. Begin writes the data and
// starts the core, Open starts the module and sets m_screen, and Frame and the commands then drive
// it; Frame and Click need an Open that succeeded.
class CoffretTest : public screentest::ScreenFixture<CPuzzleCoffret> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        C3DFrame::ResetWorld();
        // The neighbours are read, changed and set back, so the ones not named here keep their
        // values. The sound is a pointer to a member of the fixture, and the factory makes a
        // C3DWorld, which World() relies on.
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_recordingSound;
        n.newWorld = [] { return static_cast<CCoreWorld*>(new C3DWorld); };
        CoreSetNeighbours(n);
        // The key states are global and outlive a test; a key left down would carry over into the
        // next one, so they are cleared here and again in TearDown.
        for (uint8_t& key : g_KeyStates)
            key = 0;
    }
    void TearDown() override
    {
        for (uint8_t& key : g_KeyStates)
            key = 0;
        ScreenFixture::TearDown();
    }
    // The core over the puzzle's data: its file, its scene, its scripts and pictures.
    void Begin(const std::string& file, const CDbScene& scene = KitCoffretScene())
    {
        // An empty text stands for no puzzle file at all. Otherwise it has one character for each
        // wheel, from 1 to 6: '_' is a wheel at home, and 'O' is a wheel at position 2, one plus
        // turn short of home at 3.
        if (!file.empty())
            WriteData("Scp/coffret.ini", KitWriteCoffret(file));
        WriteData("db/coffret.db", KitWriteDb(scene));
        WriteScript("PuzzleCoffret");
        WriteScript("PuzzleCoffretInterface");
        for (const char* sprite : { "I_Up.spr", "I_Down.spr", "I_Left.spr", "I_Right.spr", "I_PS_Restart.SPR",
                 "I_PS_Quitter.SPR", "I_PS_Aide.SPR", "P_PS_curseurD.spr", "P_PS_curseurG.spr" })
            WriteData(std::string("Spr/") + sprite, ThreeFrames());
        const std::vector<uint8_t> picture = KitPicture(32, 24, 5);
        WriteData("jpg/I_fond_coffret.JPG", KitEncodeJpeg(picture.data(), 32, 24, 3));
        // Comes after all the data is written, while the cursors below need the core that now
        // exists.
        Start();
        // The cursors the screen selects: the wait cursor, over an arrow, over the help.
        for (int32_t slot : { 8, 12, 14 })
            m_core->Cursor(slot, "Spr\\Three.spr");
    }
    // The script's table is the file name in capitals, so "PuzzleCoffret" defines PUZZLECOFFRET,
    // with an empty Initialize and UnInitialize.
    void WriteScript(const std::string& name)
    {
        std::string table = name;
        std::transform(table.begin(), table.end(), table.begin(), ::toupper);
        std::ofstream(m_folder.Make("Datas/CMN/CMN/Scp/" + name + ".scp"))
            << table << " = {}\nfunction " << table << ".Initialize() end\nfunction " << table
            << ".UnInitialize() end\n";
    }
    // The module started as the core starts it, its screen current; the sounds so far forgotten.
    CPuzzleCoffret* Open()
    {
        // m_screen changes when the start succeeds; after a failed one it keeps its earlier value,
        // so the tests check the returned module before they call Frame.
        CPuzzleCoffret* module = StartModule("Coffret");
        if (module)
            m_screen = module->GetInterface();
        return module;
    }
    C3DWorld* World() { return dynamic_cast<C3DWorld*>(m_core->GetWorld()); }
    // One frame as the core runs it: the screen, then the module, updated; the module drawn.
    void Frame(uint32_t now, bool draw = false)
    {
        m_screen->Update(now);
        m_module->Update(now);
        if (draw)
            m_module->Draw();
    }
    // Presses and releases the left button over a widget (found by hit tests over the screen).
    bool Click(CWidget* widget, uint32_t now)
    {
        // Tries points two pixels apart, as fractions of the screen, until the hit test returns
        // this very widget. A widget that is covered or does not react is not found and gives
        // false, which a test uses to show that the arrows are gone. The screen is updated between
        // press and release so that it sees the button down.
        const int32_t width = m_core->GetDisplayWidth(), height = m_core->GetDisplayHeight();
        for (int32_t y = 0; y < height; y += 2)
            for (int32_t x = 0; x < width; x += 2)
                if (m_widgets.HitTest(m_screen->GetRoot(), float(x) / float(width), float(y) / float(height))
                    == widget) {
                    Mouse(x, y, true);
                    m_screen->Update(now);
                    Mouse(x, y, false);
                    return true;
                }
        return false;
    }
    // "0000": UP, DOWN, LEFT and RIGHT drawn; and the same for reacting.
    std::string Arrows(bool reacting) const
    {
        std::string on;
        for (const CWidget* arrow : { m_screen->GetUp(), m_screen->GetDown(), m_screen->GetLeft(), m_screen->GetRight() })
            on += (reacting ? arrow->IsVisible() : arrow->IsActive()) ? "1" : "0";
        return on;
    }
    // Wheels are numbered from 1, so the first digit is wheel 1: "011010" means that 2, 3 and 5
    // are shown.
    std::string Indicators() const
    {
        std::string shown;
        for (int32_t w = 1; w <= 6; ++w)
            shown += m_module->IsIndicatorShown(w) ? "1" : "0";
        return shown;
    }

    RecordingSound m_recordingSound;
    CPuzzleCoffretInterface* m_screen = nullptr;
};

TEST_F(CoffretTest, TheStartMakesTheScreenLoadsTheSceneAndShowsTheHomeWheels)
{
    Begin("O_P?_p");
    CInterface* before = m_core->GetCurInterface();
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(m_core->GetCurInterface(), m_screen);
    EXPECT_EQ(module->GetName(), "Coffret");
    EXPECT_EQ(m_screen->GetDesignWidth(), 800u);
    // The created sounds are collected before Played() is called, since that clears the whole
    // record.
    std::vector<std::string> made;
    for (const std::string& call : Calls())
        if (call.rfind("screen.CreateSound ", 0) == 0)
            made.push_back(call);
    EXPECT_EQ(made,
        (std::vector<std::string> { "screen.CreateSound DepCle wav\\N_DepCle.wav 0 0 1", "screen.CreateSound PlaCyl wav\\N_PlaCyl.wav 0 0 1",
            "screen.CreateSound Reinit wav\\N_Reinit.wav 0 0 1", "screen.CreateSound TourCle wav\\N_TourCle.wav 0 0 1",
            "screen.CreateSound TourCyl wav\\N_TourCyl.wav 0 0 1", "screen.CreateSound Succes wav\\J_Succes2.wav 0 0 1" }));
    // Wheels 2, 3 and 5 start home: their indicators come into view, each with its sound.
    EXPECT_EQ(Played(), (std::vector<std::string> { "Reinit", "PlaCyl", "PlaCyl", "PlaCyl" }));
    EXPECT_EQ(Indicators(), "011010");
    const CDbScene file = KitCoffretScene();
    for (int32_t w = 1; w <= 6; ++w) {
        SCOPED_TRACE(w);
        ASSERT_NE(module->GetLock(w), nullptr);
        ASSERT_NE(module->GetIndicator(w), nullptr);
        const C3DVector at = file.hierarchy.at("Bouton_0" + std::to_string(w)).position;
        // Shown indicators stand where the file puts them, and the others are moved by kHidden
        // from that same place.
        EXPECT_TRUE(Near(Position(module->GetIndicator(w)), module->IsIndicatorShown(w) ? at : at + kHidden));
    }
    ASSERT_NE(module->GetKey(), nullptr);
    ASSERT_NE(module->GetMark(), nullptr);
    // The name holds the single byte E8, not a two-byte UTF-8 letter. The escape ends before the
    // r, which is no hexadecimal digit.
    EXPECT_EQ(module->GetMark()->name, "Rep\xE8re");
    // The scene is the world's "coffret", seen through the file's camera.
    C3DScene* scene = module->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(World()->FindScene("coffret"), scene);
    EXPECT_EQ(scene->m_activeCamera.m_Name, "Camera01");
    EXPECT_EQ(scene->m_activeCamera.m_Near, 100.0f);
    EXPECT_EQ(scene->m_activeCamera.m_Far, 5000.0f);
    EXPECT_TRUE(World()->m_softState.gouraud);
    // The screen: the zone with its arrows, the buttons, the help (not drawn).
    for (const char* name : { "UP", "DOWN", "LEFT", "RIGHT", "Restart", "Exit", "Aide", "H_Next", "H_Previous",
             "H_Close", "TextPage1", "TextPage3" })
        EXPECT_NE(m_screen->GetRoot()->FindByName(name), nullptr) << name;
    EXPECT_EQ(m_screen->GetHelp()->GetName(), "Help");
    EXPECT_EQ(m_screen->GetPage(0)->GetName(), "H_Page1");
    EXPECT_EQ(m_screen->GetPage(1)->GetName(), "H_Page2");
    EXPECT_EQ(m_screen->GetRoot()->FindByName("Aide")->GetItem()->GetName(), "Help");
    EXPECT_FALSE(m_screen->GetHelp()->IsActive());
    EXPECT_TRUE(m_screen->IsInteractionEnabled());
    EXPECT_EQ(Arrows(false), "1111") << "all four, until the first update";
    Frame(1000, true);
    EXPECT_EQ(Arrows(false), "1011") << "the key is out: no DOWN";
    // The box is drawn in the middle of the screen through the file's camera.
    int32_t drawn = 0;
    // 70 rows of 110 points are sampled, 7700 in all, and more than 100 must not be black. This
    // shows that something is drawn without tying the test to exact pixels.
    for (int32_t y = 100; y < 380; y += 4)
        for (int32_t x = 100; x < 540; x += 4)
            drawn += Pixel(x, y) != 0;
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(Arrows(true), "1011");

    // The end as the core's: the screen goes back, the scene leaves the world.
    m_module.reset();
    EXPECT_EQ(m_core->GetCurInterface(), before);
    EXPECT_EQ(World()->FindScene("coffret"), nullptr);
    EXPECT_TRUE(HasCall("screen.Destroy Succes"));
}

TEST_F(CoffretTest, TheKeyGlidesOneWheelInASecondWithTheArrowsAndCursorAway)
{
    Begin("O_____");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    Frame(5000);
    Played();
    g_CursorX = 300;
    g_CursorY = 200;
    module->Command(CPuzzleCoffret::COMMAND_IN);
    EXPECT_EQ(Played(), (std::vector<std::string> { "DepCle" }));
    // A step moves the key 260 units along z in proportion to the time: -130 after 500 ms. At
    // exactly 1000 ms the key has arrived but the move still counts as running, and the next
    // millisecond ends it.
    const struct {
        uint32_t at;
        float z;
        int32_t kind;
    } steps[] = { { 5000, 0.0f, 1 }, { 5500, -130.0f, 1 }, { 6000, -260.0f, 1 }, { 6001, -260.0f, 0 } };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        Frame(s.at);
        EXPECT_FLOAT_EQ(Position(module->GetKey()).z, s.z);
        EXPECT_EQ(module->GetMoveKind(), s.kind);
        if (s.kind) {
            EXPECT_EQ(Arrows(false), "0000");
            EXPECT_EQ(Arrows(true), "0000");
            EXPECT_FALSE(m_core->IsCursorVisible());
            EXPECT_EQ(m_core->GetCursor(), 8u);
            // The position is changed during the move so that the later check proves a restore:
            // 17, 23 must become 300, 200 again.
            g_CursorX = 17; // the mouse moves meanwhile
            g_CursorY = 23;
        }
    }
    EXPECT_EQ(module->Rules().KeyDepth(), 1);
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_EQ(g_CursorX, 300) << "the cursor is back where it was";
    EXPECT_EQ(g_CursorY, 200);
    EXPECT_EQ(Arrows(false), "1111");
    EXPECT_EQ(Arrows(true), "1111");

    // Out, then out again at the end: a step that does not count still takes its second.
    module->Command(CPuzzleCoffret::COMMAND_OUT);
    Frame(7000);
    Frame(8001);
    EXPECT_EQ(module->Rules().KeyDepth(), 0);
    EXPECT_FLOAT_EQ(Position(module->GetKey()).z, 0.0f);
    Played();
    module->Command(CPuzzleCoffret::COMMAND_OUT);
    EXPECT_EQ(Played(), (std::vector<std::string> { "DepCle" }));
    // A move's clock starts at the first frame after its command, here 9000, so 10001 is the first
    // time past the full second.
    Frame(9000);
    EXPECT_EQ(module->GetMoveKind(), 1);
    Frame(10001);
    EXPECT_EQ(module->GetMoveKind(), 0);
    EXPECT_EQ(module->Rules().KeyDepth(), 0);
    EXPECT_FLOAT_EQ(Position(module->GetKey()).z, 0.0f);
    EXPECT_EQ(Arrows(true), "1011");
}

TEST_F(CoffretTest, TheHelpFreezesTheMoveAndTheOpening)
{
    Begin("O_____");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    Frame(1000);
    module->Command(CPuzzleCoffret::COMMAND_IN);
    Frame(1000);
    Frame(1500);
    m_screen->SendCommand("ShowHelp", "1");
    Frame(9000);
    EXPECT_FLOAT_EQ(Position(module->GetKey()).z, -130.0f);
    EXPECT_EQ(module->GetMoveKind(), 1);
    EXPECT_EQ(m_core->GetCursor(), 14u);
    // The help stops the drawing of the move but not its clock. The move began at 1000, so at 9000
    // its second is long over and the first frame without help takes the key from -130 straight to
    // -260.
    m_screen->SendCommand("ShowHelp", "0");
    Frame(9000);
    EXPECT_EQ(module->GetMoveKind(), 0);
    EXPECT_FLOAT_EQ(Position(module->GetKey()).z, -260.0f);

    // Starts the opening directly, although wheel 1 is not home.
    module->Open();
    Frame(9100);
    const float x = Position(module->GetMark()).x;
    m_screen->SendCommand("ShowHelp", "1");
    // These frames run 10 seconds, far beyond the 1900 ms of the slide, yet the phase must not
    // change. The position is compared exactly because nothing may have moved the mark.
    for (uint32_t t = 9200; t < 20000; t += 1000)
        Frame(t);
    EXPECT_EQ(Position(module->GetMark()).x, x);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_SLIDE);
}

// The help's pages over the kit's panel, which the sample has: on the sample's
// 800 x 600 screen every text box is taller than a line of the game's text font
// (font 1, 20 pixels high), so a text after its paragraph's blank line starts
// inside its box and is drawn (a line that starts below the box is not).
TEST_F(CoffretTest, OnTheKitsPanelEveryHelpTextHasRoomForItsFirstLine)
{
    // The kit's own panel is written before Begin starts the core, so that the help takes its size
    // from it.
    for (const KitDataFile& file : KitInterfaceSprites())
        if (file.name == "Spr/P_PS_fond_aide.spr")
            WriteData(file.name, file.bytes);
    Begin("O_____");
    ASSERT_NE(Open(), nullptr);
    const float screenHeight = 600.0f, lineHeight = 20.0f;
    const float help = m_screen->GetHelp()->GetHeight();
    int32_t texts = 0;
    for (int32_t p = 0; p < 2; ++p) {
        const CContainerWidget* page = m_screen->GetPage(p);
        for (const CWidget* child : page->GetChildren())
            if (dynamic_cast<const CTextWidget*>(child)) {
                ++texts;
                // A widget's height is a fraction of its parent's, so the heights are multiplied
                // down from the help and then by 600 pixels. The product of the fractions must
                // exceed 1/30 to leave more than 20 pixels.
                EXPECT_GT(help * page->GetHeight() * child->GetHeight() * screenHeight, lineHeight)
                    << page->GetName() << ", text " << texts;
            }
    }
    // Without this count the loop would also pass if it found no text widgets.
    EXPECT_EQ(texts, 6);
}

TEST_F(CoffretTest, ATurnTakesTheEngagedLocksAndPlaysItsSound)
{
    Begin("_____O");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    Frame(1000);
    Played();
    // The locks share one orientation at the start, so that of lock 1 serves for comparing the
    // six.
    const CQuaternion still = module->GetLock(1)->frame.GetOrientation(g_pWorldFrame);
    // Out, the key turns alone.
    module->Command(CPuzzleCoffret::COMMAND_TURN_PLUS);
    EXPECT_EQ(Played(), (std::vector<std::string> { "TourCle" }));
    Frame(1000);
    Frame(1500);
    // Half the time gives half the angle: 0.785 of 1.57, a quarter turn in radians. A plus turn is
    // negative about z.
    EXPECT_TRUE(SameTurn(module->GetKey()->frame.GetOrientation(g_pWorldFrame), TurnAboutZ(-0.785f)));
    Frame(2001);
    EXPECT_TRUE(SameTurn(module->GetKey()->frame.GetOrientation(g_pWorldFrame), TurnAboutZ(-1.57f)));
    // The key's turn counts from 0 to 3 and starts at 3, so one plus turn brings it round to 0.
    EXPECT_EQ(module->Rules().KeyTurn(), 0);
    for (int32_t w = 1; w <= 6; ++w)
        EXPECT_TRUE(SameTurn(module->GetLock(w)->frame.GetOrientation(g_pWorldFrame), still)) << w;

    // At depth 3 wheels 3 and 1 turn back with the key.
    for (uint32_t t : { 3000u, 5000u, 7000u }) {
        module->Command(CPuzzleCoffret::COMMAND_IN);
        Frame(t);
        Frame(t + 1001);
    }
    ASSERT_EQ(module->Rules().KeyDepth(), 3);
    Played();
    module->Command(CPuzzleCoffret::COMMAND_TURN_MINUS);
    EXPECT_EQ(Played(), (std::vector<std::string> { "TourCyl" }));
    Frame(9000);
    Frame(10001);
    // Depth 3 engages wheels 3 and 1, so the other four keep their orientation. A minus turn takes
    // both from home, 3, to 2.
    for (int32_t w = 1; w <= 6; ++w)
        EXPECT_TRUE(SameTurn(module->GetLock(w)->frame.GetOrientation(g_pWorldFrame),
            w == 1 || w == 3 ? TurnAboutZ(1.57f) : still))
            << w;
    // The plus turn outside had left the key at -1.57, so this minus turn brings it back to no
    // rotation.
    EXPECT_TRUE(SameTurn(module->GetKey()->frame.GetOrientation(g_pWorldFrame), CQuaternion()));
    EXPECT_EQ(module->Rules().Wheel(1).position, 2);
    EXPECT_EQ(module->Rules().Wheel(3).position, 2);
}

TEST_F(CoffretTest, AnIndicatorLeavesWithItsWheelAndComesBackAfterTheTurn)
{
    Begin("_____O");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Indicators(), "111110");
    Frame(1000);
    module->Command(CPuzzleCoffret::COMMAND_IN);
    Frame(1000);
    Frame(2001);
    Played();
    const C3DVector at = KitCoffretScene().hierarchy.at("Bouton_01").position;
    module->Command(CPuzzleCoffret::COMMAND_TURN_PLUS);
    Frame(3000);
    EXPECT_EQ(Indicators(), "011110") << "hidden as the turn begins";
    EXPECT_TRUE(Near(Position(module->GetIndicator(1)), at + kHidden));
    Frame(4001);
    module->Command(CPuzzleCoffret::COMMAND_TURN_MINUS);
    Frame(5000);
    // 999 ms into the turn that began at 5000. The frame at 6001 is the first one past the second,
    // and there the indicator returns with its sound.
    Frame(5999);
    EXPECT_EQ(Indicators(), "011110") << "home again, but the turn runs";
    Played();
    Frame(6001);
    EXPECT_EQ(Indicators(), "111110");
    EXPECT_EQ(Played(), (std::vector<std::string> { "PlaCyl" }));
    EXPECT_TRUE(Near(Position(module->GetIndicator(1)), at));
}

TEST_F(CoffretTest, SixHomeWheelsOpenTheBoxAtTheFirstDraw)
{
    Begin("______");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Played(), (std::vector<std::string> { "Reinit", "PlaCyl", "PlaCyl", "PlaCyl", "PlaCyl", "PlaCyl",
                            "PlaCyl" }));
    const C3DVector mark = Position(module->GetMark());
    // The draw notices that all six wheels are home. 10000 becomes the start of the slide, from
    // which the times below are counted.
    Frame(10000, true);
    EXPECT_TRUE(module->IsOpening());
    EXPECT_EQ(Played(), (std::vector<std::string> { "Succes" }));
    EXPECT_TRUE(Near(Position(module->GetKey()), kHidden)) << "the key leaves the view";
    EXPECT_FALSE(m_screen->AreArrowsAllowed());
    EXPECT_EQ(Arrows(false), "0000");
    EXPECT_FALSE(m_core->IsCursorVisible());
    EXPECT_STREQ(m_screen->SendCommand("DidWin", ""), "no");

    // The mark slides to x = 10 over 1900 ms.
    Frame(10950);
    // 950 of 1900 ms is half the slide, so x lies midway between its first value and 10.
    EXPECT_NEAR(Position(module->GetMark()).x, (mark.x + 10.0f) / 2, 0.01f);
    EXPECT_NEAR(Position(module->GetMark()).z, mark.z, 0.01f);
    // The slide ends at 1900 ms exactly, unlike a move of the key, which is still running at its
    // full 1000 ms.
    Frame(11899);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_SLIDE);
    Frame(11900);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_SPIN);
    EXPECT_NEAR(Position(module->GetMark()).x, 10.0f, 0.001f);
    // Then one step of the spin an update, whatever the time: 200 updates in all.
    const CQuaternion lock = module->GetLock(4)->frame.GetOrientation(g_pWorldFrame);
    // The time stands still here, so the steps can come from the updates alone. The update that
    // ended the slide made no step: 199 more give 199.
    for (int32_t update = 1; update < 200; ++update)
        Frame(11900);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_SPIN);
    EXPECT_EQ(module->GetSpinStepsDone(), 199);
    // One step is 1.57 / 200 = 0.00785 radians, less than SameTurn can tell apart, so the count
    // above is what fixes the exact step. The turn multiplies from the left, on top of the
    // orientation the lock had before the spin.
    EXPECT_TRUE(SameTurn(module->GetLock(4)->frame.GetOrientation(g_pWorldFrame),
        TurnAboutZ(-1.57f * 199.0f / 200.0f) * lock));
    Frame(11900);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_WAIT);
    // 500 ms later the puzzle is solved.
    Frame(12400);
    EXPECT_STREQ(m_screen->SendCommand("DidWin", ""), "no");
    EXPECT_EQ(Log().find("Puzzle solved !"), std::string::npos);
    Frame(12401, true);
    EXPECT_EQ(module->GetPhase(), CPuzzleCoffret::OPEN_DONE);
    EXPECT_TRUE(module->IsSolved());
    EXPECT_STREQ(m_screen->SendCommand("DidWin", ""), "yes");
    EXPECT_NE(Log().find("Puzzle solved !"), std::string::npos);
    // The wheels are still home when this last frame is drawn, and the success sound must not be
    // played again.
    EXPECT_TRUE(Played().empty()) << "opened once";
}

TEST_F(CoffretTest, TAndDOrAltAndF7OpenTheBoxWhateverTheWheels)
{
    for (const auto& keys : { std::pair<uint32_t, uint32_t>(20, 32), std::pair<uint32_t, uint32_t>(122, 65) }) {
        SCOPED_TRACE(keys.first);
        // The second pair of keys runs on the same core and data, with a newly started module.
        if (!m_core)
            Begin("p p p ");
        CPuzzleCoffret* module = Open();
        ASSERT_NE(module, nullptr);
        // The state is set where g_KeyTable sends the key number, with the mask holding the index
        // to one byte. 0x80 marks the key as down.
        g_KeyStates[g_KeyTable[keys.first] & 0xFF] = 0x80;
        Frame(1000);
        EXPECT_FALSE(module->IsOpening()) << "one key alone";
        g_KeyStates[g_KeyTable[keys.second] & 0xFF] = 0x80;
        Frame(1000);
        EXPECT_TRUE(module->IsOpening());
        // Both keys go up before the opening runs on, which shows that they need not be held, and
        // leaves nothing pressed for the next pair.
        g_KeyStates[g_KeyTable[keys.first] & 0xFF] = 0;
        g_KeyStates[g_KeyTable[keys.second] & 0xFF] = 0;
        // Opened at 1000, the slide ends at 2900, the 200 updates make the spin, and 3401 is 501
        // ms after it. No frame here is drawn.
        for (uint32_t t = 1000; t <= 2900; t += 100)
            Frame(t);
        for (int32_t update = 0; update < 200; ++update)
            Frame(2900);
        Frame(3401);
        EXPECT_TRUE(module->IsSolved());
        EXPECT_STREQ(m_screen->SendCommand("didwin", nullptr), "yes");
    }
}

TEST_F(CoffretTest, TheHelpCommandsInAnyLetterCase)
{
    Begin("_____O");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    Frame(1000);
    auto buttonsShown = [this] {
        std::string shown;
        for (const char* name : { "Exit", "Restart", "Aide" })
            shown += m_screen->GetRoot()->FindByName(name)->IsVisible() ? "1" : "0";
        return shown;
    };
    // The argument is read as a number: "10" shows the help, while "yes", an empty text and null
    // hide it. Paging stops at pages 0 and 1, and showing the help again goes back to page 0. The
    // steps depend on one another's order.
    const struct {
        const char* command;
        const char* argument;
        bool shown;
        int32_t page;
    } steps[] = {
        { "ShowHelp", "1", true, 0 },
        { "NextHelpPage", "", true, 1 },
        { "nexthelppage", "", true, 1 },
        { "PREVIOUSHELPPAGE", "", true, 0 },
        { "PreviousHelpPage", "", true, 0 },
        { "NextHelpPage", "", true, 1 },
        { "showHELP", "1", true, 0 },
        { "SHOWHELP", "0", false, 0 },
        { "ShowHelp", "10", true, 0 },
        { "ShowHelp", "", false, 0 },
        { "ShowHelp", "yes", false, 0 },
        { "ShowHelp", nullptr, false, 0 },
    };
    for (const auto& s : steps) {
        // Null is replaced here because a std::string cannot be joined with a null pointer.
        SCOPED_TRACE(std::string(s.command) + " " + (s.argument ? s.argument : "(none)"));
        EXPECT_EQ(m_screen->SendCommand(s.command, s.argument), nullptr);
        // The frame lets the new state reach the widgets before they are checked.
        Frame(1000);
        EXPECT_EQ(m_screen->IsHelpShown(), s.shown);
        EXPECT_EQ(m_screen->GetHelp()->IsActive(), s.shown);
        EXPECT_EQ(m_screen->GetHelpPage(), s.page);
        // The pages are drawn within the help only.
        EXPECT_EQ(m_screen->GetPage(0)->IsActive(), s.page == 0);
        EXPECT_EQ(m_screen->GetPage(1)->IsActive(), s.page == 1);
        EXPECT_EQ(m_screen->GetPrevious()->IsVisible(), s.page != 0);
        EXPECT_EQ(m_screen->GetNext()->IsVisible(), s.page != 1);
        EXPECT_EQ(buttonsShown(), s.shown ? "000" : "111");
        EXPECT_EQ(Arrows(false), s.shown ? "0000" : "1011");
        if (s.shown) {
            EXPECT_EQ(m_core->GetCursor(), 14u);
        }
    }
    EXPECT_STREQ(m_screen->SendCommand("DIDWIN", ""), "no");
    EXPECT_EQ(m_screen->SendCommand("Unknown", "1"), nullptr);
    EXPECT_EQ(m_screen->SendCommand(nullptr, "1"), nullptr);
}

TEST_F(CoffretTest, RestartLoadsAFreshSceneAndTheBoxCanOpenAgain)
{
    Begin("______");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    Frame(1000, true);
    ASSERT_TRUE(module->IsOpening());
    // At 3000 the slide's 1900 ms are over, so the first restart interrupts the spin; the later
    // ones come just after an opening has begun.
    for (uint32_t t = 1000; t <= 3000; t += 500)
        Frame(t);
    // Each restart: a new scene in the world's map, the old one gone (LeakSanitizer
    // watches), the key out at turn 3.
    for (int32_t restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart);
        Played();
        EXPECT_EQ(m_screen->SendCommand("restart", ""), nullptr);
        // The reset sound comes before those of the six indicators. Played() has just been
        // emptied, so the first entry belongs to this restart.
        EXPECT_EQ(Played()[0], "Reinit");
        // One entry in the map means that the old scene was taken out and not kept beside the new
        // one.
        EXPECT_EQ(World()->m_scenes.size(), 1u);
        EXPECT_EQ(World()->FindScene("coffret"), module->GetScene());
        EXPECT_FALSE(module->IsOpening());
        EXPECT_FALSE(module->IsSolved());
        EXPECT_TRUE(m_screen->AreArrowsAllowed());
        EXPECT_TRUE(m_core->IsCursorVisible());
        EXPECT_TRUE(Near(Position(module->GetKey()), C3DVector()));
        EXPECT_EQ(module->Rules().KeyDepth(), 0);
        EXPECT_EQ(module->Rules().KeyTurn(), 3);
        Frame(4000, true);
        EXPECT_TRUE(module->IsOpening()) << "opened again";
    }
    m_module.reset();
    EXPECT_TRUE(World()->m_scenes.empty());
}

TEST_F(CoffretTest, FailuresEndTheStartWithALine)
{
    // No puzzle file: nothing played, the module does not start.
    Begin("");
    EXPECT_EQ(Open(), nullptr);
    EXPECT_FALSE(HasCall("screen.Play Reinit 1"));
    m_module.reset();
    EXPECT_EQ(World()->FindScene("coffret"), nullptr);

    // A scene that cannot be read.
    WriteData("Scp/coffret.ini", KitWriteCoffret("______"));
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/db/coffret.db") << "not a scene";
    EXPECT_EQ(Open(), nullptr);
    EXPECT_NE(Log().find("la scene coffret ne se charge pas"), std::string::npos);
    m_module.reset();

    // No interface script.
    WriteData("db/coffret.db", KitWriteDb(KitCoffretScene()));
    // The script is removed after the scene has been made readable again, so it is the one thing
    // left to fail. The main interface must stay current.
    std::remove((m_folder.Path() + "/Datas/CMN/CMN/Scp/PuzzleCoffretInterface.scp").c_str());
    EXPECT_EQ(Open(), nullptr);
    EXPECT_NE(Log().find("l'interface scp\\PuzzleCoffretInterface.scp ne se cree pas"), std::string::npos);
    EXPECT_EQ(m_core->GetCurInterface(), m_core->GetMainInterface());
}

TEST_F(CoffretTest, MissingObjectsAndCameraAreSaidAndNeverUsed)
{
    // The argument false leaves the camera out of the scene. Erasing the two names takes away one
    // indicator and the key, and the module still has to start.
    CDbScene scene = KitCoffretScene(false);
    scene.hierarchy.erase("Bouton_03");
    scene.hierarchy.erase("Clef");
    Begin("__O___", scene);
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("l'objet Bouton_03 manque"), std::string::npos);
    EXPECT_NE(log.find("l'objet Clef manque"), std::string::npos);
    EXPECT_NE(log.find("n'a pas de camera"), std::string::npos);
    EXPECT_EQ(module->GetScene()->m_activeCamera.m_Name, "Default");
    EXPECT_EQ(module->GetKey(), nullptr);
    EXPECT_EQ(module->GetIndicator(3), nullptr);
    // Played without them: wheel 3 is turned home at depth 3, the box opens and is solved.
    for (uint32_t t : { 1000u, 3000u, 5000u }) {
        module->Command(CPuzzleCoffret::COMMAND_IN);
        Frame(t, true);
        Frame(t + 1001, true);
    }
    module->Command(CPuzzleCoffret::COMMAND_TURN_PLUS); // wheels 3 and 1: 2 -> 3 and 3 -> 0
    Frame(7000);
    Frame(8001, true);
    // Wheel 3 has come home, but the same turn took wheel 1 from 3 to 0, so the six are not home
    // together and the box stays shut.
    EXPECT_FALSE(module->IsOpening());
    // Wheel 3 counts as shown although it has no indicator object: the state is kept apart from
    // the object.
    EXPECT_EQ(Indicators(), "011111");
}

TEST_F(CoffretTest, ABoxPlayedFromTheArrowsAloneOpensThenRestartsWithNothingLeft)
{
    Begin("OO____");
    CPuzzleCoffret* module = Open();
    ASSERT_NE(module, nullptr);
    uint32_t now = 1000;
    Frame(now, true);
    // In, in, turn wheel 2 home, out, turn wheel 1 home.
    const struct {
        const char* arrow;
        const char* sound;
    } presses[] = { { "UP", "DepCle" }, { "UP", "DepCle" }, { "RIGHT", "TourCyl" }, { "DOWN", "DepCle" },
        { "RIGHT", "TourCyl" } };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.arrow);
        Played();
        CWidget* arrow = m_screen->GetRoot()->FindByName(p.arrow);
        ASSERT_TRUE(Click(arrow, now));
        EXPECT_EQ(Played(), (std::vector<std::string> { p.sound }));
        // The 13 frames cover 1200 ms. The move still runs at 1000 and ends at 1100. After the
        // last press the loop stops early, because the frame that ends the turn also draws the box
        // and opens it.
        for (int32_t frame = 0; frame <= 12 && !module->IsOpening(); ++frame, now += 100)
            Frame(now, true);
        EXPECT_EQ(module->GetMoveKind(), 0);
    }
    EXPECT_TRUE(module->Rules().AllHome());
    EXPECT_TRUE(module->IsOpening());
    EXPECT_FALSE(Click(m_screen->GetUp(), now)) << "no arrow once the box opens";
    // At 20 ms a frame the slide takes at most 95 frames, the spin 200 and the wait about 26, some
    // 320 together, so 400 is a limit that a stuck opening would reach.
    for (int32_t frame = 0; frame < 400 && !module->IsSolved(); ++frame, now += 20)
        Frame(now, frame % 50 == 0);
    EXPECT_TRUE(module->IsSolved());
    EXPECT_STREQ(m_screen->SendCommand("DidWin", ""), "yes");

    m_screen->SendCommand("Restart", "");
    EXPECT_FALSE(module->IsSolved());
    // Position 2 is what the 'O' in the file stands for, so the wheels have gone back to their
    // starting places, and the drawn frame below must not open the box.
    EXPECT_EQ(module->Rules().Wheel(1).position, 2);
    Frame(now, true);
    EXPECT_FALSE(module->IsOpening());
    ASSERT_TRUE(Click(m_screen->GetUp(), now)) << "the arrows are back";
    // The module is destroyed right after a press, with a move under way, and its scene must still
    // leave the world.
    m_module.reset();
    EXPECT_TRUE(World()->m_scenes.empty());
}

} // namespace
