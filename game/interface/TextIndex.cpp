/*
 * Reads a binary list of {text id, line} records into a table sorted by line, and answers which
 * text a line shows. The loader by name fetches the bytes through the file manager and passes them
 * to the loader from memory, which does the parsing. Both start by clearing the table, so a failed
 * load leaves none and lookups then give -1.
 */
#include "game/interface/TextIndex.h"

#include "files/FileManager.h"
#include "log/Log.h"
#include "os/bytes.h"

#include <algorithm>

void CTextIndex::Clear()
{
    m_loaded = false;
    m_highest = -1;
    m_lines.clear();
    m_lines.shrink_to_fit();
}

bool CTextIndex::Load(CFileManager& files, const char* name)
{
    Clear();
    int handle = 0;
    if (!name || !files.Open(&handle, name, "rb")) {
        files.Close(handle); // the failed open's empty record
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : Impossible d'ouvrir le fichier %s !\n", name ? name : "");
        return false;
    }
    std::vector<uint8_t> bytes(files.GetFileSize(handle));
    // A read that comes back short cuts the buffer to what was read, so the parser never sees
    // bytes the file did not give.
    bytes.resize(bytes.empty() ? 0 : files.Read(handle, bytes.data(), DWORD(bytes.size())));
    files.Close(handle);
    return Load(bytes.data(), bytes.size(), name);
}

bool CTextIndex::Load(const uint8_t* data, size_t size, const char* name)
{
    Clear();
    name = name ? name : "";
    CByteReader in(data, size);
    const int32_t highest = in.I32();
    if (in.Failed()) {
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : Entete illisible dans %s !\n", name);
        return false;
    }
    if (highest < 0) {
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : Numero de ligne maximum %d invalide dans %s !\n", highest,
            name);
        return false;
    }
    int32_t count = in.I32();
    if (in.Failed()) {
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : Nombre d'enregistrements illisible dans %s !\n", name);
        // Only the first number can refuse the file: an unreadable or negative count still ends in
        // a loaded table, with no lines in it.
        count = -1;
    } else if (count < 0) {
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : Nombre d'enregistrements %d invalide dans %s !\n", count,
            name);
    }
    // Every record is 8 bytes of the file: the list never outgrows the input.
    const int64_t present = int64_t(in.Left() / 8);
    const int64_t wanted = std::max<int32_t>(count, 0);
    if (wanted > present)
        Log("Erreur( CMainInterface \\ LoadTextIndex ) : %d enregistrements annonces, %lld presents dans %s !\n",
            count, static_cast<long long>(present), name);
    const int64_t records = std::min(wanted, present);
    m_lines.reserve(size_t(records));
    for (int64_t i = 0; i < records; ++i) {
        const int32_t value = in.I32();
        const int32_t line = in.I32();
        if (line >= 0 && line <= highest)
            m_lines.emplace_back(line, value);
    }
    // One entry per line, the file's last record for it.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Equal lines are now neighbours in file order, and each overwrites the one kept before it:
    // (3,10), (3,12), (5,7) shrink to (3,12), (5,7).
    auto last = m_lines.begin();
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (last != m_lines.begin() && (last - 1)->first == it->first)
            *(last - 1) = *it;
        else
            *last++ = *it;
    }
    m_lines.erase(last, m_lines.end());
    m_highest = highest;
    m_loaded = true;
    return true;
}

int32_t CTextIndex::GetTextId(int32_t line) const
{
    if (!m_loaded || line < 0 || line > m_highest)
        return -1;
    // The sorted order makes a binary search possible; a line in a gap lands on the next entry,
    // hence the equality test.
    auto it = std::lower_bound(
        m_lines.begin(), m_lines.end(), line, [](const auto& entry, int32_t l) { return entry.first < l; });
    return it != m_lines.end() && it->first == line ? it->second : -1;
}
