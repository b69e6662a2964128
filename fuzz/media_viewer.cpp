// The galleries' commands over arbitrary text: each line is a command name, a
// blank and its argument, sent to a gallery's interface; the gallery then runs a
// few frames (update and drawing) with a press of the first button on each of its
// widgets between them, and closes.
#include "core/Core.h"
#include "core/Neighbours.h"
#include "core_fuzz.h"
#include "game/screens/MediaViewer.h"
#include "ui/CoreWidgets.h"

#include <cstdint>
#include <string>

namespace {

struct Setup : CFuzzCore {
    Setup()
        : CFuzzCore("media-viewer", "Jpg")
    {
        SCoreNeighbours n;
        n.widgets = &widgets;
        CoreSetNeighbours(n);
    }
    ~Setup() { CoreSetNeighbours(SCoreNeighbours()); }
    CCoreWidgetTrees widgets;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMediaViewerInterface gallery;
    if (!gallery.Create(""))
        return 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        if (blank == std::string::npos)
            gallery.SendCommand(name.c_str(), nullptr);
        else
            gallery.SendCommand(name.c_str(), line.substr(blank + 1).c_str());
        start = end + 1;
    }
    std::vector<CWidget*> widgets;
    for (uint32_t i = 0; i < CMediaViewerInterface::kPageSize; ++i)
        widgets.push_back(gallery.GetThumbnail(i));
    for (uint32_t i = 0; i < 4; ++i)
        widgets.push_back(gallery.GetPageButton(i));
    widgets.push_back(gallery.GetView());
    uint32_t time = 1000;
    gallery.Update(time);
    gallery.Draw();
    for (CWidget* widget : widgets) {
        for (uint32_t event = INTERFACE_EVENT_ENTER; event <= INTERFACE_EVENT_RELEASE; ++event)
            gallery.OnItemEvent(widget, event, 1);
        time += 16;
        gallery.Update(time);
        gallery.Draw();
    }
    gallery.Close();
    return 0;
}
