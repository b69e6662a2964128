// The menus' command language over arbitrary text: each line is a command name,
// a blank and its argument, sent to a menu interface; the menu then runs a few
// frames (update and drawing), hears the mouse on each of its widgets and closes.
#include "core/Core.h"
#include "core_fuzz.h"
#include "game/screens/MenuInterface.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

struct Setup : CFuzzScreenCore {
    Setup()
        : CFuzzScreenCore("menu-commands", "Spr")
    {
        // A sprite and a picture for the commands that name them.
        std::ofstream(root + "/CMN/CMN/Spr/Empty.spr", std::ios::binary) << "SPR";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMenuInterface menu;
    if (!menu.Create(""))
        return 0;
    SendCommandLines(text, [&](const char* name, const char* argument) {
        menu.SendCommand(name, argument ? argument : "");
    });
    for (uint32_t frame = 0; frame < 4; ++frame) {
        menu.Update(1000 + 16 * frame);
        menu.Draw();
    }
    if (CContainerWidget* menus = menu.GetMenuContainer()) {
        const std::vector<CWidget*> children = menus->GetChildren();
        for (CWidget* child : children)
            for (uint32_t event = INTERFACE_EVENT_ENTER; event <= INTERFACE_EVENT_RELEASE; ++event)
                menu.OnItemEvent(child, event, 1);
    }
    menu.Release();
    menu.Refresh();
    // The core keeps the lists the commands made; this input's go with it.
    if (CContainerWidget* menus = menu.GetMenuContainer())
        for (CWidget* child : menus->GetChildren())
            if (CItem* item = child->GetItem(); item && item->GetOwner() == setup.core)
                setup.core->DestroyItem(item);
    menu.Close();
    return 0;
}
