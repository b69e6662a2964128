// The menu screen over the real items: pages added by name, activated again and
// switched, the current page alone released and refreshed, its music faded in.
#include "items_fixture.h"

#include "core/Menu.h"
#include "kit/jpeg_writer.h"
#include "ui/WidgetTrees.h"

namespace {

using namespace uitest;

// A core that records the transitions it is asked for.
class TransitionCore : public CCore {
public:
    // Records the code and returns null, so no transition object ever runs here; the tests expect
    // ActivePage to succeed without one.
    CTransitionBase* CreateTransition(int code) override
    {
        Calls().push_back("Transition " + std::to_string(code));
        return nullptr;
    }
};

// A sound manager that records what the screen asks of its music.
class MusicManager : public FakeSoundManager {
public:
    bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy) override
    {
        Calls().push_back(std::string("CreateStream ") + name + " " + file + " " + std::to_string(soundClass) + " "
            + std::to_string(autoDestroy));
        return m_streams;
    }
    bool FadeInSound(const char* name, uint32_t duration, uint32_t start, uint32_t target, int loops) override
    {
        Calls().push_back(std::string("FadeInSound ") + name + " " + std::to_string(duration) + " "
            + std::to_string(start) + " " + std::to_string(target) + " " + std::to_string(loops));
        return true;
    }
    // Result of CreateStream, which records the call before failing or not.
    bool m_streams = true;
};

class MusicSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    // The flag is copied once, as the manager is made, so changing MusicSound's m_streams later
    // affects only managers created after that.
    CCoreSoundManager* NewSoundManager() override
    {
        auto* manager = new MusicManager;
        manager->m_streams = m_streams;
        return manager;
    }
    bool m_streams = true;
};

class MenuFixture : public ItemsFixture {
protected:
    CCore* NewCore() override
    {
        CCore* core = new TransitionCore;
        CCore::SetInstance(core);
        return core;
    }
    void SetUp() override
    {
        ItemsFixture::SetUp();
        Start();
        // Read, change two pointers, write back: the other neighbours stay as Start left them.
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        n.sound = &m_sound;
        CoreSetNeighbours(n);
        // Cursor 14 must be registered before a page is activated, since the activation test
        // expects it to be the current one afterwards.
        ASSERT_TRUE(m_core->Cursor(14, "Spr\\Three.spr"));
        for (const char* page : { "Main", "Other" }) {
            WriteData(std::string("Jpg/") + page + ".jpg", JpegOf(16, 8));
            const std::string table = std::string("ACT") + page;
            // For "Main" this writes a table ACTMAIN, whose Initialize adds 1 to activationsMain.
            // The "or 0" keeps the count when the script is loaded again, so the tests can count
            // activations across rebuilds.
            std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Act" + page + ".scp")
                << "ACT" << Upper(page) << " = {}\nactivations" << page << " = (activations" << page
                << " or 0)\nfunction ACT" << Upper(page) << ".Initialize() activations" << page
                << " = activations" << page << " + 1 end\nfunction ACT" << Upper(page)
                << ".UnInitialize() end\n";
        }
        // Unlike the activation counters, updates goes back to 0 whenever this script is loaded.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Lives.scp")
            << "LIVES = {}\nupdates = 0\nfunction LIVES.Initialize() end\nfunction LIVES.UnInitialize() end\n"
               "function LIVES.Update(t) updates = updates + 1 end\n";
        ASSERT_TRUE(m_menu.Create("Menu", "", nullptr, 100.0f));
        for (const char* name : { "Main", "Other" }) {
            auto* page = new CPage;
            // Both pages get an activation script, but only Main gets the second one, Lives.scp,
            // which counts updates.
            ASSERT_TRUE(page->Create(name, (std::string("Jpg\\") + name + ".jpg").c_str(),
                m_core->GetDirectDrawWindow(), (std::string("Scp\\Act") + name + ".scp").c_str(),
                std::string(name) == "Main" ? "Scp\\Lives.scp" : "", &m_menu));
            ASSERT_TRUE(m_menu.AddPage(name, page));
        }
        // Drops whatever the set-up recorded, so each test compares only its own calls.
        Calls().clear();
    }
    void TearDown() override
    {
        // The menu is a member and outlives TearDown, so it is closed here, before the base
        // fixture takes down what its pages were created with.
        m_menu.Close();
        ItemsFixture::TearDown();
    }
    static std::string Upper(std::string text)
    {
        // toupper is undefined for negative values, hence the cast to unsigned char for accented
        // letters.
        for (char& c : text)
            c = char(toupper(static_cast<unsigned char>(c)));
        return text;
    }
    static kit::Bytes JpegOf(uint32_t width, uint32_t height)
    {
        // Uniform grey, three bytes a pixel: 16 x 8 gives 384 bytes. Widening to size_t first
        // keeps the product from wrapping at 32 bits.
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 0x80);
        return KitEncodeJpeg(rgb.data(), width, height, 3);
    }
    // A page item, listed by the core as the script API lists it.
    FakeItem* PageItem(const char* page, const char* name)
    {
        // The item stands in two lists, the core's, which FindItem searches, and the page's.
        // Activating the page again deletes it, so the returned pointer must not be used after
        // that.
        auto* item = new FakeItem(name);
        m_core->AddItem(item);
        EXPECT_TRUE(m_menu.FindPagePtr(page)->AddItem(name, item));
        return item;
    }

    CWidgetTrees m_widgets;
    MusicSound m_sound;
    // Declared last, so destroyed first, while the widgets and sound it may use still exist.
    CMenu m_menu;
};

TEST_F(MenuFixture, PagesAreNamedOnce)
{
    CPage* first = m_menu.FindPagePtr("Main");
    auto* again = new CPage;
    EXPECT_FALSE(m_menu.AddPage("Main", again));
    // A refused page stays with the caller; an accepted one is left to the menu.
    delete again;
    EXPECT_EQ(m_menu.FindPagePtr("Main"), first);
    EXPECT_NE(Log().find("Erreur( CMenu \\ AddPage ) : Erreur page existant !"), std::string::npos);
    EXPECT_EQ(m_menu.FindPagePtr("Absent"), nullptr);
    EXPECT_NE(Log().find("Erreur( CMenu \\ FindPagePtr ) : Erreur page Absent inexistant !"), std::string::npos);
    EXPECT_FALSE(m_menu.ActivePage("Absent"));
    // Other was created with an empty second script name.
    EXPECT_EQ(m_menu.FindPagePtr("Other")->GetScriptHandle(), SCRIPT_NO_HANDLE) << "no page script";
}

TEST_F(MenuFixture, ActivatingAgainRebuildsThePage)
{
    ASSERT_TRUE(m_menu.ActivePage("Main"));
    CPage* main = m_menu.GetCurrentPage();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsActive());
    EXPECT_NE(main->GetBackground(), nullptr);
    EXPECT_EQ(ScriptNumber("activationsMain"), 1.0f);
    EXPECT_EQ(m_core->GetCursor(), 14u);
    PageItem("Main", "play");

    ASSERT_TRUE(m_menu.ActivePage("Main"));
    // Nothing was cleared since the first activation, so both transitions show. The old item goes
    // only after the second transition was asked for.
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Transition 30", "Transition 30", "~Item play" }));
    EXPECT_EQ(ScriptNumber("activationsMain"), 2.0f);
    EXPECT_TRUE(main->IsActive());
    EXPECT_EQ(m_core->FindItem("play"), nullptr) << "the page's items left the core's list";

    // The page script lives with the page.
    m_menu.Update(10);
    m_menu.Update(20);
    EXPECT_EQ(ScriptNumber("updates"), 2.0f);

    // Re-created while showing, the page is whole again.
    m_menu.RecreatePage();
    EXPECT_TRUE(main->IsActive());
    EXPECT_NE(main->GetBackground(), nullptr);
    // Re-creating runs Initialize once more, from 2 to 3.
    EXPECT_EQ(ScriptNumber("activationsMain"), 3.0f);
    m_menu.Draw();
}

TEST_F(MenuFixture, SwitchingPagesLeavesTheOldOneEmpty)
{
    ASSERT_TRUE(m_menu.ActivePage("Main"));
    PageItem("Main", "play");
    ASSERT_TRUE(m_menu.ActivePage("Other"));
    CPage* main = m_menu.FindPagePtr("Main");
    EXPECT_FALSE(main->IsActive());
    EXPECT_EQ(main->GetBackground(), nullptr);
    EXPECT_TRUE(main->GetItems().empty());
    EXPECT_EQ(m_core->FindItem("play"), nullptr);
    EXPECT_EQ(ScriptNumber("activationsOther"), 1.0f);

    // Only the current page is released and refreshed.
    PageItem("Other", "quit");
    // Main is not current, so "idle" must leave no record below.
    PageItem("Main", "idle");
    Calls().clear();
    m_menu.Release();
    m_menu.Refresh();
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Item.Release quit", "Item.Refresh quit" }));
}

TEST_F(MenuFixture, MusicFadesInAndLoops)
{
    CMenu menu;
    Calls().clear();
    ASSERT_TRUE(menu.Create("Music", "", "Sfx\\Theme.ogg", 100.0f));
    // In parameter order: class 2, no auto-destroy, then a fade of 1000 from 0 to 100 with -1
    // loops.
    EXPECT_EQ(Calls(),
        (std::vector<std::string> { "CreateStream Music Sfx\\Theme.ogg 2 0", "FadeInSound Music 1000 0 100 -1" }));
    menu.Close();
    // Takes effect through the next manager made, hence after the first menu is closed.
    m_sound.m_streams = false;
    CMenu silent;
    EXPECT_FALSE(silent.Create("Music", "", "Sfx\\Gone.ogg", 100.0f));
    EXPECT_NE(Log().find("Erreur( CHorse \\ Create ) : Erreur creation bkgnd !"), std::string::npos);
}

} // namespace
