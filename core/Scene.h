// The current scene as the display rebuild sees it: unactivated before the
// rebuild, activated after.
#pragma once

class CScene {
public:
    virtual ~CScene() = default;
    virtual bool Activate() { return true; }
    virtual void UnActivate() { }
};
