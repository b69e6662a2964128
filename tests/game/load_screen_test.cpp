// The load-game screen: the current profile's folder listed in name order, the
// lines of a search that finds nothing or cannot be one, the text box filled by a
// click and kept on the current line, the shared text box and list made anew by a
// second start, OK and Cancel told to the interface script, what the screen
// gives back when it ends, and the chosen save's thumbnail (or the field of a save
// that does not read) with its slot for the scripts.
#include "game/screen_fixture.h"

#include "game/screens/LoadScreen.h"
#include "kit/jpeg_writer.h"
#include "kit/string_table_writer.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SaveItem.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"
#include "ui/TextInputBox.h"
#include "ui/TxtItem.h"

#include <fstream>

using namespace uitest;

namespace {

// A picture sprite of one frame, `w` x `h` pixels.
kit::Bytes Picture(int w, int h)
{
    return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(w, h, 2, kit::Rgb555(0, 0, 31)), {}) });
}

class LoadScreenTest : public screentest::ScreenFixture<CLoadScreen> {
protected:
    void TearDown() override
    {
        m_module.reset();
        CLoadScreen::ResetClass();
        ScreenFixture::TearDown();
    }
    // The screen's files, a started core with a save manager of its own, and the
    // profile folder "Profile1" holding three saves.
    void Begin()
    {
        const std::vector<uint8_t> table
            = KitWriteStringTable({ { 185, "", "OK", 0 }, { 186, "", "Annuler", 0 } });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        const std::vector<uint8_t> picture = KitPicture(64, 48, 3);
        WriteData("Jpg/P_CrypteFond.jpg", KitEncodeJpeg(picture.data(), 64, 48, 3));
        WriteData("Spr/P_TextBar.spr", Picture(160, 24));
        // The list's picture ends left of and above the preview of a save.
        WriteData("Spr/Test_Pano.Spr", Picture(160, 120));
        for (const char* name : { "Test_ButtonUp", "Test_ButtonDown", "Test_Slider", "I_Bouton" })
            WriteData(std::string("Spr/") + name + ".spr", OneFrame());
        const std::string scripts = m_folder.Path() + "/Datas/CMN/CMN/Scp/";
        std::ofstream(scripts + "LoadScreen.scp")
            << "LOADSCREEN = {}\nfunction LOADSCREEN.Initialize() end\nfunction LOADSCREEN.UnInitialize() end\n";
        std::ofstream(scripts + "LoadScreenInterface.scp")
            << "LOADSCREENINTERFACE = {}\nclics = ''\n"
               "function LOADSCREENINTERFACE.Initialize() end\n"
               "function LOADSCREENINTERFACE.UnInitialize() end\n"
               "function LOADSCREENINTERFACE.ActionNotify(s, a, d, v)\n"
               "  if a == 'Clic' then clics = clics .. s .. ':' .. a .. ';' end\n  return 1\nend\n";
        const std::string saves = m_folder.Make("Users/Profile1/x");
        // Beside the saves: the profile's settings and a save left half written.
        for (const char* name : { "Save.002", "Save.000", "Save.001", "config.ini", "Save.001.part" })
            std::ofstream(saves.substr(0, saves.size() - 1) + name) << name;
        m_saves = new CSaveManager;
        Start("", m_saves);
        StopTime();
        m_main = m_core->GetCurInterface();
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        if (CLstBoxItem* list = CLoadScreen::GetList())
            for (int32_t i = 0; i < list->GetLineCount(); ++i)
                lines.push_back(list->GetLine(i));
        return lines;
    }
    size_t Count(const std::string& text)
    {
        size_t n = 0;
        for (size_t at = Log().find(text); at != std::string::npos; at = Log().find(text, at + 1))
            ++n;
        return n;
    }

    CSaveManager* m_saves = nullptr;
    CInterface* m_main = nullptr;
};

TEST_F(LoadScreenTest, ListsTheProfilesSavesInNameOrderUnderItsItems)
{
    Begin();
    ASSERT_TRUE(m_saves->ListSlots("Profile1"));
    CLoadScreen* screen = StartModule("Charger");
    ASSERT_NE(screen, nullptr);
    // Only the saves: not the folder's own entries, the settings or the half-written save.
    EXPECT_EQ(Lines(), (std::vector<std::string> { "Save.000", "Save.001", "Save.002" }));
    EXPECT_EQ(Log().find("Erreur Init Savegames List"), std::string::npos);
    EXPECT_EQ(m_core->GetCurInterface(), screen->GetInterface());
    EXPECT_EQ(screen->GetPreviousInterface(), m_main);
    EXPECT_EQ(screen->GetInterface()->GetScreen(), screen);
    EXPECT_EQ(screen->GetInterface()->GetDesignWidth(), 800u);
    EXPECT_EQ(screen->GetInterface()->SendCommand("AddMedia", "x"), nullptr);
    ASSERT_NE(screen->GetBackground(), nullptr);
    EXPECT_EQ(screen->GetBackground()->GetName(), "JPG_LOADSCREENFOND");
    EXPECT_EQ(screen->GetBackground()->GetImageWidth(), 64u);

    CLstBoxItem* list = CLoadScreen::GetList();
    EXPECT_EQ(list->GetName(), "TESTLIST");
    ASSERT_NE(list->GetBackground(), nullptr);
    EXPECT_EQ(list->GetBackground()->GetName(), "TESTLISTSPR");
    ASSERT_NE(list->GetScrollBar(), nullptr);
    EXPECT_EQ(list->GetScrollBar()->GetName(), "TESTSLIDER");
    EXPECT_FLOAT_EQ(list->GetLineHeight(), 0.0333f);
    CTextInputBox* box = CLoadScreen::GetTextBox();
    EXPECT_EQ(box->GetName(), "BOX_TESTTEXT");
    EXPECT_EQ(box->GetMaximumLength(), 1023);
    EXPECT_FALSE(box->IsVisible());
    ASSERT_NE(box->GetBackground(), nullptr);
    EXPECT_EQ(box->GetBackground()->GetName(), "SPR_LOADNAMETEXTBOX");

    // It ends: the interface it replaced comes back and the shared items go.
    m_module.reset();
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    EXPECT_EQ(CLoadScreen::GetList(), nullptr);
    EXPECT_EQ(CLoadScreen::GetTextBox(), nullptr);
}

TEST_F(LoadScreenTest, ASearchThatFindsNothingOrCannotBeOneLeavesTheListEmptyWithItsLine)
{
    Begin();
    const char* nothing = "Erreur Init Savegames List : File pattern that could not be matched !";
    const char* invalid = "Erreur Init Savegames List : Invalid filename pattern !";
    const struct {
        const char* profile; // null: none chosen
        const char* line;
    } cases[] = {
        { nullptr, nothing },
        { "Nobody", nothing },
        { "Pro?ile1", invalid },
        { "Profile1", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "none");
        if (c.profile) {
            ASSERT_TRUE(m_saves->ListSlots(c.profile));
        }
        const size_t before[2] = { Count(nothing), Count(invalid) };
        ASSERT_NE(StartModule("Charger"), nullptr) << "the screen starts all the same";
        EXPECT_EQ(Count(nothing) - before[0], c.line == nothing ? 1u : 0u);
        EXPECT_EQ(Count(invalid) - before[1], c.line == invalid ? 1u : 0u);
        EXPECT_EQ(Lines().size(), c.line ? 0u : 3u);
    }
}

TEST_F(LoadScreenTest, AClickFillsTheTextBoxAtOnceAndUpdatesKeepItOnTheCurrentLine)
{
    Begin();
    ASSERT_TRUE(m_saves->ListSlots("Profile1"));
    CLoadScreen* screen = StartModule("Charger");
    ASSERT_NE(screen, nullptr);
    CLstBoxItem* list = CLoadScreen::GetList();
    CTextInputBox* box = CLoadScreen::GetTextBox();
    ASSERT_GE(list->GetVisibleLines(), 3);
    // A fresh press on the second line.
    const float lineY = list->GetInnerTop() + list->GetLineHeight() * 1.5f;
    Mouse(int32_t((list->GetInnerLeft() + 0.01f) * float(m_core->GetDisplayWidth())),
        int32_t(lineY * float(m_core->GetDisplayHeight())), false);
    Mouse(int32_t((list->GetInnerLeft() + 0.01f) * float(m_core->GetDisplayWidth())),
        int32_t(lineY * float(m_core->GetDisplayHeight())), true);
    list->OnClick();
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_STREQ(box->GetTextBuffer(), "Save.001");
    Mouse(0, 0, false);
    // Whatever is typed, the next update shows the current line again.
    box->SetText("mine");
    m_module->Update(1000);
    EXPECT_STREQ(box->GetTextBuffer(), "Save.001");
    list->SetLstPos(2);
    m_module->Update(1016);
    EXPECT_STREQ(box->GetTextBuffer(), "Save.002");
    m_module->Draw();
    // No line: the empty text.
    list->ClearLines();
    m_module->Update(1032);
    EXPECT_STREQ(box->GetTextBuffer(), "");
}

TEST_F(LoadScreenTest, ASecondStartMakesTheSharedItemsAnewAndEachEndIsSafe)
{
    Begin();
    ASSERT_TRUE(m_saves->ListSlots("Profile1"));
    std::unique_ptr<CLoadScreen> first(dynamic_cast<CLoadScreen*>(GameFindModule("Charger")->maker(nullptr)));
    ASSERT_TRUE(first->Start());
    ASSERT_NE(StartModule("Charger"), nullptr);
    CObjectRegistry::List receivers;
    EXPECT_EQ(CObjectRegistry::Find(receivers, OBJECT_ANY_STATE, ITEM_KIND_KEYBOARD_RECEIVER), 2u)
        << "one text box and one list";
    EXPECT_EQ(Lines().size(), 3u) << "filled once";
    // The second gives the screen back to the first's interface, the first to the main one.
    EXPECT_EQ(m_module->GetPreviousInterface(), first->GetInterface());
    m_module->Close();
    EXPECT_EQ(m_core->GetCurInterface(), first->GetInterface());
    first->Update(1000);
    first->Draw();
    m_module.reset();
    first.reset();
    EXPECT_EQ(m_core->GetCurInterface(), m_main);
    CObjectRegistry::List left;
    EXPECT_EQ(CObjectRegistry::Find(left, OBJECT_ANY_STATE, ITEM_KIND_KEYBOARD_RECEIVER), 0u);
}

TEST_F(LoadScreenTest, OkAndCancelTellTheInterfaceScript)
{
    Begin();
    CLoadScreen* screen = StartModule("Charger");
    ASSERT_NE(screen, nullptr);
    CLoadScreenInterface* buttons = screen->GetInterface();
    ASSERT_NE(buttons->GetOk(), nullptr);
    ASSERT_NE(buttons->GetCancel(), nullptr);
    EXPECT_STREQ(buttons->GetOk()->GetCaption()->GetText(), "OK");
    EXPECT_STREQ(buttons->GetCancel()->GetCaption()->GetText(), "Annuler");
    uint32_t now = 1000;
    for (CButtonItem* button : { buttons->GetOk(), buttons->GetCancel() }) {
        CSprItem* face = button->GetFace();
        ASSERT_NE(face, nullptr);
        const int32_t x = int32_t((face->GetX() + 0.005f) * float(m_core->GetDisplayWidth()));
        const int32_t y = int32_t((face->GetY() + 0.005f) * float(m_core->GetDisplayHeight()));
        // The faces hit where they were drawn.
        Mouse(x, y, false);
        buttons->Update(now += 16);
        buttons->Draw();
        Mouse(x, y, true);
        buttons->Update(now += 16);
        Mouse(x, y, false);
        buttons->Update(now += 16);
    }
    m_core->GetScriptManager()->DispatchActionNotify();
    EXPECT_EQ(ScriptText("clics"), "OK:Clic;Cancel:Clic;");
}

TEST_F(LoadScreenTest, TheCurrentLineShowsItsSavesThumbnailOrTheFieldOfOneThatDoesNotRead)
{
    Begin();
    ASSERT_TRUE(m_saves->ListSlots("Profile1"));
    // Slot 1 becomes a real save of a green screen; Save.000 and Save.002 stay text files.
    Clear(Back(), CColor(0, 255, 0, 255));
    const uint32_t green = Pixel(0, 0) & 0xFFFFFFu;
    ASSERT_TRUE(m_saves->UpdateThumbnail());
    ASSERT_TRUE(m_saves->Save(1, "Hall"));
    // A save made after the listing is found: the screen lists the slots again.
    ASSERT_TRUE(m_saves->Save(3, "Gallery"));
    CLoadScreen* screen = StartModule("Charger");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetPreviewItem(), nullptr);
    EXPECT_EQ(screen->GetPreviewItem()->GetName(), "SAV_LOADSCREEN");
    EXPECT_EQ(Lines(), (std::vector<std::string> { "Save.000", "Save.001", "Save.002", "Save.003" }));
    // The thumbnail's place at 0.42, 0.25 of the screen, to the nearest pixel.
    const int32_t left = int32_t(0.42f * float(m_core->GetDisplayWidth()) + 0.5f);
    const int32_t top = int32_t(0.25f * float(m_core->GetDisplayHeight()) + 0.5f);
    const int32_t right = left + int32_t(m_saves->GetThumbnailWidth()) - 1;
    const int32_t bottom = top + int32_t(m_saves->GetThumbnailHeight()) - 1;
    // The screen's values of the colours (their alpha is not drawn).
    auto rgb = [&](int32_t x, int32_t y) { return Pixel(x, y) & 0xFFFFFFu; };
    auto value = [&](const CColor& colour) {
        Clear(Back(), colour);
        return rgb(0, 0);
    };
    const uint32_t red = value(CColor(128, 24, 24, 255));
    const uint32_t black = value(CColor(0, 0, 0, 255));
    const struct {
        int32_t line; // -1: none
        int32_t slot;
        CLoadScreen::EPreview preview;
        uint32_t inside; // the field's corners and centre
    } cases[] = {
        { 1, 1, CLoadScreen::EPreview::Thumbnail, green },
        { 2, 2, CLoadScreen::EPreview::Unusable, red },
        { 3, 3, CLoadScreen::EPreview::Thumbnail, green },
        // Save.000 exists but is no save.
        { 0, 0, CLoadScreen::EPreview::Unusable, red },
        { -1, -1, CLoadScreen::EPreview::None, black },
    };
    uint32_t now = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.line < 0)
            CLoadScreen::GetList()->ClearLines();
        else
            CLoadScreen::GetList()->SetLstPos(c.line);
        m_module->Update(now += 16);
        EXPECT_EQ(screen->GetSelectedSlot(), c.slot);
        EXPECT_STREQ(screen->GetInterface()->SendCommand("getslot", ""), std::to_string(c.slot).c_str());
        EXPECT_EQ(screen->GetPreview(), c.preview);
        Clear(Back(), CColor(0, 0, 0, 255));
        m_module->Draw();
        for (const auto& [x, y] : { std::pair { left, top }, std::pair { right, bottom }, std::pair { (left + right) / 2, (top + bottom) / 2 } })
            EXPECT_EQ(rgb(x, y), c.inside) << x << "," << y;
        EXPECT_EQ(rgb(right + 1, bottom + 1), black) << "nothing beyond the thumbnail's size";
    }
    EXPECT_EQ(screen->GetInterface()->SendCommand("GetLine", ""), nullptr);
    EXPECT_EQ(Log().find("Erreur"), std::string::npos) << "the screen writes no line of its own";
}

} // namespace

