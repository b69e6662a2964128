// The view item: an invisible item of a scene that names one viewpoint of its
// panorama (orientation, position, field of view). Scene files list views among
// their items; a scene turns its panorama's camera to a view chosen by name.
//
// Body of a "CViewItem" record (little-endian): u32 N, N name bytes (no
// terminator), orientation x, y, z, w, position x, y, z and the field of view
// in radians (f32 each): 36 + N bytes.
#pragma once

#include "core/Item.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <string>

// One body record as read.
struct SViewDescription {
    std::string name;
    CQuaternion orientation; // (0, 0, 0, 1) by default
    C3DVector position;
    float fieldOfView = 0.0f;
};

class CViewItem : public CItem {
public:
    CViewItem();
    ~CViewItem() override;

    // A view has no extent on screen; it keeps the description (not owned,
    // which must outlive it).
    bool Create(const char* name, SViewDescription* description);
    // The second creation form, which no view accepts.
    bool Create(const char* name, const char* file) { return (void)name, (void)file, false; }
    void Destroy() override { }
    // A view is never hit.
    bool HitTest(float, float) override { return false; }

    const SViewDescription* GetDescription() const { return m_description; }

    // Registers the class "CViewItem" (description of 48 bytes); false when taken.
    static bool RegisterLoader();
    // Reads one body at the handle's position into a new description; false,
    // with a log line and nothing handed out, for a name longer than the file
    // or the scratch buffer holds, or a body cut short.
    static bool Loader(int fileHandle, void** description);
    static CItem* Creater(void* description, CScriptObject* owner);
    // Frees a description (null is ignored).
    static void Free(void* description, CScriptObject* owner);

private:
    SViewDescription* m_description = nullptr;
};
