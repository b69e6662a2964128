// The scripts' sprites: the panorama sprite's animations through its scene's
// script, sprite items of the core, and the behaviours of the scene's sprites.
#include "world_fixture.h"

#include "script/ScriptManager.h"
#include "ui/SprItem.h"

using namespace apitest;

namespace {

// Plays, pauses and marks sprites through Lua calls and checks the outcome on the C++ items
// themselves. SetUp enters "Warp_1", whose script leaves its `this` in gWARP_1; the animation
// calls take that value to reach the scene and find the sprite by name. Failures are told apart by
// their log text, and since NewLog returns what was written since its last call, each read also
// clears the way for the next check. NoSceneTest skips the entering, so its calls meet a core
// without a current scene. The last test uses an item added to the core instead of a scene.
class SpriteFunctionsTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        Enter("Warp_1");
        m_statue = Statue(m_core);
        ASSERT_NE(m_statue, nullptr);
        // Drops what loading the level logged, so that later checks see the text of their own
        // calls.
        NewLog();
    }
    // The sprite file has 30 frames, 0 to 29, so 9999 cannot be mistaken for a real position when
    // nothing is playing.
    uint32_t Position() { return m_statue->Current() ? m_statue->Current()->position : 9999u; }

    CSpwItem* m_statue = nullptr;
};

TEST_F(SpriteFunctionsTest, PlayAnimSpriteCountsFramesFromTheAnimationsStart)
{
    EXPECT_EQ(Eval("GetEntityCurrentAnim('Statue')"), "failed");
    EXPECT_EQ(Eval("PlayAnimSprite(gWARP_1, 'Statue', 'Salut', 3)"), "0");
    // "Salut" starts at frame 20, and 20 + 3 = 23.
    EXPECT_EQ(Position(), 23u);
    EXPECT_EQ(Eval("GetEntityCurrentAnim('Statue')"), "Salut");
    // On success the stop returns how far the animation had come from its start, not 0: 23 - 20 =
    // 3. That value can be passed to PlayAnimSprite to resume there.
    EXPECT_EQ(Eval("StopAnimSprite(gWARP_1, 'Statue')"), "3");
    // -1: from the first frame, the start is not looked up.
    EXPECT_EQ(Eval("PlayAnimSprite(gWARP_1, 'Statue', 'Double', -1)"), "0");
    EXPECT_EQ(Position(), 0u);
    // The empty log shows that the start was not looked up: a lookup on "Double" logs an error, as
    // the direct call further down does.
    EXPECT_EQ(NewLog(), "");
    EXPECT_EQ(Eval("PlayAnimSprite(gWARP_1, 'Statue', 'Boucle', 2)"), "0");
    // The start is taken from whichever segment the animation has, here the loop: 10 + 2 = 12.
    EXPECT_EQ(Position(), 12u);

    // An animation with two segments has no single start.
    EXPECT_EQ(m_statue->GetAnimStartIndex("Double"), -1);
    // (the log file holds the accent in its own encoding)
    EXPECT_NE(NewLog().find("me dans GetAnimStartIndex() anim : plusieurs sequence actives sur Double"),
        std::string::npos);
    EXPECT_EQ(m_statue->GetAnimStartIndex("Salut"), 20);
    EXPECT_EQ(m_statue->GetAnimStartIndex("Boucle"), 10);
    EXPECT_EQ(m_statue->GetAnimStartIndex("Nothing"), -1);

    // A nil script or name is answered with -1 and the chunk goes on, while a number in the
    // script's place raises a Lua error.
    EXPECT_EQ(Eval("PlayAnimSprite(nil, 'Statue', 'Salut', 3)"), "-1");
    EXPECT_EQ(Eval("PlayAnimSprite(gWARP_1, nil, 'Salut', 3)"), "-1");
    EXPECT_EQ(Eval("PlayAnimSprite(gWARP_1, 'Nobody', 'Salut', 3)"), "-1");
    EXPECT_EQ(Eval("StopAnimSprite(gWARP_1, nil)"), "-1");
}

TEST_F(SpriteFunctionsTest, TheThisOfADeletedScriptIsRefused)
{
    // The global keeps the script's `this` beyond the life of the script, which is destroyed two
    // lines below while its scene stays current.
    ASSERT_TRUE(Run("gKept = gWARP_1"));
    CScene* scene = m_core->GetCurrentScene();
    m_core->GetScriptManager()->DestroyScript(scene->GetScriptHandle());
    // The kept value arrives as no script at all.
    EXPECT_EQ(Eval("PlayAnimSprite(gKept, 'Statue', 'Salut', 3)"), "-1");
    // Frame -1 skips the start lookup, so this path needs its own check that the script is
    // refused.
    EXPECT_EQ(Eval("PlayAnimSprite(gKept, 'Statue', 'Salut', -1)"), "-1");
    EXPECT_EQ(Eval("PlayAnimLoop(gKept, 'Statue', 'Boucle')"), "-1");
    EXPECT_EQ(Eval("StopAnimSprite(gKept, 'Statue')"), "-1");
    EXPECT_EQ(Eval("PauseAnimSprite(gKept, 'Statue', 1)"), "-1");
    EXPECT_EQ(Eval("SetFPS(gKept, 'Statue', 25)"), "-1");
    EXPECT_EQ(Eval("SetCurCamera(gKept, 0, 0, 0, 1, 0, 0, 0, 1)"), "-1");
    // The scene and its sprite still exist, so this shows that none of the refused calls started
    // an animation.
    EXPECT_FALSE(m_statue->HasCurrent());
    // A script of no scene: nothing to count frames in.
    EXPECT_EQ(Eval("ExecuteScript('Scp\\\\Libre.scp')"), "0");
    NewLog();
    EXPECT_EQ(Eval("PlayAnimSprite(gLIBRE, 'Statue', 'Salut', 3)"), "-1");
    EXPECT_NE(NewLog().find("Erreur ( CScriptFunction \\ PlayAnimSprite ) :  scene est invalide !"),
        std::string::npos);
    EXPECT_EQ(Eval("PlayAnimSprite(gLIBRE, 'Statue', 'Salut', -1)"), "-1");
    // Another type where a script is wanted is the argument error.
    EXPECT_FALSE(Run("PlayAnimSprite(1, 'Statue', 'Salut', 3)"));
    EXPECT_NE(NewLog().find("error in function 'PlayAnimSprite'."), std::string::npos);
}

TEST_F(SpriteFunctionsTest, SegmentsPausesAndFrameRates)
{
    EXPECT_EQ(Eval("PlayAnimLoop(gWARP_1, 'Statue', 'Boucle')"), "0");
    EXPECT_EQ(Eval("GetEntityCurrentAnim('Statue')"), "Boucle");
    // PlayAnimLoop takes no frame offset and begins at the first frame of the loop segment, 10.
    EXPECT_EQ(Position(), 10u);
    EXPECT_EQ(Eval("PlayAnimStart(gWARP_1, 'Statue', 'Salut')"), "0");
    EXPECT_EQ(Eval("PlayAnimEnd(gWARP_1, 'Nobody', 'Salut')"), "-1");
    EXPECT_EQ(Eval("PauseAnimSprite(gWARP_1, 'Statue', 1)"), "0");
    EXPECT_TRUE(m_statue->IsPaused());
    EXPECT_EQ(Eval("PauseAnimSprite(gWARP_1, 'Statue', 0)"), "0");
    EXPECT_FALSE(m_statue->IsPaused());

    // The period is 1000 / rate in whole milliseconds: 25 gives 40 and 3 gives 333. The rate
    // counts modulo 256, so 281 acts as 25, while 256 becomes 0 and is refused like 0 itself.
    struct Case {
        int rate;
        const char* result;
        uint32_t period;
    } cases[] = { { 25, "0", 40 }, { 3, "0", 333 }, { 281, "0", 40 }, { 0, "-1", 40 }, { 256, "-1", 40 } };
    for (const Case& c : cases) {
        // Starting each case from 40 shows that a refused rate leaves the period as it was.
        m_statue->SetFrameTime(40);
        EXPECT_EQ(Eval("SetFPS(gWARP_1, 'Statue', " + std::to_string(c.rate) + ")"), c.result) << c.rate;
        EXPECT_EQ(m_statue->GetFrameTime(), c.period) << c.rate;
        const bool logged = NewLog().find("Erreur ( CScriptFunction \\ SetFPS ) :") != std::string::npos;
        // The error must appear exactly when the call is refused; an accepted rate logs no such
        // line.
        EXPECT_EQ(logged, std::string(c.result) == "-1") << c.rate;
    }
    EXPECT_EQ(Eval("SetFPS(gWARP_1, 'Nobody', 25)"), "-1");
    Run("SetSpwFPS(281)");
    // The rate of the whole class wraps the same way: 281 - 256 = 25.
    EXPECT_EQ(CSpwItem::GetSpwFPS(), 25);
}

TEST_F(SpriteFunctionsTest, BehavioursOfTheScenesSprites)
{
    // The behaviour is a set of bits: 1 takable, 2 examinable, 4 actionable, 8 talkable. The
    // ...Behaviour calls switch one bit and keep the rest, so 12 without 8 is 4, and any non-zero
    // flag such as 7 means on. The Set... calls replace the whole value, so 9 becomes 2, not 11.
    struct Case {
        uint32_t before;
        const char* call;
        uint32_t after;
    } cases[] = {
        { 12, "TalkableBehaviour('Statue', 0)", 4 },
        { 4, "TalkableBehaviour('Statue', 7)", 12 },
        { 9, "SetExaminable('Statue')", 2 },
        { 9, "SetActionable('Statue')", 4 },
        { 15, "SetNoBehaviour('Statue')", 0 },
        { 0, "TakableBehaviour('Statue', 1)", 1 },
        { 3, "ExaminableBehaviour('Statue', 0)", 1 },
        { 1, "ActionableBehaviour('Statue', 1)", 5 },
    };
    for (const Case& c : cases) {
        m_statue->SetBehaviour(c.before);
        EXPECT_EQ(Eval(c.call), "0") << c.call;
        EXPECT_EQ(m_statue->GetBehaviour(), c.after) << c.call;
    }
    EXPECT_EQ(Eval("SetExaminable('Nobody')"), "-1");
    EXPECT_NE(NewLog().find("Erreur ( CScriptFunction \\ SetExaminable ) : le sprite est invalide !"),
        std::string::npos);
    // "Plan" has no items. The scene is valid but the sprite is not found, which logs a different
    // message from having no scene.
    Switch("Plan");
    EXPECT_EQ(Eval("TalkableBehaviour('Statue', 1)"), "-1");
    EXPECT_NE(NewLog().find("Erreur ( CScriptFunction \\ TalkableBehaviour ) : le sprite est invalide !"),
        std::string::npos);
}

// Separate from SpriteFunctionsTest because that SetUp always enters a scene.
class NoSceneTest : public WorldFixture { };

TEST_F(NoSceneTest, SpritesWantACurrentScene)
{
    NewLog();
    // This function returns a name, so its failure is the word "failed" instead of -1.
    EXPECT_EQ(Eval("GetEntityCurrentAnim('Statue')"), "failed");
    EXPECT_NE(NewLog().find("Erreur ( CScriptFunction \\ GetEntityCurrentAnim ) : la scene est invalide !"),
        std::string::npos);
    // Two loops, because these functions take the name alone and those below also take a flag.
    // Each message must carry the name of the function that was called.
    for (const char* function : { "SetNoBehaviour", "SetExaminable", "SetActionable" }) {
        EXPECT_EQ(Eval(std::string(function) + "('Statue')"), "-1");
        EXPECT_NE(NewLog().find(std::string("Erreur ( CScriptFunction \\ ") + function + " ) : la scene est invalide !"),
            std::string::npos);
    }
    for (const char* function : { "TakableBehaviour", "ExaminableBehaviour", "ActionableBehaviour", "TalkableBehaviour" }) {
        EXPECT_EQ(Eval(std::string(function) + "('Statue', 1)"), "-1");
        EXPECT_NE(NewLog().find(std::string("Erreur ( CScriptFunction \\ ") + function + " ) : la scene est invalide !"),
            std::string::npos);
    }
}

TEST_F(SpriteFunctionsTest, SpriteItemsOfTheCore)
{
    std::vector<kit::Bytes> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(kit::RawFrame(kit::SpriteImage(8, 8, 2, kit::Rgb555(31, 31, 31)), {}));
    Write("Spr/Trois.spr", kit::SprFile(0x80, frames));
    auto* item = new CSprItem;
    ASSERT_TRUE(item->Create("Trois", "Spr\\Trois.spr", 100, 0.5f, 0.5f, 640, 480));
    // The item joins the core, not a scene, so the calls below find it by name although no script
    // is passed.
    ASSERT_TRUE(m_core->AddItem(item));
    EXPECT_EQ(Eval("GetAnimNbFrames('Trois')"), "3");
    EXPECT_EQ(Eval("AnimPos('Trois', 2)"), "0");
    EXPECT_EQ(Eval("GetAnimPos('Trois')"), "2");
    // Three frames give the positions 0 to 2. Position 3 still returns 0, so the result alone does
    // not tell whether the sprite moved.
    EXPECT_EQ(Eval("AnimPos('Trois', 3)"), "0"); // past the last frame: nothing
    EXPECT_EQ(Eval("GetAnimPos('Trois')"), "2");
    EXPECT_EQ(Eval("AnimSprite('Trois', 1)"), "0");
    EXPECT_TRUE(item->IsAnimated());
    EXPECT_EQ(Eval("AnimSprite('Trois', 0)"), "0");
    EXPECT_FALSE(item->IsAnimated());
    // An unknown item is a failure even for AnimPos, unlike a position past the end.
    for (const char* call : { "AnimSprite('None', 1)", "AnimPos('None', 0)", "GetAnimPos('None')",
             "GetAnimNbFrames('None')" })
        EXPECT_EQ(Eval(call), "-1") << call;
}

} // namespace
