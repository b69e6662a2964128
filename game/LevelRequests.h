// The requests that move the player to another level, shared by the scripts'
// functions and the chapter loading screen: the load of a level file (a spell's
// object in hand cannot travel with it) and the switch to a level, decor, scene
// and view (the current interface first hears "SetHandleIsolatedZone").
#pragma once

// 0 when the core takes the load request, -1 otherwise.
int RequestLevelLoad(const char* file);
// Always 0; nothing without a core.
int RequestLevelState(const char* level, const char* decor, const char* scene, const char* view);
