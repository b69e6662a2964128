// The save preview item: shows the thumbnail of the save game that the save
// manager has selected, at the item's place and at the thumbnail's own size.
// It holds no image: every draw asks the save manager for the thumbnail.
#pragma once

#include "core/Item.h"

class CSaveManager;

class CSaveItem : public CItem {
public:
    CSaveItem();
    ~CSaveItem() override;

    // Takes the core's save manager and the size of its thumbnail (as it is
    // now); false without a save manager.
    bool Create(const char* name, float x, float y);
    void Draw() override;

    CSaveManager* GetSaveManager() const { return m_saveManager; }

private:
    CSaveManager* m_saveManager = nullptr;
};
