#include "files/StringTable.h"

#include "files/FileManager.h"
#include "files/ReaderFiles.h"
#include "log/Log.h"
#include "os/bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A word that the end of the file cuts is read as far as it goes, the rest 0.
uint32_t WordOrWhatIsLeft(CByteReader& in)
{
    uint8_t b[4] = {};
    in.Bytes(b, std::min<size_t>(4, in.Left()));
    return LoadLe32(b);
}

// A string of `length` bytes (or what is left of the file), taken up to its first
// NUL and at most `limit` bytes. Sets `cut` when the limit shortened it.
std::string ReadString(CByteReader& in, uint32_t length, size_t limit, bool* cut)
{
    size_t n = std::min<size_t>(length, in.Left());
    const char* start = reinterpret_cast<const char*>(in.Take(n));
    size_t taken = std::min(n, limit);
    const void* nul = start ? memchr(start, 0, taken) : nullptr;
    size_t len = nul ? size_t(static_cast<const char*>(nul) - start) : taken;
    *cut = !nul && n > limit;
    return start ? std::string(start, len) : std::string();
}

} // namespace

bool CStringManager::LoadFromMemory(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kMagicSize || memcmp(bytes, kMagic, kMagicSize) != 0)
        return false;
    CByteReader in(bytes + kMagicSize, size - kMagicSize);
    m_headerValue = WordOrWhatIsLeft(in);
    uint32_t count = WordOrWhatIsLeft(in);
    // Records announced beyond the file would use up the rest of it: read
    // those that are there, and the strings come out empty.
    const uint64_t fit = in.Left() / 16;
    const bool cut = count > fit;
    if (cut) {
        Log("Erreur ( CStringManager \\ Load ) : %u enregistrements annonces, %u presents", count,
            unsigned(fit));
        count = uint32_t(fit);
    }

    std::vector<uint32_t> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = in.U32();
        Entry& e = m_entries[id];
        e.soundLength = in.U32();
        e.textLength = in.U32();
        e.value = in.U32();
        ids.push_back(id);
    }
    if (cut)
        in.Seek(in.Size());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // The strings follow in ascending id order, once per id.
    bool warned = false;
    for (uint32_t id : ids) {
        Entry& e = m_entries[id];
        bool cutSound = false;
        bool cutText = false;
        e.sound = ReadString(in, e.soundLength, kMaxString, &cutSound);
        e.text = ReadString(in, e.textLength, kMaxString, &cutText);
        if ((cutSound || cutText) && !warned) {
            Log("Erreur ( CStringManager \\ Load ) : chaine %u de plus de %u octets coupee", id,
                unsigned(kMaxString));
            warned = true;
        }
    }
    return true;
}

bool CStringManager::Load(const char* name)
{
    return Load(GetReaderFileManager(), name);
}

bool CStringManager::Load(CFileManager* files, const char* name)
{
    if (!files || !name || !*name)
        return false;
    int handle = 0;
    if (!files->Open(&handle, name, "rb")) {
        files->Close(handle); // the failed open's empty record
        return false;
    }
    std::vector<uint8_t> bytes(files->GetFileSize(handle));
    bytes.resize(files->Read(handle, bytes.data(), DWORD(bytes.size())));
    files->Close(handle);
    return LoadFromMemory(bytes.data(), bytes.size());
}

const CStringManager::Entry* CStringManager::Find(uint32_t id) const
{
    auto it = m_entries.lower_bound(id);
    if (it == m_entries.end() || it->first != id)
        return nullptr;
    return &it->second;
}

const char* CStringManager::GetString(uint32_t id) const
{
    if (id == 0)
        return "";
    const Entry* e = Find(id);
    return e ? e->text.c_str() : "";
}

bool CStringManager::GetStringAndSound(uint32_t id, std::string& text, std::string& sound) const
{
    const Entry* e = Find(id);
    if (!e)
        return false;
    text = e->text;
    sound = e->sound;
    return true;
}

bool CStringManager::HasSound(uint32_t id) const
{
    const Entry* e = Find(id);
    return e && !e->sound.empty();
}
