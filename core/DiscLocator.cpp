// The disc locator: finds the drive whose volume label names a game disc, and
// asks the player to insert it when no drive carries it.
#include "core/Core.h"
#include "log/Log.h"
#include "os/fs.h"
#include "os/kernel.h"
#include "os/msgbox.h"
#include "platform/Input.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Between two searches of a waiting prompt.
constexpr DWORD kPromptPollMs = 100;

} // namespace

// Turns a disc index into the drive holding that disc and hands the drive to the file manager.
// WaitForDisc first searches quietly through FindDiscDrive, which compares volume labels with the
// one DiscLabel builds. When that fails it keeps asking, inside the game window through
// RunDiscPrompt or else with a system message box, until the disc turns up or the player gives up.
// Drives count from A as 0, and since the label search starts at C, 0 is free to mean "not found".
// s_promptRunning keeps a request made during a prompt from opening a second one.
int CCore::FindCdRomDrive()
{
    char root[] = "X:\\";
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        root[0] = letter;
        if (GetDriveTypeA(root) == DRIVE_CDROM)
            return letter - 'A';
    }
    // With no CD-ROM drive from C to Z the answer is 2, the index of C.
    return 2;
}

const char* CCore::DiscLabel(int disc, bool secondSearch) const
{
    // One static buffer serves all calls, so the next call overwrites the text behind an earlier
    // pointer. Disc 2 with the code "FR" gives "MIRASE3_CD2"; the DVD label has no number, so
    // there the disc makes no difference.
    static char label[64];
    std::string code;
    const_cast<CCore*>(this)->GetMemoVar("LOC", code);
    const char* format;
    if (m_dvdMode)
        format = "MIRAS3";
    else if (secondSearch || code == "US")
        format = "VOR_CD%d";
    else if (code == "FR")
        format = "MIRASE3_CD%d";
    else if (code == "SP")
        format = "MIRASO3_CD%d";
    else
        format = "MIRAS3_CD%d";
    snprintf(label, sizeof label, format, disc);
    return label;
}

int CCore::SearchDrives(const char* label) const
{
    char root[] = "c:\\";
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        root[0] = letter;
        char volume[260];
        if (GetVolumeInformationA(root, volume, sizeof volume, nullptr, nullptr, nullptr, nullptr, 0)
            && strcmp(volume, label) == 0)
            return letter - 'a';
    }
    return 0;
}

int CCore::FindDiscDrive(int disc)
{
    int drive = SearchDrives(DiscLabel(disc, false));
    // Only "UK" has a second label to try: for disc 1 the search is for "MIRAS3_CD1", then for
    // "VOR_CD1".
    if (drive == 0 && !m_dvdMode) {
        std::string code;
        GetMemoVar("LOC", code);
        if (code == "UK")
            drive = SearchDrives(DiscLabel(disc, true));
    }
    return drive;
}

void CCore::RunDiscPrompt(int disc)
{
    m_window.Clear(CColor(0, 0, 0, 0), false);
    Flip();
    m_discPrompt = true;
    m_wantedDisc = disc;
    ShowMessageTBox(nullptr, GetInsertDiscText(disc), false, false, SCRIPT_NO_HANDLE);
    m_discWaitPause = true;
    bool cursorWasVisible = IsCursorVisible();
    ShowCursor(false);
    // No disc number equals -1, as they start at 1. Quitting puts -1 back, which WaitForDisc reads
    // as failure.
    m_foundDisc = -1;
    bool quit = false;
    while (m_foundDisc != m_wantedDisc) {
        RunFrame();
        // The window keeps answering while the prompt waits; quitting ends the wait.
        if (!DXPumpWhileWaiting()) {
            quit = true;
            break;
        }
        if (FindDiscDrive(disc) != 0)
            m_foundDisc = disc;
        else
            Sleep(kPromptPollMs);
    }
    if (!quit)
        Sleep(1000);
    CloseMessageBox();
    m_discPrompt = false;
    m_discWaitPause = false;
    ShowCursor(cursorWasVisible);
    if (quit)
        m_foundDisc = -1;
}

bool CCore::WaitForDisc(BYTE discIndex, void* context)
{
    CCore* core = static_cast<CCore*>(context);
    int disc = discIndex + 1;
    if (core->m_devMode)
        return false;
    if (int drive = core->FindDiscDrive(disc)) {
        core->m_fileManager.SetDiscDrive(BYTE(disc), BYTE(drive));
        return true;
    }
    if (s_promptRunning) {
        core->m_wantedDisc = disc;
        return true;
    }
    s_promptRunning = true;
    core->ShowCursor(true);
    core->SetCursor(14);
    core->m_spritesAndZonesReenable = false;

    int drive = 0;
    if (core->m_windowHandle && IsWindow(core->m_windowHandle)) {
        core->RunDiscPrompt(disc);
        if (core->m_foundDisc != disc) {
            s_promptRunning = false;
            return false;
        }
        // The prompt reports a disc number, not a drive, so the drive is looked up again.
        drive = core->FindDiscDrive(disc);
    } else {
        for (;;) {
            int answer = MessageBoxA(nullptr, core->GetInsertDiscText(disc), core->GetWindowTitle(),
                MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (answer == IDCANCEL) {
                core->ExitGame();
                s_promptRunning = false;
                return false;
            }
            drive = core->FindDiscDrive(disc);
            if (drive)
                break;
            Sleep(kPromptPollMs);
        }
    }
    core->m_fileManager.SetDiscDrive(BYTE(disc), BYTE(drive));
    s_promptRunning = false;
    return true;
}
