// The menus' command language over arbitrary text: each line is a command name,
// a blank and its argument, sent to a menu interface; the menu then runs a few
// frames (update and drawing), hears the mouse on each of its widgets and closes.
#include "core/Core.h"
#include "core/Neighbours.h"
#include "core_fuzz.h"
#include "game/screens/MenuInterface.h"
#include "ui/CoreWidgets.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

struct Setup : CFuzzCore {
    Setup()
        : CFuzzCore("menu-commands", "Spr")
    {
        SCoreNeighbours n;
        n.widgets = &widgets;
        CoreSetNeighbours(n);
        // A sprite and a picture for the commands that name them.
        std::ofstream(root + "/CMN/CMN/Spr/Empty.spr", std::ios::binary) << "SPR";
    }
    ~Setup() { CoreSetNeighbours(SCoreNeighbours()); }
    CCoreWidgetTrees widgets;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMenuInterface menu;
    if (!menu.Create(""))
        return 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        menu.SendCommand(name.c_str(), argument.c_str());
        start = end + 1;
    }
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
