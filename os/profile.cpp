/*
 * Reads and edits INI-style settings files on behalf of the Windows profile calls. Nothing is
 * cached: a call that names a file parses it afresh into a list of lines and searches that list
 * for the first matching section and key. A write changes the list and saves it whole, so lines it
 * does not touch keep their text and order, comments included. Integer reads go through the string
 * read and then parse its text. When a file could not be read, the reason travels back from the
 * load to a hook that learns which default was used.
 */
#include "os/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Held for the load in a read, but across load, change and save in a write; otherwise two writing
// threads could each save a list that lacks the other's key.
std::mutex g_mutex;
OsProfileDefaultHook g_defaultHook = nullptr;

enum class LineKind { Other, Section, Entry };

// Save writes only `raw`, while lookups use only the parsed fields. A changed line must therefore
// be rebuilt with ParseLine so that the two agree.
struct Line {
    std::string raw; // without its line end
    LineKind kind = LineKind::Other;
    std::string name; // section or key
    // Unset for a bare "key", which reads as the default; "key=" holds an empty string, which is
    // returned as it is.
    std::optional<std::string> value; // entries with '='
};

struct Profile {
    std::vector<Line> lines;
    bool endsWithNewline = true;
    // Stays CRLF for a new file or one without a single line break.
    const char* eol = "\r\n";
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

std::string HostPath(const char* fileName)
{
    std::string path = fileName;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

Line ParseLine(const std::string& raw)
{
    Line line;
    line.raw = raw;
    std::string text = Trim(raw);
    // Blank lines and ";" lines stay Other, so no lookup matches them, yet a save still writes
    // them back.
    if (text.empty() || text[0] == ';')
        return line;
    if (text[0] == '[') {
        size_t close = text.find(']');
        line.kind = LineKind::Section;
        // "[ Video ] x" has its bracket at index 8, so seven characters are taken and trimmed to
        // "Video". Without a closing bracket the rest of the line is the name.
        line.name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    line.kind = LineKind::Entry;
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        line.name = text;
        return line;
    }
    line.name = Trim(text.substr(0, eq));
    std::string value = Trim(text.substr(eq + 1));
    // One matching pair of quotes is dropped after trimming, so blanks inside the quotes survive.
    // The size check keeps a lone quote from counting as its own partner.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    line.value = value;
    return line;
}

// Reads the file. `why` receives why it could not be read ("missing", "a folder"
// or the system's reason), or stays empty.
Profile Load(const std::string& path, std::string* why = nullptr)
{
    Profile profile;
    FILE* f = fopen(path.c_str(), "rb");
    struct stat info;
    const char* reason = nullptr;
    // Opening a folder for reading can succeed on POSIX systems, so an open file alone does not
    // prove there is text to read.
    if (!f)
        reason = errno == ENOENT ? "missing" : strerror(errno);
    else if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode))
        reason = "a folder";
    if (reason) {
        if (why)
            *why = reason;
        if (f)
            fclose(f);
        return profile;
    }
    std::string data;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        data.append(chunk, n);
    fclose(f);

    bool eolChosen = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string raw = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        bool crlf = !raw.empty() && raw.back() == '\r';
        if (crlf)
            raw.pop_back();
        // The first line break decides for the whole file: after "a=1\r\nb=2\n", a save ends both
        // lines with CRLF.
        if (nl != std::string::npos && !eolChosen) {
            profile.eol = crlf ? "\r\n" : "\n";
            eolChosen = true;
        }
        profile.lines.push_back(ParseLine(raw));
        profile.endsWithNewline = nl != std::string::npos;
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return profile;
}

// Index of the first section named `section`, or -1.
long FindSection(const Profile& profile, const char* section)
{
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        const Line& line = profile.lines[i];
        if (line.kind == LineKind::Section && SameName(line.name, section))
            return long(i);
    }
    return -1;
}

// One past the last line of the section that starts at `header`.
size_t SectionEnd(const Profile& profile, size_t header)
{
    size_t i = header + 1;
    while (i < profile.lines.size() && profile.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// The first match wins even when it has no value: with "a" followed by "a=1", reading "a" gives
// the default.
long FindEntry(const Profile& profile, size_t header, const char* key)
{
    size_t end = SectionEnd(profile, header);
    for (size_t i = header + 1; i < end; ++i) {
        const Line& line = profile.lines[i];
        if (line.kind == LineKind::Entry && SameName(line.name, key))
            return long(i);
    }
    return -1;
}

// Writes a temporary file beside the target and renames it over the old one, so a reader finds
// either the old or the new content. The same folder matters because rename cannot cross file
// systems. On failure the temporary file is removed and the old file stays.
bool Save(const std::string& path, const Profile& profile)
{
    std::string data;
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        data += profile.lines[i].raw;
        if (i + 1 < profile.lines.size() || profile.endsWithNewline)
            data += profile.eol;
    }
    std::string temp = path + ".tmp~";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing flushes buffered bytes and can itself fail, for instance on a full disk. It stands
    // first in the condition so the file is closed even after a short write.
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// Needs a size of at least 1, since `size - 1` would wrap at 0. "abcdef" into 4 bytes gives "abc"
// and returns 3, the terminator not counted.
DWORD CopyValue(const std::string& text, LPSTR buffer, DWORD size)
{
    size_t n = text.size() < size ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// Names, each terminated, and a final terminator.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    // "ab" and "c" make 5 bytes and need a buffer of 6. With a buffer of 5, three bytes are
    // copied, two terminators follow and 3 is returned.
    if (list.size() + 1 <= size) {
        memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return DWORD(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

namespace {

// GetPrivateProfileStringA; `why` says why the file could not be read.
DWORD ReadString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName,
    std::string& why)
{
    if (!buffer || size == 0)
        return 0;
    Profile profile;
    // Without a file name the profile stays empty and `why` too, so the caller gets the default
    // and the hook hears nothing.
    if (fileName) {
        std::lock_guard<std::mutex> lock(g_mutex);
        profile = Load(HostPath(fileName), &why);
    }

    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : profile.lines) {
            if (line.kind == LineKind::Section)
                names.push_back(line.name);
        }
        return CopyList(names, buffer, size);
    }
    long header = FindSection(profile, section);
    if (!key) {
        std::vector<std::string> names;
        if (header >= 0) {
            size_t end = SectionEnd(profile, size_t(header));
            for (size_t i = size_t(header) + 1; i < end; ++i) {
                if (profile.lines[i].kind == LineKind::Entry)
                    names.push_back(profile.lines[i].name);
            }
        }
        return CopyList(names, buffer, size);
    }
    if (header >= 0) {
        long entry = FindEntry(profile, size_t(header), key);
        if (entry >= 0 && profile.lines[size_t(entry)].value)
            return CopyValue(*profile.lines[size_t(entry)].value, buffer, size);
    }
    std::string fallback = defaultValue ? defaultValue : "";
    // Only trailing spaces of the default are dropped; tabs stay.
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.pop_back();
    return CopyValue(fallback, buffer, size);
}

// Speaks up only when the file itself could not be read, not when a readable file lacks the key.
// The mutex is free by now, so the hook may call the profile functions. Its value and reason
// strings last only for the call.
void ReportDefault(LPCSTR fileName, LPCSTR section, LPCSTR key, const std::string& value, const std::string& why)
{
    OsProfileDefaultHook hook = g_defaultHook;
    if (hook && !why.empty() && section && key)
        hook(fileName, section, key, value.c_str(), why.c_str());
}

} // namespace

DWORD GetPrivateProfileStringA(
    LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR fileName)
{
    std::string why;
    DWORD n = ReadString(section, key, defaultValue, buffer, size, fileName, why);
    if (size > 0)
        ReportDefault(fileName, section, key, buffer, why);
    return n;
}

void OsSetProfileDefaultHook(OsProfileDefaultHook hook)
{
    g_defaultHook = hook;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    char text[64];
    std::string why;
    // The empty default makes a length of 0 mean an absent or empty value; the hook is given the
    // integer default instead.
    DWORD n = ReadString(section, key, "", text, sizeof text, fileName, why);
    ReportDefault(fileName, section, key, std::to_string(defaultValue), why);
    // A null section or key fills the text with a list of names, which must not be parsed as a
    // number.
    if (n == 0 || !section || !key)
        return UINT(defaultValue);
    // Read as the system reads whole numbers: blanks first, a sign, then decimal
    // digits, or hexadecimal, octal or binary ones after "0x", "0o" or "0b".
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && *p <= ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    UINT base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        p += 2;
    }
    // "-0x1F" gives 1 * 16 + 15 = 31, returned as 4294967265. Parsing stops at the first character
    // that is no digit of the base, so "12ab" gives 12 and "abc" gives 0, not the default. Larger
    // numbers wrap modulo 2^32.
    UINT value = 0;
    for (;; ++p) {
        UINT digit;
        if (*p >= '0' && *p <= '9')
            digit = UINT(*p - '0');
        else if (*p >= 'a' && *p <= 'z')
            digit = UINT(*p - 'a') + 10;
        else if (*p >= 'A' && *p <= 'Z')
            digit = UINT(*p - 'A') + 10;
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    // With all three null this is the Windows request to flush cached settings; there is no cache
    // here, so it simply succeeds.
    if (!section)
        return (!key && !value) ? TRUE : FALSE;
    if (!fileName || !*fileName)
        return FALSE;
    std::string path = HostPath(fileName);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string why;
    Profile profile = Load(path, &why);
    // A file that is there but cannot be read is not replaced by one that holds only this key.
    if (!why.empty() && why != "missing")
        return FALSE;

    long header = FindSection(profile, section);
    // A null key removes the header and everything up to the next header, comments included.
    // Deleting what is already absent succeeds without touching the file.
    if (!key) {
        if (header < 0)
            return TRUE;
        size_t end = SectionEnd(profile, size_t(header));
        profile.lines.erase(profile.lines.begin() + header, profile.lines.begin() + long(end));
        return Save(path, profile) ? TRUE : FALSE;
    }
    if (!value) {
        if (header < 0)
            return TRUE;
        long entry = FindEntry(profile, size_t(header), key);
        if (entry < 0)
            return TRUE;
        profile.lines.erase(profile.lines.begin() + entry);
        return Save(path, profile) ? TRUE : FALSE;
    }

    if (header < 0) {
        // Sets the new section off with a blank line unless the file is empty or already ends in
        // one.
        if (!profile.lines.empty() && !Trim(profile.lines.back().raw).empty())
            profile.lines.push_back(ParseLine(""));
        profile.lines.push_back(ParseLine(std::string("[") + section + "]"));
        profile.lines.push_back(ParseLine(std::string(key) + "=" + value));
        profile.endsWithNewline = true;
        return Save(path, profile) ? TRUE : FALSE;
    }
    long entry = FindEntry(profile, size_t(header), key);
    if (entry >= 0) {
        Line& line = profile.lines[size_t(entry)];
        // Keeps the key's spelling from the file but not its spacing: setting 800 on "Width = 640"
        // writes "Width=800".
        line = ParseLine(line.name + "=" + value);
    } else {
        // After the section's last line that is not blank.
        size_t at = SectionEnd(profile, size_t(header));
        // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, the new
        // key goes in at 3 and the blank still separates the sections. The bound stops the walk
        // just below the header.
        while (at > size_t(header) + 1 && Trim(profile.lines[at - 1].raw).empty())
            --at;
        if (at == profile.lines.size())
            profile.endsWithNewline = true;
        profile.lines.insert(profile.lines.begin() + long(at), ParseLine(std::string(key) + "=" + value));
    }
    return Save(path, profile) ? TRUE : FALSE;
}
