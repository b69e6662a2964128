// The player profiles: one folder each in the Users folder beside the data,
// holding the player's saves and a config.ini whose section OPTIONS keeps the
// player's name and settings.
#include "core/SaveManager.h"
#include "game/interface/MainInterface.h"
#include "game/shell/GameCore.h"
#include "log/Log.h"
#include "os/fileops.h"
#include "os/fs.h"
#include "os/profile.h"
#include "os/wintypes.h"
#include "sound/SoundStart.h"
#include "warp/WarpItem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kSection[] = "OPTIONS";
// The first profile's name is this text of the string table, the next ones the texts after it.
constexpr uint32_t kFirstNameText = 187;
// The camera's turning speed for nWarpSpeed "0" to "4".
constexpr float kWarpSpeeds[5] = { 0.25f, 0.5f, 1.0f, 1.5f, 2.25f };

// The whole value of a key ("" when missing), however long.
std::string ReadValue(const char* section, const char* key, const std::string& hostFile)
{
    // The buffer starts at 260 bytes and doubles until the value fits, since a profile value has
    // no fixed limit here.
    std::vector<char> buffer(260);
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section, key, "", buffer.data(), DWORD(buffer.size()), hostFile.c_str());
        // A value cut to fit is reported as the buffer's size less one, so only a smaller count
        // proves that the value is whole. With 260 bytes, a count of 258 is accepted; 259 may be a
        // cut value, so it is read again with 520 bytes.
        if (n + 1 < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// Turns a Windows path into the host's own. A path that cannot be resolved, or the "" of a refused
// profile name, must not pass for a file: SetProfileVar tests for the empty result before writing.
std::string HostPath(const std::string& windowsPath)
{
    std::string host;
    return ResolveWindowsPath(windowsPath.c_str(), host, true) ? host : std::string();
}

// A whole number of decimal text (leading digits after an optional sign), saturated to 32 bits; 0 when none.
int32_t WholeNumber(const std::string& text)
{
    errno = 0;
    // strtoll itself stops at the 64-bit limits, so the two comparisons below see a valid number
    // even for endless digits: "99999999999" gives INT32_MAX, "-7x" gives -7 and "abc" gives 0.
    long long value = strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// The check made before a name becomes part of a path: null, empty and uncontained names are
// refused with an error line. The method argument serves only to name the caller in that line.
bool ContainedProfile(const char* profile, const char* method)
{
    if (profile && *profile && IsContainedName(profile))
        return true;
    Log("Erreur( CGameCore \\ %s ) : profil refus\xe9 '%s' !\n", method, profile ? profile : "");
    return false;
}

} // namespace

std::string CGameCore::ProfileSettingsFile(const char* profile)
{
    // Tested here as well because this method is static and can be called without
    // ContainedProfile; it refuses the same names, but writes no log line.
    if (!profile || !*profile || !IsContainedName(profile))
        return std::string();
    // The name is joined straight to the root, so UsersRoot must end with a separator.
    // CreateProfile and FindFirstProfile rely on this too.
    return CSaveManager::UsersRoot() + profile + "\\config.ini";
}

int32_t CGameCore::GetProfileCount()
{
    std::string count;
    GetMemoVar("nProfiles", count);
    return WholeNumber(count);
}

// GameInit calls this for five names at each start, so the usual case is a folder that exists
// already. The count nProfiles and the folders are separate records of the same thing: the count
// chooses the player's name, while the folder decides whether anything is made.
bool CGameCore::CreateProfile(const char* name)
{
    if (!ContainedProfile(name, "CreateProfile"))
        return false;
    int32_t n = GetProfileCount();
    const std::string users = CSaveManager::UsersRoot();
    // The count names the next player; without the Users folder (removed since
    // the count was written) or below 0 it counts nothing, and the profiles are
    // made again from the first name.
    if (n != 0 && (n < 0 || _access(users.c_str(), 0) != 0)) {
        Log("Profils : nProfiles = %d %s, les profils sont faits de nouveau depuis le premier\n", n,
            n < 0 ? "est negatif" : "mais le dossier des profils manque");
        n = 0;
    }
    // CreateDirectoryA makes only the last folder of a path, so the Users folder has to exist
    // before the profile's own. For any other count the test above has already found it. The
    // result is ignored because the folder may be there already.
    if (n == 0)
        CreateDirectoryA(users.c_str(), nullptr);
    // Making the folder is also the test for an existing profile: it fails when the folder is
    // there, and the return comes before the player's settings or the count are touched.
    if (!CreateDirectoryA((users + name).c_str(), nullptr))
        return false;
    const std::string file = HostPath(ProfileSettingsFile(name));
    if (FILE* created = fopen(file.c_str(), "w"))
        fclose(created);
    std::string screen32, hardware, resolution;
    GetMemoVar("bUse32BitsScreen", screen32);
    GetMemoVar("bUseHardware", hardware);
    GetMemoVar("bScreenResolution", resolution);
    // The two switches as the display takes them: on for "1" exactly, off for anything else.
    screen32.assign(1, screen32 == "1" ? '1' : '0');
    hardware.assign(1, hardware == "1" ? '1' : '0');
    // The count before this profile is the offset from the first name: n = 0 takes text 187, n = 2
    // takes text 189.
    const char* playerName = GetStringManager().GetString(kFirstNameText + uint32_t(n));
    WritePrivateProfileStringA(kSection, "sName", playerName ? playerName : "", file.c_str());
    WritePrivateProfileStringA(kSection, "bSubtitle", "1", file.c_str());
    WritePrivateProfileStringA(kSection, "bUseHardware", hardware.c_str(), file.c_str());
    // Two keys are named differently in the profile and in the configuration: bUse32 here is
    // bUse32BitsScreen there, and nResolution is bScreenResolution. SetProfile maps them back the
    // same way.
    WritePrivateProfileStringA(kSection, "bUse32", screen32.c_str(), file.c_str());
    WritePrivateProfileStringA(kSection, "nWarpSpeed", "2", file.c_str());
    WritePrivateProfileStringA(kSection, "nResolution", resolution.c_str(), file.c_str());
    WritePrivateProfileStringA(kSection, "nVolume", "100", file.c_str());
    // Counted last, and only for a folder really made. The sum is done in 64 bits because
    // WholeNumber can return INT32_MAX, to which a 32-bit addition of one would overflow.
    SetMemoVar("nProfiles", std::to_string(int64_t(n) + 1).c_str());
    return true;
}

// Only a refused name gives false: a missing settings file or key still makes the profile current.
// The three display values are gathered first and applied by one GfxEngineUpdate; speed, volume
// and subtitles follow, each on its own.
bool CGameCore::SetProfile(const char* name)
{
    if (!ContainedProfile(name, "SetProfile"))
        return false;
    m_profile = name;
    const std::string file = HostPath(ProfileSettingsFile(name));
    // A key missing from the file leaves its setting as it was.
    auto read = [&](const char* key, const char* fallback) {
        // An empty value counts as missing. The fallback is the configuration's present value,
        // which an earlier SetProfile may have written, so a profile without the key inherits the
        // last one applied.
        std::string value = ReadValue(kSection, key, file);
        if (value.empty() && fallback) {
            std::string kept;
            GetMemoVar(fallback, kept);
            return kept;
        }
        return value;
    };
    const std::string screen32 = read("bUse32", "bUse32BitsScreen");
    const std::string hardware = read("bUseHardware", "bUseHardware");
    const std::string resolution = read("nResolution", "bScreenResolution");
    // The player's renderer replaces the configuration's: said, with both values.
    std::string configured;
    // Read before the SetMemoVar calls below, which overwrite it; afterwards the two values would
    // always look equal and the replacement would not be logged.
    GetMemoVar("bUseHardware", configured);
    Log("Profils : %s demande le rendu %s (bUseHardware = \"%s\" du profil%s%s%s)\n", name,
        hardware == "1" ? "Direct3D" : "logiciel", hardware.c_str(),
        configured != hardware ? ", au lieu de \"" : "", configured != hardware ? configured.c_str() : "",
        configured != hardware ? "\" de config.ini" : "");
    SetMemoVar("bUse32BitsScreen", screen32.c_str());
    SetMemoVar("bScreenResolution", resolution.c_str());
    SetMemoVar("bUseHardware", hardware.c_str());
    // The sprites' depth follows the profile's screen depth: a change is said.
    std::string sprites32;
    GetMemoVar("bUse32BitsSprites", sprites32);
    const std::string takenSprites32 = std::to_string(WholeNumber(screen32));
    if (sprites32 != takenSprites32)
        Log("Profils : bUse32BitsSprites = \"%s\" de config.ini remplace par \"%s\" (bUse32 du profil %s)\n",
            sprites32.c_str(), takenSprites32.c_str(), name);
    // The profile has one depth setting, passed twice so that screen and sprites get the same
    // depth.
    GfxEngineUpdate(WholeNumber(hardware), WholeNumber(screen32), WholeNumber(screen32), WholeNumber(resolution));

    const std::string speed = ReadValue(kSection, "nWarpSpeed", file);
    // Only the first character is looked at, and it must be a valid index of the table: the "2" of
    // a new profile gives 1.0, while "7" leaves the speed unchanged.
    if (!speed.empty() && speed[0] >= '0' && speed[0] <= '4')
        CWarpItem::SetSpeed(kWarpSpeeds[speed[0] - '0']);
    const std::string volume = ReadValue(kSection, "nVolume", file);
    // The file holds a percentage and the call takes a fraction: "100" becomes 1.0 and "50"
    // becomes 0.5.
    if (!volume.empty())
        SetWaveOutVolume(float(WholeNumber(volume)) * 0.01f);
    const std::string subtitles = ReadValue(kSection, "bSubtitle", file);
    // Without the game's own interface there is no switch to set. A first character other than 0
    // or 1 leaves it as it is.
    if (CMainInterface* main = GetGameInterface(); main && !subtitles.empty()) {
        if (subtitles[0] == '0')
            main->SetSubtitleSwitch(false);
        else if (subtitles[0] == '1')
            main->SetSubtitleSwitch(true);
    }
    return true;
}

bool CGameCore::GetProfileVar(const char* profile, const char* key, std::string& value)
{
    if (!key || !ContainedProfile(profile, "GetProfileVar"))
        return false;
    std::string read = ReadValue(kSection, key, HostPath(ProfileSettingsFile(profile)));
    // An empty value and a missing key cannot be told apart here; in both cases the caller's
    // string keeps its content.
    if (read.empty())
        return false;
    value = read;
    return true;
}

bool CGameCore::SetProfileVar(const char* profile, const char* key, const char* value)
{
    if (!key || !ContainedProfile(profile, "SetProfileVar"))
        return false;
    const std::string file = HostPath(ProfileSettingsFile(profile));
    // A null value is written as empty text, because passing null to WritePrivateProfileStringA
    // would delete the key.
    if (file.empty() || !WritePrivateProfileStringA(kSection, key, value ? value : "", file.c_str())) {
        Log("Erreur( CGameCore \\ SetProfileVar ) : \xe9" "criture impossible de %s dans le profil %s !\n", key, profile);
        return false;
    }
    return true;
}

namespace {

std::string WithoutExtension(const char* name)
{
    std::string text = name;
    size_t dot = text.find_last_of('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

} // namespace

bool CGameCore::FindFirstProfile(std::string& name)
{
    // The core holds a single search handle, so one still open is closed before it is replaced;
    // otherwise it would leak.
    EndProfileSearch();
    WIN32_FIND_DATAA entry;
    m_profileSearch = FindFirstFileA((CSaveManager::UsersRoot() + "*").c_str(), &entry);
    if (m_profileSearch == INVALID_HANDLE_VALUE) {
        // A failed search returns INVALID_HANDLE_VALUE, which is not null. It is turned into null,
        // the one mark of "no search" that FindNextProfile and EndProfileSearch test.
        m_profileSearch = nullptr;
        return false;
    }
    // Steps over "." and then "..", each time reading the next entry into the same structure. If
    // nothing follows them the folder is empty, and the search is closed at once.
    for (const char* skipped : { ".", ".." })
        if (strcmp(entry.cFileName, skipped) == 0 && !FindNextFileA(m_profileSearch, &entry)) {
            EndProfileSearch();
            return false;
        }
    name = WithoutExtension(entry.cFileName);
    return true;
}

bool CGameCore::FindNextProfile(std::string& name)
{
    WIN32_FIND_DATAA entry;
    if (!m_profileSearch)
        return false;
    if (!FindNextFileA(m_profileSearch, &entry)) {
        // Closing at the end makes further calls return false until FindFirstProfile starts again.
        EndProfileSearch();
        return false;
    }
    name = WithoutExtension(entry.cFileName);
    return true;
}

void CGameCore::EndProfileSearch()
{
    if (m_profileSearch)
        FindClose(m_profileSearch);
    // Cleared so that a second call, or one without a search, closes nothing.
    m_profileSearch = nullptr;
}
