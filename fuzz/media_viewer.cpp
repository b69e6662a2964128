// The galleries' commands over arbitrary text: each line is a command name, a
// blank and its argument, sent to a gallery's interface; the gallery then runs a
// few frames (update and drawing) with a press of the first button on each of its
// widgets between them, and closes.
#include "core/Core.h"
#include "core_fuzz.h"
#include "game/screens/MediaViewer.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzScreenCore setup("media-viewer", "Jpg");
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMediaViewerInterface gallery;
    if (!gallery.Create(""))
        return 0;
    SendCommandLines(text, [&](const char* name, const char* argument) { gallery.SendCommand(name, argument); });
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
