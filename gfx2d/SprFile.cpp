#include "gfx2d/SprFile.h"

#include "gfx2d/SprFrameCache.h"
#include "gfx2d/SprLib.h"
#include "log/Log.h"

#include <cstdio>
#include <cstring>

namespace {
SSprLastFile g_lastFile;

class CSpriteFile {
public:
    explicit CSpriteFile(const char* name)
    {
        if (SprHasFileCallbacks()) {
            m_handle = SprCallOpen(name);
            m_open = m_handle != 0;
        } else if ((m_file = fopen(name, "rb")) != nullptr) {
            m_open = true;
            fseek(m_file, 0, SEEK_END);
            long length = ftell(m_file);
            fseek(m_file, 0, SEEK_SET);
            m_length = length > 0 ? size_t(length) : 0;
        }
    }
    ~CSpriteFile() { Close(); }
    bool IsOpen() const { return m_open; }
    // Up to n bytes; n = 0: the rest of the file.
    size_t Read(void* buffer, size_t n)
    {
        if (m_file) {
            if (n == 0)
                n = m_length > 8 ? m_length - 8 : 0;
            return n ? fread(buffer, 1, n, m_file) : 0;
        }
        return SprCallRead(m_handle, buffer, uint32_t(n));
    }
    void Close()
    {
        if (m_file)
            fclose(m_file);
        else if (m_open)
            SprCallClose(m_handle);
        m_file = nullptr;
        m_open = false;
    }

private:
    FILE* m_file = nullptr;
    uintptr_t m_handle = 0;
    size_t m_length = 0;
    bool m_open = false;
};

uint32_t LoadBlock(const char* name, uint8_t* block, bool spw)
{
    if (!name || !block)
        return SPR_ERR_PARAMS;
    CSpriteFile file(name);
    if (!file.IsOpen()) {
        SprSetErrorName(name);
        return SPR_ERR_FILE;
    }
    char magic[8] = {};
    file.Read(magic, 8);
    bool known = spw ? memcmp(magic, "SPWTARN ", 8) == 0
                     : memcmp(magic, "SPRTARN ", 8) == 0 || memcmp(magic, "SPRTARN1", 8) == 0;
    if (!known)
        return SPR_ERR_NOT_SPR;
    size_t size = file.Read(block, 0);
    file.Close();
    // The cached frame may have been decoded from the memory just overwritten.
    SprFrameCacheForget(block, size);
    if (size == 0) {
        SprSetErrorName(name);
        return SPR_ERR_FILE;
    }
    const char* method = spw ? "Spw_Load" : "Spr_Load";
    if (!SprCheckBlock(block, size, spw)) {
        Log("Erreur( %s ) : %s : fichier incoh\xe9rent", method, name);
        return SPR_ERR_NOT_SPR;
    }
    SprConvertBlock(block, spw);
    if (!SprCheckBlock(block, size, spw)) {
        Log("Erreur( %s ) : %s : fichier incoh\xe9rent", method, name);
        return SPR_ERR_NOT_SPR;
    }
    if (spw)
        SprFrameCacheAddBlock(block, size);
    uint32_t flags = LoadLe32(block);
    g_lastFile.count = SprFrameCount(block);
    g_lastFile.bits1to3 = (flags >> 1) & 7;
    g_lastFile.levels = (flags >> 4) & 1;
    g_lastFile.rle = (flags >> 5) & 1;
    g_lastFile.pixelSize = (flags >> 7) & 3;
    g_lastFile.noShadowLevel = (flags >> 9) & 1;
    g_lastFile.prefix = (flags >> 11) & 1;
    return SPR_OK;
}

} // namespace

void SprConvertBlock(uint8_t* block, bool spw)
{
    uint32_t flags = LoadLe32(block);
    uint8_t mode = SprGetScreenMode().mode;
    if ((flags & SPRF_COLOR32) && mode != 2) {
        if (spw)
            Spw_Conv32_16(block);
        else
            Spr_Conv32_16(block);
    }
    if ((flags & SPRF_COLOR16) && mode == 0) {
        // The SPR walk would take an SPW file's step tables for frames.
        if (spw)
            Spw_Conv32_64(block);
        else
            Spr_Conv32_64(block);
    }
    if (flags & SPRF_PAL16)
        Spr_ConvPal32(block);
    if ((flags & SPRF_PAL32) && (mode == 0 || mode == 1))
        Spr_ConvPal16(block);
}

uint32_t Spr_Load(const char* name, uint8_t* block)
{
    return LoadBlock(name, block, false);
}

uint32_t Spw_Load(const char* name, uint8_t* block)
{
    return LoadBlock(name, block, true);
}

const SSprLastFile& SprGetLastFile()
{
    return g_lastFile;
}
