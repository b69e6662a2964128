// The in-game interface's dialogue on a game core with real sound managers:
// lines heard only, comments and lines with their subtitles, the request kept
// while the tool bar slides away, the speakers' colours, the voices' files, the
// replies of a multiple choice, the skip by the space bar, lines that cannot
// play, and the reply list of the Zezida scenes.
#include "interface_frame_fixture.h"

#include "core/Interface.h"
#include "core/Scene.h"
#include "script/ScriptManager.h"
#include "script/lua4/Lua4.h"
#include "kit/current_scene.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <functional>
#include <vector>

namespace {

using namespace ifacetest;

class DialogueTest : public InterfaceFrameTest { };

// A screen over the game that shows no dialogue, as the options do.
class OptionsScreen : public CInterface {
public:
    bool ShowsDialogue() const override { return false; }
};

TEST_F(DialogueTest, EachModeShowsItsLineWhereItBelongs)
{
    Make();
    struct Case {
        const char* what;
        int32_t mode;
        int32_t line;
        bool barShown;
        bool subtitles;
        bool infoZoneActive;
        // What follows at once: the answer, the voice heard, the dialogue area's
        // text (null: not drawn), the comment's text (null: not drawn) and width,
        // the tool bar sliding away.
        bool answer;
        bool heard;
        const char* area;
        const char* comment;
        float commentWidth;
        bool barMoving;
    };
    const Case cases[] = {
        { "mode -2: the voice only", -2, 1, false, true, true, true, true, nullptr, nullptr, 0.0f, false },
        { "mode -2 with the bar shown: the bar stays", -2, 1, true, true, true, true, true, nullptr, nullptr, 0.0f,
            false },
        { "a comment at the top, beside the information zone", -1, 1, false, true, true, true, true, nullptr,
            "Bonjour Maia", 0.88f, false },
        { "a comment over the whole width", -1, 1, false, true, false, true, true, nullptr, "Bonjour Maia", 1.0f,
            false },
        { "a comment with the bar shown starts at once while it hides", -1, 1, true, true, true, true, true,
            nullptr, "Bonjour Maia", 0.88f, true },
        { "a comment without subtitles: heard only", -1, 1, false, false, true, true, true, nullptr, nullptr, 0.0f,
            false },
        { "a line at the bottom", 0, 1, false, true, true, true, true, "Bonjour Maia", nullptr, 0.0f, false },
        { "a line without subtitles: an empty area", 0, 1, false, false, true, true, true, "", nullptr, 0.0f,
            false },
        { "a line with the bar shown waits for it", 0, 1, true, true, true, true, false, nullptr, nullptr, 0.0f,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        DialogArea()->SetText("avant");
        if (c.barShown)
            m_main->ShowToolBar(true);
        m_main->SetSubtitleSwitch(c.subtitles);
        m_main->GetInfoZone()->SetActive(c.infoZoneActive);
        EXPECT_EQ(m_main->PlayDialog("Zezida", c.mode, uint32_t(c.line), nullptr, Voices()), c.answer);
        EXPECT_TRUE(m_main->IsDialogPlaying());
        EXPECT_EQ(Playing(std::to_string(c.line)), c.heard);
        EXPECT_EQ(VoiceFile(std::to_string(c.line)), c.heard ? "OGG\\zez_01.ogg" : "");
        EXPECT_EQ(m_main->GetDialogueWidget()->IsActive(), c.area != nullptr);
        EXPECT_EQ(DialogArea()->GetSourceText(), c.area ? c.area : "avant");
        EXPECT_EQ(m_main->GetCommentWidget()->IsActive(), c.comment != nullptr);
        if (c.comment) {
            EXPECT_STREQ(CommentArea()->GetText(), c.comment);
            EXPECT_EQ(m_main->GetCommentWidget()->GetWidth(), c.commentWidth);
            EXPECT_EQ(CommentArea()->GetWidth(), c.commentWidth);
        }
        EXPECT_EQ(m_main->IsToolBarMoving(), c.barMoving);
        EXPECT_EQ(m_main->IsToolBarShown(), c.barShown && !c.barMoving);
        EXPECT_EQ(m_main->GetPendingLine(), c.heard ? -1 : c.line);
        // While it plays: the cursor hidden, the interface and the scene deaf to the mouse.
        EXPECT_FALSE(m_core->IsCursorVisible());
        EXPECT_EQ(m_main->RootReacts(), !c.heard);
        EXPECT_TRUE(m_main->IsSceneSuspended());
    }
    m_main->GetInfoZone()->SetActive(true);
    m_main->SetSubtitleSwitch(true);
}

// A widget that is not drawn stays out of the mouse's way once a dialogue is over:
// the centre (the help's pages), the bottom band (the replies, the dialogue area)
// and the top band (the comment area) answer as they did before it.
TEST_F(DialogueTest, AfterADialogueNothingUnseenStandsUnderTheMouse)
{
    Make();
    Rest();
    CWidget* root = m_main->GetRoot();
    const float points[][2] = { { 0.5f, 0.5f }, { 0.5f, 0.9f }, { 0.5f, 0.05f } };
    std::vector<CWidget*> before;
    for (const auto& p : points)
        before.push_back(root->HitTest(p[0], p[1]));
    for (int32_t mode : { -1, 0 }) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(m_main->PlayDialog("Player", mode, 1, nullptr, Voices()));
        Rest();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(root->HitTest(points[i][0], points[i][1]), before[i]) << i;
    }
    EXPECT_TRUE(m_main->RootReacts());
}

TEST_F(DialogueTest, ALineAskedForWithTheBarShownStartsTheFrameTheBarIsAway)
{
    Make();
    m_main->ShowToolBar(true);
    uint32_t colour = 0xFF112233;
    ASSERT_TRUE(m_main->PlayDialog("Player", 0, 5, &colour, Voices()));
    colour = 0; // the caller's value is gone; the request kept its own
    EXPECT_EQ(m_main->GetPendingLine(), 5);
    // The hide moves for 500 ms from the first frame; the line starts in the frame that ends it.
    uint32_t started = 0;
    for (uint32_t t = 1000; t <= 2000 && !started; t += 100) {
        Frame(t);
        if (Playing("5"))
            started = t;
        else
            EXPECT_EQ(m_main->GetPendingLine(), 5) << t;
    }
    EXPECT_EQ(started, 1700u);
    EXPECT_FALSE(m_main->IsToolBarMoving());
    EXPECT_EQ(m_main->GetPendingLine(), -1);
    EXPECT_EQ(DialogArea()->GetSourceText(), "Oui");
    EXPECT_EQ(m_main->GetDialogueWidget()->GetColours()[0], 0xFFD2D2D2u);
    // The line plays as any other: cursor hidden, scene still.
    EXPECT_FALSE(m_core->IsCursorVisible());
    EXPECT_TRUE(m_main->IsSceneSuspended());
    EXPECT_FALSE(m_main->RootReacts());
    // Stopped, the interface is back.
    m_main->StopDialog();
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_FALSE(m_main->IsSceneSuspended());
    EXPECT_TRUE(m_main->RootReacts());
    EXPECT_FALSE(m_main->GetDialogueWidget()->IsActive());
}

TEST_F(DialogueTest, AStopDuringTheSlideForgetsTheRequest)
{
    Make();
    m_main->ShowToolBar(true);
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 5, nullptr, Voices()));
    Frame(1000);
    m_main->StopDialog();
    EXPECT_EQ(m_main->GetPendingLine(), -1);
    // A comment later does not bring the forgotten line back.
    ASSERT_TRUE(m_main->PlayDialog("Zezida", -1, 1, nullptr, Voices()));
    Frames(1050, 2000);
    EXPECT_FALSE(Voices()->HasSound("5"));
}

TEST_F(DialogueTest, TheSpeakerTellsTheColours)
{
    Make();
    struct Case {
        const char* speaker;
        uint32_t text, link, hover;
    };
    const Case cases[] = { { "Player", 0xFFD2D2D2, 0xFFD2D2D2, 0xFFFFFFFF },
        { "PLAYER", 0xFFD2D2D2, 0xFFD2D2D2, 0xFFFFFFFF }, { "player", 0xFFD2D2D2, 0xFFD2D2D2, 0xFFFFFFFF },
        { "Maia", 0xFFD2D2D2, 0xFFD2D2D2, 0xFFFFFFFF }, { "mAIA", 0xFFD2D2D2, 0xFFD2D2D2, 0xFFFFFFFF },
        { "Zezida", 0xFF8291B4, 0xFF8291B4, 0xFFFFFFFF }, { "Players", 0xFF8291B4, 0xFF8291B4, 0xFFFFFFFF },
        { "", 0xFF8291B4, 0xFF8291B4, 0xFFFFFFFF }, { nullptr, 0xFF8291B4, 0xFF8291B4, 0xFFFFFFFF } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speaker ? c.speaker : "(null)");
        Rest();
        ASSERT_TRUE(m_main->PlayDialog(c.speaker, 0, 1, nullptr, Voices()));
        const auto& colours = m_main->GetDialogueWidget()->GetColours();
        EXPECT_EQ(colours[0], c.text);
        EXPECT_EQ(colours[1], c.link);
        EXPECT_EQ(colours[2], c.hover);
    }
}

TEST_F(DialogueTest, OnlyTheExactFichtestIsTheTestWave)
{
    Make();
    struct Case {
        int32_t line;
        const char* file;
    };
    for (const Case& c : { Case { 2, "wav\\Fichtest.wav" }, Case { 3, "OGG\\fichtest.ogg" } }) {
        SCOPED_TRACE(c.line);
        Rest();
        ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, uint32_t(c.line), nullptr, Voices()));
        EXPECT_EQ(VoiceFile(std::to_string(c.line)), c.file);
        EXPECT_TRUE(Playing(std::to_string(c.line)));
        EXPECT_EQ(m_main->DialogSoundName(), std::to_string(c.line));
    }
}

// The talk the hall's script asks for under a screen is the game's, whatever the screen
// (one that shows no dialogue, as the options; one that does, as a puzzle): the line,
// then the question's replies, in the game's interface, the screen's own untouched. The
// screen keeps its pointer; once the game's interface is current again the pointer is as
// the talk wants it where the player left it: hidden while the line plays, shown on the
// replies, which answer. The same asked by the puzzle's own code is the puzzle's.
TEST_F(DialogueTest, TheTalkUnderAScreenIsTheGamesAndComesBackWhole)
{
    Make();
    static CCore* core;
    static bool question;
    core = m_core;
    const std::string hallScript = "HALL = {}\nfunction HALL.SoundNotify(s) Ask() end\nfunction HALL.UnInitialize() end\n";
    WriteData("Scp/Hall.scp", kit::Bytes(hallScript.begin(), hallScript.end()));
    CScriptManager* scripts = m_core->GetScriptManager();
    const DWORD hall = CScriptManager::NewScriptHandle();
    ASSERT_TRUE(scripts->CreateScript(nullptr, hall, "Scp\\Hall.scp"));
    lua_register(scripts->GetLuaState(), "Ask", [](lua_State*) {
        EXPECT_TRUE(core->PlayDialog("Anselme", 0, 1, 0xFF000000));
        const int32_t replies[4] = { 5, 6, -1, -1 };
        if (question) {
            EXPECT_TRUE(core->PlayMultipleChoiceDialog("Anselme", 2, replies, 0xFF000000, 0xFFFFFFFF));
        }
        return 0;
    });
    const struct {
        const char* what;
        bool showsDialogue;
        bool question;
    } cases[] = {
        { "a line under a screen without dialogue", false, false },
        { "a question under a screen without dialogue", false, true },
        { "a line under a puzzle", true, false },
        { "a question under a puzzle", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        CInterface* screen = c.showsDialogue ? new CInterface : new OptionsScreen;
        ASSERT_TRUE(screen->Create(""));
        m_core->ShowCursor(true);
        m_core->SetCurInterface(screen);
        g_CursorX = 500, g_CursorY = 200;
        question = c.question;
        scripts->SoundNotifyScript(hall, "0", false, true, 1);
        EXPECT_TRUE(Playing("1"));
        EXPECT_EQ(m_main->IsMultipleChoiceOpen(), c.question);
        EXPECT_EQ(DialogArea()->GetSourceText(), c.question ? "@5[Oui]\r\n@6[Non]\r\n" : "Bonjour Maia");
        EXPECT_FALSE(screen->IsDialogPlaying());
        EXPECT_TRUE(m_main->IsDialogPlaying());
        // The screen's pointer, moved on it, neither hidden nor taken back.
        EXPECT_TRUE(m_core->IsCursorVisible());
        EXPECT_EQ(g_CursorX, 500);
        g_CursorX = 300, g_CursorY = 100;
        Frame(1000);
        EXPECT_TRUE(m_core->IsCursorVisible());
        if (c.showsDialogue) {
            // The puzzle's own line is its own (it has no voice here).
            m_core->PlayDialog("Zezida", 0, 5, 0xFF000000);
            EXPECT_TRUE(screen->IsDialogPlaying());
            m_core->ShowCursor(true);
        }
        // The screen closes: the talk as it stands.
        m_core->SetCurInterface(m_main);
        delete screen;
        Frame(1050);
        EXPECT_EQ(m_core->IsCursorVisible(), c.question);
        EXPECT_EQ(g_CursorX, 300);
        EXPECT_EQ(g_CursorY, 100);
        EXPECT_EQ(m_main->IsMultipleChoiceOpen(), c.question);
        EXPECT_TRUE(m_main->GetDialogueWidget()->IsActive());
        EXPECT_EQ(DialogArea()->GetLinks().size(), c.question ? 2u : 0u);
        m_main->StopDialog();
        EXPECT_TRUE(m_core->IsCursorVisible());
    }
    scripts->DestroyScript(hall);
}

TEST_F(DialogueTest, WithoutSubtitlesNoBandIsDrawnUnlessRepliesAreOffered)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    m_main->SetSubtitleSwitch(false);
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 1, nullptr, Voices()));
    auto bandShown = [&] {
        FillBack(0x00123456);
        m_main->Draw();
        return (Pixel(2, 598) & 0xFFFFFF) == 0;
    };
    EXPECT_TRUE(m_main->GetDialogueWidget()->IsActive());
    EXPECT_EQ(DialogArea()->GetSourceText(), "");
    EXPECT_FALSE(bandShown());
    ASSERT_TRUE(m_main->PlayMultipleChoiceDialog("Zezida", 0, 5, 6, -1, -1, nullptr, nullptr));
    EXPECT_TRUE(bandShown());
    m_main->SetSubtitleSwitch(true);
}

// A screen that shows the game's interface over its own (the crypt, the serpent) holds
// the game's talk: a line's band and a question's replies are not drawn over the screen,
// and Space does not end the line there; its own talk that it passes on is drawn. The
// talk comes back whole when the game's interface is current again.
TEST_F(DialogueTest, TheGamesTalkIsHeldUnderAScreenThatShowsTheGamesInterface)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    auto bandShown = [&] {
        FillBack(0x00123456);
        m_main->Draw();
        return (Pixel(2, 598) & 0xFFFFFF) == 0;
    };
    for (bool question : { false, true }) {
        SCOPED_TRACE(question ? "a question" : "a line");
        Rest();
        ASSERT_TRUE(m_core->PlayDialog("Anselme", 0, 1, 0xFF000000));
        const int32_t replies[4] = { 5, 6, -1, -1 };
        if (question) {
            ASSERT_TRUE(m_core->PlayMultipleChoiceDialog("Anselme", 2, replies, 0xFF000000, 0xFFFFFFFF));
        }
        auto* screen = new CInterface;
        ASSERT_TRUE(screen->Create(""));
        m_core->SetCurInterface(screen);
        EXPECT_FALSE(bandShown());
        Frame(100, 0, true);
        Frame(150);
        EXPECT_TRUE(m_main->IsDialogPlaying());
        EXPECT_TRUE(m_main->GetDialogueWidget()->IsActive());
        m_core->SetCurInterface(m_main);
        EXPECT_TRUE(bandShown());
        EXPECT_EQ(DialogArea()->GetLinks().size(), question ? 2u : 0u);
        // The screen's own line, passed to the game's interface, is drawn over it.
        m_core->SetCurInterface(screen);
        m_main->StopDialog();
        ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 5, nullptr, Voices()));
        EXPECT_TRUE(bandShown());
        m_core->SetCurInterface(m_main);
        delete screen;
    }
    Rest();
}

TEST_F(DialogueTest, RepliesAreListedAsLinksUpToTheFirstMissingOne)
{
    Make();
    g_CursorX = 120, g_CursorY = 340;
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 1, nullptr, Voices()));
    g_CursorX = 400, g_CursorY = 300;
    uint32_t first = 0xFF010203, second = 0xFF040506;
    ASSERT_TRUE(m_main->PlayMultipleChoiceDialog("Zezida", 0, 5, 6, -1, 7, &first, &second));
    EXPECT_EQ(DialogArea()->GetSourceText(), "@5[Oui]\r\n@6[Non]\r\n");
    ASSERT_EQ(DialogArea()->GetLinks().size(), 2u);
    EXPECT_EQ(DialogArea()->GetLinks()[0].card, 5);
    EXPECT_EQ(DialogArea()->GetLinks()[1].card, 6);
    EXPECT_EQ(m_main->GetDialogueWidget()->GetColours()[0], 0xFF8291B4u);
    EXPECT_TRUE(m_main->IsMultipleChoiceOpen());
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_EQ(g_CursorX, 120);
    EXPECT_EQ(g_CursorY, 340);
    // The other widgets do not answer the mouse; the replies do.
    EXPECT_FALSE(m_main->RootReacts());
    EXPECT_TRUE(m_main->GetDialogueWidget()->IsActive());
    EXPECT_TRUE(DialogArea()->IsActive());
    // No reply: the area keeps what it showed.
    ASSERT_TRUE(m_main->PlayMultipleChoiceDialog("Player", 0, -1, 6, 7, 5, &first, &second));
    EXPECT_EQ(DialogArea()->GetSourceText(), "@5[Oui]\r\n@6[Non]\r\n");
    EXPECT_EQ(m_main->ComposeReplies({ 5, 6, 7, 1188 }), "@5[Oui]\r\n@6[Non]\r\n@7[Plus tard]\r\n@1188[Qui es-tu ?]\r\n");
    // Stopped: the mouse in the middle of the screen, everything answers again.
    m_main->StopDialog();
    EXPECT_EQ(g_CursorX, 400);
    EXPECT_EQ(g_CursorY, 300);
    EXPECT_FALSE(m_main->IsMultipleChoiceOpen());
    EXPECT_TRUE(m_main->RootReacts());
}

TEST_F(DialogueTest, TheCursorComesBackFromALineWhereThePlayersMovesTookIt)
{
    Make();
    // Moved by the player during the line (the poll reports a move): kept at the end;
    // put somewhere without a move of the player's: back where the line began.
    const struct {
        uint32_t line;
        int32_t dx, dy;
        int32_t x, y;
    } cases[] = { { 1, 30, -20, 150, 320 }, { 5, 0, 0, 120, 340 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        g_CursorX = 120, g_CursorY = 340;
        ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, c.line, nullptr, Voices()));
        EXPECT_FALSE(m_core->IsCursorVisible());
        g_MouseDeltaX = c.dx, g_MouseDeltaY = c.dy;
        g_CursorX = 150, g_CursorY = 320;
        Frame(1000);
        g_MouseDeltaX = g_MouseDeltaY = 0;
        Frame(1050);
        m_main->StopDialog();
        EXPECT_TRUE(m_core->IsCursorVisible());
        EXPECT_EQ(g_CursorX, c.x);
        EXPECT_EQ(g_CursorY, c.y);
    }
}

TEST_F(DialogueTest, RepliesAskedForWithTheBarShownComeOnceItIsAway)
{
    Make();
    m_main->ShowToolBar(true);
    uint32_t first = 0xFF010203, second = 0xFF040506;
    ASSERT_TRUE(m_main->PlayMultipleChoiceDialog("Zezida", 0, 5, 6, 7, -1, &first, &second));
    EXPECT_TRUE(m_main->IsMultipleChoiceOpen());
    EXPECT_FALSE(m_main->GetDialogueWidget()->IsActive());
    Frames(1000, 1600, 100);
    EXPECT_FALSE(m_main->GetDialogueWidget()->IsActive());
    Frame(1700);
    EXPECT_TRUE(m_main->GetDialogueWidget()->IsActive());
    EXPECT_EQ(DialogArea()->GetSourceText(), "@5[Oui]\r\n@6[Non]\r\n@7[Plus tard]\r\n");
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_EQ(m_main->GetPendingLine(), -1);
}

TEST_F(DialogueTest, AHeldSpaceBarSkipsOneLine)
{
    Make();
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 1, nullptr, Voices()));
    ASSERT_TRUE(Playing("1"));
    struct Step {
        bool space;
        int32_t play; // a line started before the frame, 0 for none
        const char* heard; // the line whose voice is still heard after it
        bool skipped;
    };
    const Step steps[] = {
        { false, 0, "1", false },
        { true, 0, "", true },   // pressed: the line stops
        { true, 0, "", true },
        { true, 5, "5", false }, // still held: the next line plays on
        { false, 0, "5", false },
        { true, 0, "", true },   // pressed again: skipped
    };
    uint32_t t = 1000;
    for (const Step& s : steps) {
        SCOPED_TRACE(t);
        if (s.play) {
            ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, uint32_t(s.play), nullptr, Voices()));
        }
        Frame(t += 50, 0, s.space);
        EXPECT_EQ(Playing("1"), std::string(s.heard) == "1");
        EXPECT_EQ(Playing("5"), std::string(s.heard) == "5");
        EXPECT_EQ(m_main->IsLineSkipping(), s.skipped);
        if (s.skipped) {
            EXPECT_EQ(DialogArea()->GetSourceText(), "");
        }
    }
    // The manager finds the line ended, tells the scripts and lets the sound go.
    Voices()->Update(t + 10);
    EXPECT_FALSE(Voices()->HasSound("5"));
    // A right click skips too.
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 6, nullptr, Voices()));
    Frame(t += 50);
    Frame(t += 50, 2);
    EXPECT_FALSE(Playing("6"));
    // Not while replies are offered, nor with the cursor shown.
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 7, nullptr, Voices()));
    ASSERT_TRUE(m_main->PlayMultipleChoiceDialog("Zezida", 0, 5, 6, -1, -1, nullptr, nullptr));
    Frame(t += 50);
    Frame(t += 50, 0, true);
    EXPECT_TRUE(Playing("7"));
}

TEST_F(DialogueTest, ASkippedStreamIsLetGoByItsManager)
{
    Make();
    // A voice of the same name played as a stream.
    ASSERT_TRUE(Voices()->CreateStream("1", "OGG\\zez_01.ogg", 1, 1));
    ASSERT_TRUE(Voices()->PlaySound("1", 1));
    m_main->SetDialogSoundName("1");
    ASSERT_TRUE(m_main->PlayDialog("Zezida", -2, 5, nullptr, Voices()));
    m_main->SetDialogSoundName("1");
    ASSERT_TRUE(Playing("1"));
    Frame(1000, 0, true);
    EXPECT_TRUE(m_main->IsLineSkipping());
    EXPECT_FALSE(Playing("1"));
    // Found ended at the manager's update: released through the sound, gone.
    Voices()->Update(1010);
    Voices()->Update(1020);
    EXPECT_FALSE(Voices()->HasSound("1"));
}

TEST_F(DialogueTest, ALineThatCannotPlayLeavesTheInterfaceAsAStopDoes)
{
    Make();
    struct Case {
        const char* what;
        int32_t mode;
        int32_t line;
        bool sounds;
        const char* logged;
    };
    const Case cases[] = {
        { "a voice file missing", 0, 4, true, "OGG\\absent.ogg" },
        { "a voice file missing, heard only", -2, 4, true, "OGG\\absent.ogg" },
        { "a voice file missing, a comment", -1, 4, true, "OGG\\absent.ogg" },
        { "no text index entry", 0, 8, true, "TXT\\miraseIII.idx" },
        { "no text in the string table", 0, 9, true, "TXT\\miraseIII.idx" },
        { "no sound manager", 0, 1, false, "OGG\\zez_01.ogg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        // The log is written in UTF-8.
        const std::string error = "Erreur ( CMainInterface \\ PlayDialog ) : r\xC3\xA9plique " + std::to_string(c.line);
        const size_t errors = LogCount(error);
        EXPECT_FALSE(m_main->PlayDialog("Zezida", c.mode, uint32_t(c.line), nullptr, c.sounds ? Voices() : nullptr));
        EXPECT_EQ(LogCount(error), errors + 1);
        EXPECT_NE(Log().find(c.logged), std::string::npos);
        EXPECT_FALSE(m_main->IsDialogPlaying());
        EXPECT_TRUE(m_core->IsCursorVisible());
        EXPECT_TRUE(m_main->RootReacts());
        EXPECT_FALSE(m_main->IsSceneSuspended());
        EXPECT_FALSE(m_main->GetDialogueWidget()->IsActive());
        EXPECT_FALSE(m_main->GetCommentWidget()->IsActive());
    }
    // At a deferred start too.
    Rest();
    m_main->ShowToolBar(true);
    ASSERT_TRUE(m_main->PlayDialog("Zezida", 0, 4, nullptr, Voices()));
    Frames(1000, 1700, 100);
    EXPECT_FALSE(m_main->IsDialogPlaying());
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_TRUE(m_main->RootReacts());
    EXPECT_FALSE(m_main->IsSceneSuspended());
}

TEST_F(DialogueTest, TheZezidaRepliesListTheSceneLinesThenTheStandardOnes)
{
    Make();
    struct Case {
        const char* argument;
        bool shown;
        const char* text; // null: unchanged
    };
    const Case cases[] = {
        { "11188", true,
            "Qui es-tu ?\r\nEt toi ?\r\nLe temple\r\nLa reine\r\nLe fleuve\r\nLes dieux\r\nAu revoir\r\n" },
        { "0", false, nullptr },
        { "11190", true, "D'ou viens-tu ?\r\nLe temple\r\nLa reine\r\nLe fleuve\r\nLes dieux\r\nAu revoir\r\n" },
        { "", false, nullptr },
        { "1", true, "\r\nLe temple\r\nLa reine\r\nLe fleuve\r\nLes dieux\r\nAu revoir\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string before = m_main->GetReplies()->GetText();
        m_main->ShowZezidaReplies(c.argument);
        EXPECT_EQ(m_main->GetReplies()->IsActive(), c.shown);
        EXPECT_EQ(m_main->AreRepliesShown(), c.shown);
        EXPECT_EQ(m_main->GetReplies()->GetText(), c.text ? c.text : before);
    }
    // While shown, the tool bar's opening puts them away and its closing brings them back.
    m_main->ShowZezidaReplies("11188");
    m_main->AnimateToolBar(true);
    EXPECT_FALSE(m_main->GetReplies()->IsActive());
    m_main->AnimateToolBar(false);
    EXPECT_TRUE(m_main->GetReplies()->IsActive());
}

TEST_F(DialogueTest, AWidgetIsFoundExactlyWhereItDrawsSomething)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    auto* root = dynamic_cast<CContainerWidget*>(m_main->GetRoot());
    ASSERT_NE(root, nullptr);
    // A panel of the test's own with a framed child: the frame is all it draws.
    auto* panel = new CContainerWidget("Panel", 0.3f, 0.3f, 0.2f, 0.2f, 0, -1, true, false);
    auto* child = new CWidget("Child", 0.2f, 0.2f, 0.5f, 0.5f, 0, -1, true, true);
    panel->AddChild(child);
    root->AddChild(panel);
    CWidget* help = m_main->Find("ZezidaHelp");
    CWidget* replies = m_main->GetReplies();
    ASSERT_NE(help, nullptr);
    ASSERT_NE(replies, nullptr);
    struct Step {
        const char* what;
        std::function<void()> act;
        CWidget* widget;
        bool shown;
    };
    const Step steps[] = {
        // The frames put the button away while it is not due, as the tool bar steps
        // it; the help's panel, shut, leaves the button uncovered.
        { "the help button left visible by the help, before it steps",
            [&] {
                help->SetActive(false);
                help->SetVisible(false);
                m_main->SendCommand("ShowHelp", "1");
                m_main->GetHelp()->SetActive(false);
            },
            help, false },
        { "the help button as it steps", [&] { help->SetActive(true); }, help, true },
        { "the replies shown, found as a talk's end leaves them",
            [&] {
                m_main->SendCommand("ZezidaShowReplies", "11188");
                replies->SetVisible(true);
            },
            replies, true },
        { "the replies switched off", [&] { m_main->SendCommand("ZezidaShowReplies", "0"); }, replies, false },
        { "a plain widget in a panel", [] { }, child, true },
        { "the plain widget inactive", [&] { child->SetActive(false); }, child, false },
        { "the plain widget active in an inactive panel",
            [&] {
                panel->SetActive(false);
                child->SetActive(true);
            },
            child, false },
        { "the panel active again", [&] { panel->SetActive(true); }, child, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(step.widget->IsVisible());
        ExpectFoundAsDrawn(step.widget, step.shown);
    }
}

} // namespace
