// A screen transition as its owner drives it: started, told whether it runs,
// finished, and released and refreshed around display rebuilds.
#pragma once

class CTransition {
public:
    virtual ~CTransition() = default;
    virtual void Start() { }
    virtual void Finish() { }
    virtual void SetRunning(int running) { }
    virtual void Release() { }
    virtual void Refresh() { }
};
