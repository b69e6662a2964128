// The save-game manager as the core holds it: set up with its slot count and
// thumbnail scale, and the state kept across a display rebuild.
#pragma once

class CSaveManager {
public:
    CSaveManager() = default;
    virtual ~CSaveManager() = default;
    CSaveManager(const CSaveManager&) = delete;
    CSaveManager& operator=(const CSaveManager&) = delete;

    virtual void Init(int slots, float thumbnailScale)
    {
        m_slots = slots;
        m_thumbnailScale = thumbnailScale;
    }
    virtual void ReleaseSurfaces() { }
    // The game state around a display rebuild, in a file of its own (never a
    // player's save): true when it was written; the load runs only after a save.
    virtual bool SaveForRebuild() { return false; }
    virtual bool LoadAfterRebuild() { return false; }

    int GetSlots() const { return m_slots; }
    float GetThumbnailScale() const { return m_thumbnailScale; }

private:
    int m_slots = 0;
    float m_thumbnailScale = 0.0f;
};
