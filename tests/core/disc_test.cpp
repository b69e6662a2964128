// The disc locator on tables of drives: labels by language and DVD mode, the
// system prompt before the window exists, the in-game prompt after.
#include "core_fixture.h"

#include <functional>

using namespace coretest;

namespace {

// Looks for game discs on a made-up table of drives and checks what the core does when the right
// one is missing. The fixture gives each drive a folder, a label and a type, and its message box
// handler records every prompt and can put a disc in before answering. Drives are numbered from A
// = 0, so E is 4. WaitForDisc counts discs from 0, while FindDiscDrive and the file manager's
// GetDiscDrive count from 1: waiting for 1 records disc 2. The tests build the drive table and the
// configuration before the core, then call the locator.
class DiscFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ClearDrives();
        SetDrive('C', m_folder.Path().c_str(), "SYSTEM", DRIVE_FIXED);
    }
    // A drive whose folder holds a disc with `label`.
    void Disc(char letter, const char* label, UINT type = DRIVE_CDROM)
    {
        // The path is made with a dummy last part, "/x", whose two characters are cut off again to
        // leave the drive's own folder.
        std::string folder = m_folder.Make(std::string("drive") + letter + "/x");
        folder = folder.substr(0, folder.size() - 2);
        SetDrive(letter, folder.c_str(), label, type);
    }
    // Static because the handler is a plain function; the fixture comes back through the context
    // pointer.
    static int Answer(const char* text, const char* caption, UINT type, void* context)
    {
        auto* fixture = static_cast<DiscFixture*>(context);
        fixture->m_boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type));
        // The disc goes in while the box is still open, so the search that follows the answer
        // finds it.
        if (fixture->m_insertOnBox)
            fixture->Disc('F', fixture->m_insertOnBox);
        return fixture->m_answer;
    }
    // One entry for each box shown, as caption|text|type.
    std::vector<std::string> m_boxes;
    // Label of the disc that appears in drive F during a box, or null to insert nothing.
    const char* m_insertOnBox = nullptr;
    int m_answer = IDOK;
};

// A core with fixed prompt texts, so that boxes can be compared word for word, and with a count of
// finished frames.
class PromptCore : public CCore {
public:
    const char* GetInsertDiscText(int disc) override
    {
        // The text is kept in a member because the returned pointer must outlive the call; the
        // next call replaces it.
        m_text = "Inserez le disque " + std::to_string(disc);
        return m_text.c_str();
    }
    const char* GetWindowTitle() override { return "Morvane"; }
    // Adds 1 for a completed frame and 0 for any other.
    void OnFrameEnd(bool completed) override { m_frames += completed; }
    // Lets a test turn development mode off on a core that is already created, since no prompt
    // appears while it is on.
    void SetDevelopmentMode(bool on) { m_devMode = on; }
    std::string m_text;
    long m_frames = 0;
};

struct LabelCase {
    const char* loc;
    bool dvd;
    const char* label;
    int disc;
    bool found;
};

TEST_F(DiscFixture, DrivesFoundByTheirLabel)
{
    // The language picks the start of the label, and outside DVD mode "_CD" and the disc number
    // follow: FR and disc 2 give MIRASE3_CD2. UK also accepts VOR_CD2, but not in DVD mode, where
    // the label has no disc number and so fits disc 1 and disc 3 alike.
    const LabelCase cases[] = {
        { "FR", false, "MIRASE3_CD2", 2, true },
        { "US", false, "VOR_CD2", 2, true },
        { "SP", false, "MIRASO3_CD1", 1, true },
        { "GE", false, "MIRAS3_CD3", 3, true },
        { "UK", false, "MIRAS3_CD2", 2, true },
        { "UK", false, "VOR_CD2", 2, true }, // the second search
        { "GE", false, "VOR_CD2", 2, false },
        { "FR", true, "MIRAS3", 1, true },
        { "FR", true, "MIRAS3", 3, true }, // one label for every disc
        { "UK", true, "VOR_CD2", 2, false },
        { "FR", false, "mirase3_cd2", 2, false }, // case counts
        { "FR", false, "MIRASE3_CD1", 2, false },
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.loc) + " " + c.label + " " + std::to_string(c.disc));
        ClearDrives();
        Disc('E', c.label);
        Config(std::string("DEVMODE=0\nLOC=") + c.loc + (c.dvd ? "\nDVDMODE=1" : ""));
        CCore core;
        // 4 is drive E. 0 stands for "not found", which cannot be mistaken for drive A because A
        // is never searched.
        EXPECT_EQ(core.FindDiscDrive(c.disc), c.found ? 4 : 0);
    }
}

TEST_F(DiscFixture, DrivesAAndBAreNeverSearched)
{
    Disc('A', "MIRASE3_CD1");
    Disc('B', "MIRASE3_CD1");
    Config("DEVMODE=0\nLOC=FR");
    CCore core;
    EXPECT_EQ(core.FindDiscDrive(1), 0);
    Disc('Z', "MIRASE3_CD1");
    // Z is number 25 and still within the search, even with the same label present in A and B.
    EXPECT_EQ(core.FindDiscDrive(1), 25);
}

TEST_F(DiscFixture, FirstCdRomDrive)
{
    // With just the fixed drive C present, the answer is 2, which is C itself.
    EXPECT_EQ(CCore::FindCdRomDrive(), 2);
    Disc('B', "X", DRIVE_CDROM);
    Disc('G', "X", DRIVE_CDROM);
    Disc('F', "X", DRIVE_REMOVABLE);
    // B is skipped although it is a CD-ROM drive, and F because it is a removable one, which
    // leaves G, number 6.
    EXPECT_EQ(CCore::FindCdRomDrive(), 6);
    Config("");
    CCore core;
    EXPECT_STREQ(core.GetCdRomRoot(), "G:\\");
}

TEST_F(DiscFixture, PresentDiscIsRecordedAtOnce)
{
    Disc('E', "MIRASE3_CD2");
    Config("DEVMODE=0\nLOC=FR");
    CCore core;
    // The handler is installed to prove it is not called: m_boxes must stay empty.
    SetMessageBoxHandler(Answer, this);
    EXPECT_TRUE(CCore::WaitForDisc(1, &core));
    EXPECT_EQ(core.GetFileManager().GetDiscDrive(2), 4);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DiscFixture, DevelopmentModeNeverPrompts)
{
    // The right disc is in the drive, yet the wait returns false without searching it out or
    // asking.
    Disc('E', "MIRASE3_CD1");
    Config("DEVMODE=1\nLOC=FR");
    CCore core;
    SetMessageBoxHandler(Answer, this);
    EXPECT_FALSE(CCore::WaitForDisc(0, &core));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DiscFixture, SystemPromptBeforeTheWindow)
{
    Config("DEVMODE=0\nLOC=FR");
    // Never created, so it has no window and the prompt must be a system message box.
    PromptCore core;
    // Slot 14 has to be loaded, because the prompt leaves it selected and an empty slot cannot be.
    ASSERT_TRUE(core.Cursor(14, "spr\\C_Menu.SPR"));
    SetMessageBoxHandler(Answer, this);
    // OK after the disc went in: recorded.
    m_insertOnBox = "MIRASE3_CD3";
    EXPECT_TRUE(CCore::WaitForDisc(2, &core));
    EXPECT_EQ(core.GetFileManager().GetDiscDrive(3), 5);
    // 49 is MB_OKCANCEL (1) plus MB_ICONEXCLAMATION (48).
    EXPECT_EQ(m_boxes, (std::vector<std::string> { "Morvane|Inserez le disque 3|49" }));
    EXPECT_TRUE(core.IsCursorVisible());
    EXPECT_EQ(core.GetCursor(), 14u);

    // OK without the disc asks again; Cancel quits.
    m_boxes.clear();
    m_insertOnBox = nullptr;
    int answers = 0;
    // The lambda can capture nothing, as it is passed as a plain function, so the counter travels
    // through the context.
    struct Ctx {
        DiscFixture* fixture;
        int* answers;
    } ctx { this, &answers };
    SetMessageBoxHandler(
        [](const char*, const char*, UINT, void* c) {
            auto* ctx = static_cast<Ctx*>(c);
            // The first two boxes are answered OK and the third Cancel, which gives exactly three
            // answers.
            return ++*ctx->answers < 3 ? IDOK : IDCANCEL;
        },
        &ctx);
    EXPECT_FALSE(CCore::WaitForDisc(0, &core));
    EXPECT_EQ(answers, 3);
    MSG message;
    // Takes the WM_QUIT posted by Cancel off the queue, so that it is not left for what follows.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);

    // Nobody there to answer: the box is cancelled.
    SetMessageBoxHandler(nullptr, nullptr);
    SetMessageBoxSink([](const char*) {});
    EXPECT_FALSE(CCore::WaitForDisc(0, &core));
}

// A clock whose sleeps put the disc in after a few of them.
class DiscTime : public TickingTime {
public:
    using TickingTime::TickingTime;
    void Sleep(DWORD ms) override
    {
        TickingTime::Sleep(ms);
        // Sleeps are counted once m_insert is set, and the disc goes in on the third one, a single
        // time.
        if (m_insert && ++m_sleeps == 3)
            m_insert();
    }
    std::function<void()> m_insert;
    int m_sleeps = 0;
};

TEST_F(DiscFixture, InGamePromptRunsFramesUntilTheDiscComes)
{
    Config("LOC=FR");
    auto* core = new PromptCore;
    CCore::SetInstance(core);
    ASSERT_TRUE(CreateCore(core));
    ASSERT_TRUE(core->Cursor(14, "spr\\C_Menu.SPR"));
    core->SetDevelopmentMode(false);
    Activate(core);
    DiscTime time(1000);
    time.m_insert = [&] { Disc('E', "MIRASE3_CD1"); };
    // The previous source is kept and put back right after the wait, because this clock is a local
    // object and must not stay installed when the test returns.
    COsTimeSource* previous = OsSetTimeSource(&time);
    Calls().clear();
    long frames = core->m_frames;
    EXPECT_TRUE(CCore::WaitForDisc(0, core));
    OsSetTimeSource(previous);
    EXPECT_EQ(core->GetFileManager().GetDiscDrive(1), 4);
    // The cursor shown, hidden while the box waits, shown again: the interface's dragged object with it.
    EXPECT_EQ(Calls(),
        (std::vector<std::string> { "ShowDragged 1", "TBox 1 0 [Inserez le disque 1] -1", "ShowDragged 0",
            "CloseMessageBox", "ShowDragged 1" }));
    EXPECT_GE(core->m_frames - frames, 3) << "frames run while the prompt waits";
    // The third sleep brings the disc, and the closing pause adds at least one more.
    EXPECT_GE(time.m_sleeps, 4) << "it sleeps between searches and a second at the end";
    EXPECT_FALSE(core->IsDiscWaitPaused());
    EXPECT_TRUE(core->IsCursorVisible());
    EXPECT_EQ(core->GetCursor(), 14u);
}

TEST_F(DiscFixture, QuittingEndsTheInGamePrompt)
{
    Config("LOC=FR");
    auto* core = new PromptCore;
    CCore::SetInstance(core);
    ASSERT_TRUE(CreateCore(core));
    core->SetDevelopmentMode(false);
    // The quit is already queued when the wait starts, so the prompt opens and closes without any
    // disc.
    PostQuitMessage(0);
    Calls().clear();
    EXPECT_FALSE(CCore::WaitForDisc(1, core));
    EXPECT_EQ(core->GetFileManager().GetDiscDrive(2), FILE_NO_DRIVE);
    EXPECT_TRUE(HasCall("CloseMessageBox"));
    EXPECT_FALSE(core->IsDiscWaitPaused());
    MSG message;
    // Removing the message also matters for the last wait below, which would otherwise meet the
    // same quit.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT) << "the quit stays for the window task";
    // A later request prompts again.
    Disc('E', "MIRASE3_CD2");
    EXPECT_TRUE(CCore::WaitForDisc(1, core));
}

} // namespace
