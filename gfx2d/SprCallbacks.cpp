#include "gfx2d/SprCallbacks.h"

#include "files/FileManager.h"
#include "gfx2d/SprLibState.h"
#include "log/Log.h"

#include <algorithm>
#include <climits>

uintptr_t CSpr::OpenSpriteCB(const char* name, void* fileManager)
{
    int handle = 0;
    auto* files = static_cast<CFileManager*>(fileManager);
    if (!files || !name || !files->Open(&handle, name, "rb") || handle <= 0) {
        Log("Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !\n");
        return 0;
    }
    return uintptr_t(handle);
}

uint32_t CSpr::ReadSpriteCB(uintptr_t handle, void* buffer, uint32_t count, void* fileManager)
{
    auto* files = static_cast<CFileManager*>(fileManager);
    if (!files || handle > uintptr_t(INT_MAX))
        return 0;
    int h = int(handle);
    if (count == 0) {
        if (!files->GetFile(h))
            return 0;
        long position = files->Tell(h);
        DWORD size = files->GetFileSize(h);
        count = position >= 0 && DWORD(position) < size ? size - DWORD(position) : 0;
    }
    uint32_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        if (void (*update)() = GetSprLibHost().updateSound)
            update();
        if (!out || !files->GetFile(h))
            break;
        DWORD got = files->Read(h, out + done, std::min(count - done, SPR_READ_CHUNK));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void CSpr::CloseSpriteCB(uintptr_t handle, void* fileManager)
{
    if (auto* files = static_cast<CFileManager*>(fileManager); files && handle <= uintptr_t(INT_MAX))
        files->Close(int(handle));
}
