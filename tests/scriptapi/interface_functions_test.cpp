// The scripts' inventory, dragging, dialogue, interface-command, documentation-base and
// printing functions, called from Lua on a created core with the real widget trees, the
// documentation base and the print manager on the printer stand-in.
#include "core/Scene.h"
#include "core/core_fixture.h"
#include "game/DataBase.h"
#include "game/PrintManager.h"
#include "kit/jpeg_writer.h"
#include "kit/level_writer.h"
#include "kit/quiet_sounds.h"
#include "kit/working_folder.h"
#include "os/print.h"
#include "platform/Input.h"
#include "script/lua4/Lua4.h"
#include "script_eval.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/WidgetTrees.h"

#include <memory>

using namespace coretest;

namespace {

// A sound manager that records what it is asked to play.
class DialogSounds : public kit::QuietSoundManager {
public:
    // The recorded text is the name and the file alone; the three numbers are dropped. Returning
    // true lets the dialogue code go on to PlaySound.
    bool CreateSound(const char* name, const char* file, int, int, int) override
    {
        Calls().push_back(std::string("CreateSound ") + name + " " + file);
        return true;
    }
    // Besides the text in the shared call log, this keeps which manager object was asked last,
    // since the log text is the same for the scene's manager and the interface's.
    bool PlaySound(const char* name, int loops) override
    {
        Calls().push_back(std::string("PlaySound ") + name + " " + std::to_string(loops));
        s_played = this;
        return true;
    }
    // Shared by all the managers and kept between tests, so a test that reads it sets it to null
    // first.
    static inline CCoreSoundManager* s_played = nullptr;
    void SetNotifyScript(uint32_t handle) override { m_notify = handle; }
    uint32_t GetNotifyScript() const override { return m_notify; }
    uint32_t m_notify = SCRIPT_NO_HANDLE;
};

// Gives out a new DialogSounds at each request, so the main interface and a scene get distinct
// managers, and the tests may cast a manager back to DialogSounds to reach its fields.
class DialogSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new DialogSounds; }
};

// The main interface: answers one command and keeps the colours of the replies.
class GameInterface : public FakeInterface {
public:
    // The returned pointer leads into m_answer, so it holds until the next Score command
    // overwrites the text. Any other command, or a null one, gives null, which the scripts see as
    // nil.
    const char* SendCommand(const char* command, const char* argument) override
    {
        if (command && std::string(command) == "Score") {
            m_answer = std::string("score ") + (argument ? argument : "");
            return m_answer.c_str();
        }
        return nullptr;
    }
    // Only the first element behind each colour pointer is read. The colours are written as eight
    // hexadecimal digits, so that a test can check each byte of the packed value.
    bool PlayMultipleChoiceDialog(const char* speaker, int32_t count, int32_t a, int32_t b, int32_t c,
        int32_t d, uint32_t* first, uint32_t* second) override
    {
        char text[128];
        snprintf(text, sizeof text, "Choice %s %d %d %d %d %d %08X %08X", speaker, count, a, b, c, d, *first,
            *second);
        Calls().push_back(text);
        return true;
    }
    std::string m_answer;
};

// Builds a running core on a folder of small scripts and texts, with the real base and widget
// trees. The neighbours hold addresses of members of this fixture, so these members have to
// outlive the core's use of them.
class InterfaceFunctionsTest : public CoreFixture {
protected:
    // The order matters: the scripts, the string table and the neighbours are ready before Create,
    // which is given the path of the string table and may ask the neighbours for their objects.
    void SetUp() override
    {
        CoreFixture::SetUp();
        m_working = std::make_unique<kit::WorkingFolder>(m_folder.Path() + "/Game/Bin");
        ASSERT_TRUE(m_working->Entered());
        WriteTexts();
        // SoundNotify appends its four arguments to the global heard, with the prefix I. A line
        // -12 that ends adds "I:-12,0,1,1 ". The prefix V of the next script tells the two
        // listeners apart, and the order of the entries shows who was told first.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Interface.scp")
            << "INTERFACE = {}\nfunction INTERFACE.Initialize() end\nfunction INTERFACE.UnInitialize() end\n"
               "function INTERFACE.SoundNotify(s, l, e, c) heard = heard .. 'I:' .. s .. ',' .. l .. ',' .. "
               "e .. ',' "
               ".. c .. ' ' end\n";
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Voix.scp")
            << "VOIX = {}\nfunction VOIX.Initialize() end\nfunction VOIX.UnInitialize() end\n"
               "function VOIX.SoundNotify(s, l, e, c) heard = heard .. 'V:' .. s .. ',' .. l .. ',' .. e .. "
               "',' .. c .. "
               "' ' end\n";
        // Chapter 1 has the sub-chapters 3 and 8, chapter 2 has none, and the three cards all go
        // to sub-chapter 3. They cover a picture, a nil picture and an empty picture name. The
        // four backslashes become two in the Lua source and one in the final path.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Base.scp")
            << "BASE = {}\nfunction BASE.UnInitialize() end\n"
               "function BASE.Initialize()\n"
               "  AddChapter(1, 100) AddSubChapter(1, 3, 103) AddSubChapter(1, 8, 108)\n"
               "  AddChapter(2, 200)\n"
               "  AddCard(1, 3, 7, 301, 302, 'img\\\\carte.jpg', 303, 304)\n"
               "  AddCard(1, 3, 9, 311, 312, nil, 313, 314)\n"
               "  AddCard(1, 3, 12, 321, 322, '', 323, 324)\n"
               "end\n";
        InstallScriptPackage();
        Config("");
        // Starts from the neighbours already set and replaces only some of them, so those that
        // CoreFixture put in place stay.
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        n.sound = &m_dialogSound;
        n.dataBase = &m_base;
        // Only a way to make the manager is given here. No print manager exists until a script
        // calls CreatePrintManager, and the printing test relies on this.
        n.newPrintManager = [] { return static_cast<CCorePrintManager*>(new CPrintManager); };
        CoreSetNeighbours(n);
        m_core = new CCore;
        // Set before Create, so that code looking up the instance during the creation finds this
        // core.
        CCore::SetInstance(m_core);
        m_main = new GameInterface;
        ASSERT_TRUE(m_core->Create(m_data.c_str(), m_main, new FakeSaveManager, "Txt\\strings.bin"));
        StopTime();
        // Borrowed from the script manager: the fixture never closes this state.
        L = m_core->GetScriptManager()->GetLuaState();
        // The SoundNotify functions concatenate to heard, and in Lua a concatenation with nil is
        // an error, so it has to be a string before any line ends.
        ASSERT_EQ(lua_dostring(L, "heard = ''"), 0);
        // The items are known to the core but not yet in the inventory, which is why the first
        // inventory check answers 0.
        for (const char* name : { "Cle", "Lampe", "Carte" })
            ASSERT_TRUE(m_core->AddItem(new FakeItem(name)));
    }
    // The base class goes first, while the documentation base and the working folder still exist.
    // The static state of the script classes is then reset so that the next test starts afresh,
    // and the working folder is released last.
    void TearDown() override
    {
        CoreFixture::TearDown();
        CScriptManager::ResetForTests();
        CScriptFunction::ResetForTests();
        m_base.Destroy();
        m_working.reset();
    }

    void WriteTexts()
    {
        std::vector<uint8_t> table = KitWriteStringTable(
            { { 20, "wav\\Line20.wav", "Bonjour", 0 }, { 100, "", "Histoire", 0 }, { 103, "", "Nord", 0 },
                { 108, "", "Sud", 0 }, { 200, "", "Lieux", 0 }, { 301, "", "Le puits", 0 },
                { 302, "", "Un puits ancien.", 0 }, { 303, "", "Le puits en hiver", 0 },
                { 304, "", "Collection privee", 0 }, { 311, "", "La tour", 0 }, { 312, "", "Une tour.", 0 },
                { 321, "", "Le pont", 0 }, { 322, "", "Un pont.", 0 }, { 400, "", "Bienvenue", 0 } });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }

    std::string Eval(const std::string& expression) { return apitest::EvalIn(L, expression); }
    // Every result of a call of a global function with number arguments, as texts.
    std::vector<std::string> Results(const char* function, std::vector<double> arguments)
    {
        // Emptying the stack first puts the results at 1 up to the top, whatever an earlier call
        // left behind.
        lua_settop(L, 0);
        lua_getglobal(L, function);
        for (double argument : arguments)
            lua_pushnumber(L, argument);
        // In Lua 4 this call catches script errors and returns a code, so a failing function is
        // reported here under its name.
        EXPECT_EQ(lua_call(L, static_cast<int>(arguments.size()), LUA_MULTRET), 0) << function;
        std::vector<std::string> results;
        // Nil is handled apart because lua_tostring gives a null pointer for it, and a std::string
        // must not be built from null. Numbers are converted to text, so 3 comes back as "3".
        for (int i = 1; i <= lua_gettop(L); ++i)
            results.push_back(lua_type(L, i) == LUA_TNIL ? "nil" : lua_tostring(L, i));
        lua_settop(L, 0);
        return results;
    }
    // Null when the core has no print manager, so callers check it before use.
    CPrintManager* Printer() { return dynamic_cast<CPrintManager*>(m_core->GetPrintManager()); }

    std::unique_ptr<kit::WorkingFolder> m_working;
    CWidgetTrees m_widgets;
    DialogSound m_dialogSound;
    CDataBase m_base;
    CCore* m_core = nullptr;
    GameInterface* m_main = nullptr;
    lua_State* L = nullptr;
};

using Strings = std::vector<std::string>;

// What the sound managers were asked.
Strings SoundCalls()
{
    // The space in the searched text makes it match "PlaySound 20 1" and "CreateSound 20 ..."
    // while other recorded calls are passed over.
    Strings sounds;
    for (const std::string& call : Calls())
        if (call.find("Sound ") != std::string::npos)
            sounds.push_back(call);
    return sounds;
}

TEST_F(InterfaceFunctionsTest, InventoryAndTheDraggedObject)
{
    // The rows run from top to bottom on one core and each builds on the state left before it. The
    // second removal of 'Cle' fails, for instance, because the first one took it out. The rows
    // also show that inventory names are matched with their case, while dragged names are not.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        { "IsItemInInventory('Cle')", "0" },
        { "AddInventoryItem('Cle')", "0" },
        { "AddInventoryItem('Rien')", "-1" },
        { "IsItemInInventory('Cle')", "1" },
        { "IsItemInInventory('cle')", "0" },
        { "SupInventoryItem('Cle')", "0" },
        { "SupInventoryItem('Cle')", "-1" },
        { "HasDraggedItem()", "0" },
        { "GetDraggedItemName()", "nil" },
        { "SetDraggedItem('Lampe')", "0" },
        { "HasDraggedItem()", "1" },
        { "IsDraggedItem('LAMPE')", "1" },
        { "IsDraggedItem('Cle')", "0" },
        { "IsDraggedItem(nil)", "0" },
        { "GetDraggedItemName()", "Lampe" },
        { "SetDraggedItem('Cle')", "0" }, // a drag is under way: it stays
        { "GetDraggedItemName()", "Lampe" },
        { "RemDraggedItem('n importe')", "0" },
        { "HasDraggedItem()", "0" },
        { "SetDraggedItem('Lampe')", "0" },
        { "SetDraggedItem(nil)", "0" }, // no such item: the drag ends
        { "GetDraggedItemName()", "nil" },
        { "SendCommandInterface('Score', '12')", "score 12" },
        { "SendCommandInterface('Inconnue', '12')", "nil" },
        { "GetString(400)", "Bienvenue" },
        { "GetString(0)", "" },
        { "GetString(999)", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
    // No drag is left at this point, so this checks that undoing nothing raises no script error.
    EXPECT_EQ(lua_dostring(L, "UndoDrag()"), 0);
}

TEST_F(InterfaceFunctionsTest, WithoutACurrentInterface)
{
    // Only the current interface is taken away; the main one stays. This separates the functions
    // that need a current interface from those that work on the main interface.
    m_core->SetCurInterface(nullptr);
    for (const char* call : { "SetDraggedItem('Cle')", "RemDraggedItem('Cle')", "IsDraggedItem('Cle')",
             "HasDraggedItem()", "PlayDialog('Maia', 0, 20, 1, 2, 3)", "PlayDialog('Maia', 0, -12, 1, 2, 3)",
             "PlayMultipleChoiceDialog('Maia', 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6)", "StopDialog()",
             "ShowBaseDoc('CARD', 7)", "CloseBaseDoc()" })
        EXPECT_EQ(Eval(call), "-1") << call;
    EXPECT_EQ(Eval("GetDraggedItemName()"), "nil");
    EXPECT_EQ(Eval("SendCommandInterface('Score', '1')"), "nil");
    EXPECT_EQ(lua_dostring(L, "UndoDrag()"), 0);
    EXPECT_EQ(Eval("IsItemInInventory('Cle')"), "0") << "the inventory is the main interface's";
    ASSERT_NE(m_core->GetMainInterface(), nullptr);
    EXPECT_EQ(Eval("ChangeCursor(3)"), "-1") << "a main interface is not a current one";
    m_core->SetCurInterface(m_main);
    EXPECT_EQ(Eval("ChangeCursor(3)"), "0");
}

TEST_F(InterfaceFunctionsTest, DialogueLines)
{
    auto* sounds = dynamic_cast<DialogSounds*>(m_main->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    CScriptManager* scripts = m_core->GetScriptManager();
    // A second script under its own handle, so that a line's end has two possible listeners: this
    // one through the sound manager's notify handle, and the interface's own script.
    DWORD voice = CScriptManager::NewScriptHandle();
    ASSERT_TRUE(scripts->CreateScript(nullptr, voice, "Scp\\Voix.scp"));

    // A pseudo line: nothing is played, both scripts hear that it ended, once each.
    Calls().clear();
    // Written straight into the field, to choose the notified script without playing a sound.
    sounds->m_notify = voice;
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, -12, 255, 0, 0)"), "0");
    // The script named by the sound manager is told first, then the interface's, both with the
    // line number and the values 0, 1, 1.
    EXPECT_EQ(Eval("heard"), "V:-12,0,1,1 I:-12,0,1,1 ");
    sounds->m_notify = m_main->GetScriptHandle();
    EXPECT_EQ(lua_dostring(L, "heard = ''"), 0);
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, -12, 255, 0, 0)"), "0");
    EXPECT_EQ(Eval("heard"), "I:-12,0,1,1 ") << "the same script hears it once";
    // With no script to notify, the interface's own script is still told.
    sounds->m_notify = SCRIPT_NO_HANDLE;
    EXPECT_EQ(lua_dostring(L, "heard = ''"), 0);
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, -1, 255, 0, 0)"), "0");
    EXPECT_EQ(Eval("heard"), "I:-1,0,1,1 ");
    // The log was cleared before the first pseudo line, so an empty list covers all three of them.
    EXPECT_EQ(SoundCalls(), Strings {});

    // A real line plays its voice through the interface's manager under its number.
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, 20, 1, 2, 3)"), "0");
    // The sound's name is the line number as text and its file comes from the string table. It is
    // played with a loop count of 1.
    EXPECT_EQ(SoundCalls(), (Strings { "CreateSound 20 wav\\Line20.wav", "PlaySound 20 1" }));
    EXPECT_TRUE(m_main->IsDialogPlaying());
    EXPECT_EQ(Eval("StopDialog()"), "0");
    EXPECT_FALSE(m_main->IsDialogPlaying());
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, 999, 1, 2, 3)"), "-1") << "a line the string table lacks";

    // A line that ends under a screen ends in the game's interface too; the pointer
    // stays where the screen has it.
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, 20, 1, 2, 3)"), "0");
    CInterface screen(640, 480);
    // The dialogue was started with the main interface current; now another interface is, so
    // StopDialog has to reach past it to end the line.
    m_core->SetCurInterface(&screen);
    g_CursorX = 123;
    g_CursorY = 45;
    EXPECT_EQ(Eval("StopDialog()"), "0");
    EXPECT_FALSE(m_main->IsDialogPlaying());
    EXPECT_EQ(g_CursorX, 123);
    EXPECT_EQ(g_CursorY, 45);
    // The screen is a local object, so the core must stop pointing at it before the test returns
    // and it is destroyed.
    m_core->SetCurInterface(m_main);

    Calls().clear();
    // Each group of three numbers becomes one opaque colour. Fractions are cut and the low byte is
    // kept: 257 gives 01, 255.9 gives FF and -1 gives FF, hence FF01FFFF.
    EXPECT_EQ(Eval("PlayMultipleChoiceDialog('Maia', 4, 10, 11, 12, 13, 1, 2, 3, 257, 255.9, -1)"), "0");
    EXPECT_EQ(Calls(), Strings { "Choice Maia 4 10 11 12 13 FF010203 FF01FFFF" });
    scripts->DestroyScript(voice);
}

TEST_F(InterfaceFunctionsTest, DialogueLinesPlayInTheSceneWhileItShows)
{
    m_folder.Make("Datas/CMN/CMN/Lvl/x");
    // The smallest level the test needs: one decor with one scene, whose names are used again in
    // the state request below.
    std::vector<uint8_t> level = KitWriteLevel(KitParseLevel("level Manor\ndecor D1\nscene 0 Warp_1\n"));
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Lvl/Manor.lvl", std::ios::binary)
        .write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
    Activate(m_core);
    m_core->PostLoadLevel("Lvl\\Manor.lvl");
    m_core->PostSetStateLevel("Manor", "D1", "Warp_1", "");
    // The load and the change of state are only posted; this frame carries them out, so the scene
    // is looked up after it.
    m_core->RunFrame();
    CScene* scene = m_core->GetCurScenePtr();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->IsActivated());
    ASSERT_NE(scene->GetSoundManager(), nullptr);
    // Without two distinct managers, the comparisons of s_played below would prove nothing.
    ASSERT_NE(scene->GetSoundManager(), m_main->GetSoundManager());

    DialogSounds::s_played = nullptr;
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, 20, 1, 2, 3)"), "0");
    EXPECT_EQ(DialogSounds::s_played, scene->GetSoundManager());
    // The scene and its manager still exist, but it is no longer active, so the next line goes to
    // the main interface's manager.
    scene->UnActivate();
    EXPECT_EQ(Eval("PlayDialog('Maia', 0, 20, 1, 2, 3)"), "0");
    EXPECT_EQ(DialogSounds::s_played, m_main->GetSoundManager()) << "the scene no longer shows";
}

TEST_F(InterfaceFunctionsTest, TheDocumentationBase)
{
    CScriptFunction::RegisterRawFunctions(L);
    // The value is -1 read as an unsigned 32-bit number, the answer for "no card".
    EXPECT_EQ(Eval("GetNextCard()"), "4294967295") << "no current card";
    EXPECT_EQ(Eval("GetPrevCard()"), "4294967295");
    EXPECT_EQ(Eval("CreateDatabase('Scp\\\\Base.scp')"), "0");
    EXPECT_EQ(Eval("CreateDatabase('Scp\\\\Absent.scp')"), "-1");
    // Created again after the failed attempt, so that the checks below have a filled base to work
    // on.
    EXPECT_EQ(Eval("CreateDatabase('Scp\\\\Base.scp')"), "0");
    EXPECT_EQ(Eval("AddSubChapter(5, 1, 100)"), "-1");
    EXPECT_NE(ReadLog().find("Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !"),
        std::string::npos);
    EXPECT_EQ(Eval("AddCard(1, 4, 20, 1, 2, 'x', 3, 4)"), "-1") << "no such sub-chapter";

    // The argument is a position from 0, not a chapter number: position 0 gives chapter 1. The
    // results are that number, one "@number[title]" line for each sub-chapter, and 3, which
    // matches the first sub-chapter's number. Chapter 2, without sub-chapters, gives an empty text
    // and 0.
    EXPECT_EQ(Results("SetCurChapter", { 0 }), (Strings { "1", "@3[Nord]\r\n@8[Sud]\r\n", "3" }));
    EXPECT_EQ(Results("SetCurChapter", { 5, 1 }), (Strings { "2", "", "0" })) << "the last argument is read";
    // There are two chapters, so position 2 is out of range. A failure gives the single result -1
    // instead of three.
    EXPECT_EQ(Results("SetCurChapter", { 2 }), Strings { "-1" });
    EXPECT_EQ(Results("SetCurChapter", {}), Strings { "-1" });
    EXPECT_EQ(Results("SetCurChapter", { 0 }).size(), 3u);
    // Here the arguments are the numbers themselves, chapter then sub-chapter, and the cards are
    // listed in the order the script added them.
    EXPECT_EQ(Results("SetCurSubChapter", { 1, 3 }),
        (Strings { "0", "@7[Le puits]\r\n@9[La tour]\r\n@12[Le pont]\r\n" }));
    EXPECT_EQ(Results("SetCurSubChapter", { 1, 8 }), (Strings { "0", "" }));
    EXPECT_EQ(Results("SetCurSubChapter", { 1, 4 }), Strings { "-1" });
    EXPECT_EQ(Results("SetCurSubChapter", { 3 }), Strings { "-1" });
    // The order differs from AddCard: after the status comes the text 302, then the title 301, the
    // picture and the two captions. The last sub-chapter chosen with success was the empty 8, yet
    // card 7 is found.
    EXPECT_EQ(Results("GetCard", { 7 }),
        (Strings { "0", "Un puits ancien.", "Le puits", "img\\carte.jpg", "Le puits en hiver",
            "Collection privee" }));
    // The nil picture and the captions 313 and 314, which the string table lacks, all come back as
    // empty texts.
    EXPECT_EQ(Results("GetCard", { 9 }), (Strings { "0", "Une tour.", "La tour", "", "", "" }));
    EXPECT_EQ(Results("GetCard", { 8 }), Strings { "-1" });
    EXPECT_EQ(Results("GetCard", {}), Strings { "-1" });

    // Browsing a sub-chapter of the cards 7, 9 and 12 wraps round.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        { "SetCard(12)", "0" },
        { "GetNextCard()", "7" },
        { "GetPrevCard()", "9" },
        { "SetCard(7)", "0" },
        { "GetPrevCard()", "12" },
        { "SetCard(99)", "-1" },
        { "GetNextCard()", "9" },
        { "DestroyDatabase()", "0" },
        { "GetNextCard()", "4294967295" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
    EXPECT_EQ(Results("GetCard", { 7 }), Strings { "-1" });
    CScriptFunction::UnregisterRawFunctions(L);
}

// The kind of document is matched with its case, so 'chapter' is refused. An accepted request arms
// a pending action on the main interface, and closing disarms it.
TEST_F(InterfaceFunctionsTest, TheDocumentationScreen)
{
    struct Case {
        const char* call;
        const char* result;
        bool armed;
    } cases[] = {
        { "ShowBaseDoc('chapter', 1)", "-1", false },
        { "ShowBaseDoc(nil, 1)", "-1", false },
        { "ShowBaseDoc('CHAPTER', 1)", "0", true },
        { "CloseBaseDoc()", "0", false },
        { "ShowBaseDoc('CARD', 12)", "0", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        EXPECT_EQ(m_main->IsPendingActionArmed(), c.armed) << c.call;
    }
}

TEST_F(InterfaceFunctionsTest, Printing)
{
    // Each call has to fail before CreatePrintManager has been called, even the plain settings.
    for (const char* call : { "PrintCard(7, 0)", "PrintChapter(1, 1)", "PrintDatabase(1)",
             "PrintScreenshot()", "SetGreyscale(1)", "GetGreyscale()", "SetQuality(0)", "GetQuality()" })
        EXPECT_EQ(Eval(call), "-1") << "no print manager: " << call;
    EXPECT_EQ(Eval("CreateDatabase('Scp\\\\Base.scp')"), "0");
    EXPECT_EQ(Eval("CreatePrintManager()"), "0");
    CPrintManager* printer = Printer();
    ASSERT_NE(printer, nullptr);

    // The settings are kept from row to row. Any greyscale value other than 0 reads back as 1, as
    // 5 does here. The quality codes run from 0 to 3, and values outside, such as 7 and -1, end as
    // 3.
    struct Case {
        const char* call;
        const char* result;
    } settings[] = {
        { "GetGreyscale()", "0" },
        { "SetGreyscale(5)", "0" },
        { "GetGreyscale()", "1" },
        { "GetQuality()", "1" },
        { "SetQuality(0)", "0" },
        { "GetQuality()", "0" },
        { "SetQuality(2)", "0" },
        { "GetQuality()", "2" },
        { "SetQuality(7)", "0" },
        { "GetQuality()", "3" },
        { "SetQuality(-1)", "0" },
        { "GetQuality()", "3" },
    };
    for (const Case& c : settings)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
    EXPECT_EQ(printer->m_quality, PRINT_QUALITY_DRAFT);
    // Set directly, past the script function, to a value outside the four known ones. It also
    // stays in force for the jobs below, where it is checked as their resolution.
    printer->m_quality = 300;
    EXPECT_EQ(Eval("GetQuality()"), "0") << "a code none of the four matches";

    // The pages each job printed, by the texts on them.
    OsResetPrinter();
    // Gives one list for each page, with the texts in printed order and a marker for each picture;
    // other kinds of item are ignored. An index beyond the documents throws, because at() checks
    // it.
    auto texts = [](size_t document) {
        std::vector<std::vector<std::string>> pages;
        for (const OsPrintedPage& page : OsPrintedDocuments().at(document).pages) {
            pages.emplace_back();
            for (const OsPrintedItem& item : page.items)
                if (item.kind == OsPrintedItem::Text)
                    pages.back().push_back(item.text);
                else if (item.kind == OsPrintedItem::Picture)
                    pages.back().push_back("<picture>");
        }
        return pages;
    };
    using Pages = std::vector<std::vector<std::string>>;
    const std::vector<uint8_t> pixels = KitPicture(16, 8, 3);
    const std::vector<uint8_t> jpeg = KitEncodeJpeg(pixels.data(), 16, 8, 3);
    // Written where card 7's picture name leads, so that this card has a real picture to decode.
    std::ofstream(m_folder.Make("Datas/CMN/CMN/img/carte.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    // The second argument chooses what is printed: 1 gives the picture with its captions, 0 the
    // titles and the text. The value 2, used further on, gives both.
    EXPECT_EQ(Eval("PrintCard(7, 1)"), "0");
    EXPECT_EQ(Eval("PrintCard(7, 0)"), "0");
    EXPECT_EQ(Eval("PrintCard(9, 2)"), "-1") << "its picture (none) cannot be read";
    EXPECT_EQ(Eval("PrintCard(8, 2)"), "-1") << "no such card";
    // Four calls but three documents: the card without a picture had its document begun before it
    // failed, while the unknown card 8 started none.
    ASSERT_EQ(OsPrintedDocuments().size(), 3u);
    EXPECT_EQ(texts(0), (Pages { { "<picture>", "Le puits en hiver", "Collection privee" } }));
    EXPECT_EQ(texts(1), (Pages { { "Histoire", "Nord", "Le puits", "Un puits ancien." } }));
    EXPECT_TRUE(texts(2).empty());
    EXPECT_FALSE(OsPrintedDocuments()[0].file.empty());
    EXPECT_TRUE(OsPrintedDocuments()[2].file.empty()) << "nothing of the card went out";

    EXPECT_EQ(Eval("PrintChapter(1, 2)"), "0");
    EXPECT_EQ(Eval("PrintDatabase(0)"), "0");
    ASSERT_EQ(OsPrintedDocuments().size(), 5u);
    EXPECT_EQ(OsPrintedDocuments()[3].name, "PrintChapter");
    // Each card gets its own page. The chapter and sub-chapter titles stand on the first page
    // only, and the sub-chapter 'Sud', which has no cards, leaves no trace.
    EXPECT_EQ(texts(3),
        (Pages { { "Histoire", "Nord", "Le puits", "Un puits ancien.", "<picture>", "Le puits en hiver",
                     "Collection privee" },
            { "La tour", "Une tour." }, { "Le pont", "Un pont." } }))
        << "cards without a picture print their text";
    EXPECT_EQ(OsPrintedDocuments()[4].name, "PrintDatabase");
    EXPECT_EQ(texts(4),
        (Pages { { "Histoire", "Nord", "Le puits", "Un puits ancien." }, { "La tour", "Une tour." },
            { "Le pont", "Un pont." } }))
        << "chapter 2 has no sub-chapter: nothing of it";
    EXPECT_EQ(OsPrintedDocuments()[0].dpi, 300) << "a quality of 300 dots per inch";

    // An empty value makes the printer unavailable. It is an environment variable of the whole
    // process, so it is removed again below to keep it from later tests.
    setenv("MORVANE_PRINT_DIR", "", 1);
    EXPECT_EQ(Eval("PrintCard(7, 2)"), "-1") << "no printer";
    EXPECT_EQ(Eval("PrintScreenshot()"), "-1");
    unsetenv("MORVANE_PRINT_DIR");
    // The two refused jobs added no document to the list.
    EXPECT_EQ(OsPrintedDocuments().size(), 5u);

    // The manager is gone after this call, so the local printer pointer must not be used any more,
    // and the settings answer -1 as they did at the start.
    EXPECT_EQ(Eval("DestroyPrintManager()"), "0");
    EXPECT_EQ(m_core->GetPrintManager(), nullptr);
    EXPECT_EQ(Eval("GetGreyscale()"), "-1");
}

} // namespace
