#include "os/copydata.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A window of another program: tag, the program's id, the window's handle there.
constexpr uint64_t kRemoteTag = uint64_t { 1 } << 62;
constexpr uint32_t kMagic = 0x4443564Du; // "MVCD"
constexpr uint32_t kMaxBytes = 16u << 20; // bound of one message's data
constexpr int kReceiveTimeoutMs = 2000; // a peer that stops half-way through a record is dropped

struct CopyDataState {
    std::string folder; // empty until first needed
    bool folderSet = false;
    int listener = -1;
    std::vector<HWND> published;
    int serving = 0;
};

CopyDataState& State()
{
    static auto* state = new CopyDataState;
    return *state;
}

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

const std::string& Folder()
{
    CopyDataState& s = State();
    if (s.folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string base;
        if (runtime && *runtime) {
            base = std::string(runtime) + "/morvane";
        } else {
            const char* tmp = std::getenv("TMPDIR");
            base = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-" + std::to_string(geteuid());
        }
        s.folder = MakePrivateFolder(base) ? base : std::string();
    }
    return s.folder;
}

uint32_t ProcessOf(HWND window)
{
    return static_cast<uint32_t>((reinterpret_cast<uint64_t>(window) >> 32) & 0x3FFFFFFFu);
}

HWND LocalOf(HWND window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(reinterpret_cast<uint64_t>(window) & 0xFFFFFFFFu));
}

HWND RemoteHandle(uint32_t pid, uint32_t local)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(kRemoteTag | (uint64_t { pid } << 32) | local));
}

bool IsTagged(HWND window)
{
    return (reinterpret_cast<uint64_t>(window) >> 62) == 1;
}

std::string SocketPath(uint32_t pid)
{
    return Folder() + "/" + std::to_string(pid) + ".sock";
}

std::string WindowPath(uint32_t pid, uint32_t local)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%u.%08x.win", pid, local);
    return Folder() + name;
}

// A program that has ended but not yet been waited for counts as gone.
bool ProcessAlive(uint32_t pid)
{
    if (pid == 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return true;
    char line[512] = {};
    size_t got = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[got] = 0;
    const char* close = std::strrchr(line, ')');
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

bool SameUser(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// Reads exactly `size` bytes, giving up when the peer is silent for the receive timeout.
bool ReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd { fd, POLLIN, 0 };
        int ready = poll(&pfd, 1, kReceiveTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutU64(std::vector<unsigned char>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

uint32_t GetU32(const unsigned char* p)
{
    return uint32_t { p[0] } | uint32_t { p[1] } << 8 | uint32_t { p[2] } << 16 | uint32_t { p[3] } << 24;
}

uint64_t GetU64(const unsigned char* p)
{
    return uint64_t { GetU32(p) } | uint64_t { GetU32(p + 4) } << 32;
}

void StopListening();

void StartListening()
{
    CopyDataState& s = State();
    if (s.listener >= 0 || Folder().empty())
        return;
    std::string path = SocketPath(static_cast<uint32_t>(getpid()));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return;
    }
    s.listener = fd;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            CopyDataState& st = State();
            std::vector<HWND> windows = st.published;
            for (HWND w : windows)
                OsCopyDataWithdraw(w);
            StopListening();
        });
    }
}

void StopListening()
{
    CopyDataState& s = State();
    if (s.listener < 0)
        return;
    close(s.listener);
    s.listener = -1;
    unlink(SocketPath(static_cast<uint32_t>(getpid())).c_str());
}

// A message frame: magic, target window (the receiver's handle), message,
// wParam, dwData, byte count, the bytes. The answer: the result, 8 bytes.
constexpr size_t kHeaderSize = 4 + 8 + 4 + 8 + 8 + 4;

void ServeConnection(int fd)
{
    unsigned char header[kHeaderSize];
    if (!SameUser(fd) || !ReadAll(fd, header, sizeof header) || GetU32(header) != kMagic)
        return;
    HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(GetU64(header + 4)));
    UINT message = GetU32(header + 12);
    WPARAM wParam = static_cast<WPARAM>(GetU64(header + 16));
    uint64_t dwData = GetU64(header + 24);
    uint32_t count = GetU32(header + 32);
    if (message != WM_COPYDATA || count > kMaxBytes)
        return;
    std::vector<unsigned char> bytes(count);
    if (count && !ReadAll(fd, bytes.data(), count))
        return;
    LRESULT result = 0;
    if (!IsTagged(target) && IsWindow(target)) {
        COPYDATASTRUCT block { static_cast<uintptr_t>(dwData), count, count ? bytes.data() : nullptr };
        result = SendMessageA(target, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&block));
    }
    std::vector<unsigned char> answer;
    PutU64(answer, static_cast<uint64_t>(result));
    WriteAll(fd, answer.data(), answer.size());
}

bool ServeOne()
{
    CopyDataState& s = State();
    if (s.listener < 0)
        return false;
    int fd = accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    ++s.serving;
    ServeConnection(fd);
    --s.serving;
    close(fd);
    return true;
}

struct Entry {
    HWND handle;
    std::string title;
};

// Every top-level window of the user: this program's, then the others' by program and handle.
std::vector<Entry> AllWindows()
{
    std::vector<Entry> out;
    HWND local[256];
    int n = OsTopLevelWindows(local, 256);
    for (int i = 0; i < n; ++i) {
        char title[256];
        GetWindowTextA(local[i], title, sizeof title);
        out.push_back({ local[i], title });
    }
    const std::string& folder = Folder();
    if (folder.empty())
        return out;
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> remote;
    if (DIR* dir = opendir(folder.c_str())) {
        uint32_t self = static_cast<uint32_t>(getpid());
        while (dirent* e = readdir(dir)) {
            unsigned pid = 0, handle = 0;
            char tail[8] = {};
            if (std::sscanf(e->d_name, "%u.%8x.%3s", &pid, &handle, tail) != 3 || std::strcmp(tail, "win") != 0
                || pid == self)
                continue;
            std::string path = folder + "/" + e->d_name;
            if (!ProcessAlive(pid)) {
                unlink(path.c_str());
                continue;
            }
            remote.push_back({ { pid, handle }, path });
        }
        closedir(dir);
    }
    std::sort(remote.begin(), remote.end());
    for (const auto& [key, path] : remote) {
        char title[256] = {};
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        ssize_t got = read(fd, title, sizeof title - 1);
        close(fd);
        title[got > 0 ? got : 0] = '\0';
        out.push_back({ RemoteHandle(key.first, key.second), title });
    }
    return out;
}

} // namespace

bool OsIsRemoteWindow(HWND window)
{
    return IsTagged(window) && ProcessOf(window) != static_cast<uint32_t>(getpid());
}

HWND OsGlobalWindowHandle(HWND window)
{
    if (!window || IsTagged(window))
        return window;
    StartListening();
    return RemoteHandle(static_cast<uint32_t>(getpid()),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

// A handle of this program in its remote form is the local window.
static HWND Resolve(HWND window)
{
    if (IsTagged(window) && ProcessOf(window) == static_cast<uint32_t>(getpid()))
        return LocalOf(window);
    return window;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    (void)className; // the class is not published: a window of any class matches
    for (const Entry& e : AllWindows())
        if (!windowName || e.title == windowName)
            return e.handle;
    return nullptr;
}

HWND GetWindow(HWND window, UINT command)
{
    std::vector<Entry> all = AllWindows();
    if (command == GW_HWNDFIRST)
        return all.empty() ? nullptr : all.front().handle;
    if (command != GW_HWNDNEXT)
        return nullptr;
    window = Resolve(window);
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i].handle == window)
            return all[i + 1].handle;
    return nullptr;
}

void OsCopyDataPublish(HWND window, const char* title)
{
    if (Folder().empty())
        return;
    CopyDataState& s = State();
    if (std::find(s.published.begin(), s.published.end(), window) == s.published.end())
        s.published.push_back(window);
    StartListening();
    uint32_t local = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::string path = WindowPath(static_cast<uint32_t>(getpid()), local);
    std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    size_t length = std::min<size_t>(std::strlen(title ? title : ""), 255);
    bool ok = write(fd, title ? title : "", length) == static_cast<ssize_t>(length);
    close(fd);
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

void OsCopyDataWithdraw(HWND window)
{
    CopyDataState& s = State();
    auto it = std::find(s.published.begin(), s.published.end(), window);
    if (it == s.published.end())
        return;
    s.published.erase(it);
    unlink(WindowPath(static_cast<uint32_t>(getpid()), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)))
               .c_str());
}

void OsCopyDataServe()
{
    while (ServeOne()) { }
}

LRESULT OsCopyDataSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA || !lParam || Folder().empty())
        return 0;
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (block->cbData > kMaxBytes || (block->cbData && !block->lpData))
        return 0;
    uint32_t pid = ProcessOf(window);
    if (!ProcessAlive(pid))
        return 0;
    StartListening(); // the peer may answer to us from its handler
    std::string path = SocketPath(pid);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !SameUser(fd)) {
        close(fd);
        return 0;
    }
    HWND sender = reinterpret_cast<HWND>(wParam);
    if (sender && IsWindow(sender))
        wParam = reinterpret_cast<WPARAM>(OsGlobalWindowHandle(sender));
    std::vector<unsigned char> frame;
    PutU32(frame, kMagic);
    PutU64(frame, reinterpret_cast<uint64_t>(window) & 0xFFFFFFFFu);
    PutU32(frame, message);
    PutU64(frame, wParam);
    PutU64(frame, block->dwData);
    PutU32(frame, block->cbData);
    if (block->cbData)
        frame.insert(frame.end(), static_cast<const unsigned char*>(block->lpData),
            static_cast<const unsigned char*>(block->lpData) + block->cbData);
    LRESULT result = 0;
    if (WriteAll(fd, frame.data(), frame.size())) {
        // Wait for the answer, serving the messages sent to us meanwhile. The wait
        // ends with the answer, or when the peer closes or dies.
        for (;;) {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { State().listener, POLLIN, 0 } };
            int ready = poll(fds, State().listener >= 0 ? 2 : 1, 100);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0 && (fds[1].revents & POLLIN))
                ServeOne();
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                unsigned char answer[8];
                if (ReadAll(fd, answer, sizeof answer))
                    result = static_cast<LRESULT>(GetU64(answer));
                break;
            }
            if (ready == 0 && !ProcessAlive(pid))
                break;
        }
    }
    close(fd);
    return result;
}

int OsCopyDataWindowText(HWND window, LPSTR text, int size)
{
    if (!text || size <= 0)
        return 0;
    text[0] = '\0';
    for (const Entry& e : AllWindows())
        if (e.handle == window) {
            size_t n = std::min(e.title.size(), static_cast<size_t>(size - 1));
            std::memcpy(text, e.title.data(), n);
            text[n] = '\0';
            return static_cast<int>(n);
        }
    return 0;
}

bool OsCopyDataIsWindow(HWND window)
{
    uint32_t pid = ProcessOf(window);
    if (!ProcessAlive(pid) || Folder().empty())
        return false;
    return access(WindowPath(pid, static_cast<uint32_t>(reinterpret_cast<uint64_t>(window) & 0xFFFFFFFFu)).c_str(),
               F_OK)
        == 0;
}

void OsSetCopyDataFolder(const char* folder)
{
    CopyDataState& s = State();
    std::vector<HWND> windows = s.published;
    for (HWND w : windows)
        OsCopyDataWithdraw(w);
    StopListening();
    s.folder = folder && *folder && MakePrivateFolder(folder) ? std::string(folder) : std::string();
    if (!folder || !*folder)
        s.folder.clear(); // found again at first use
    for (HWND w : windows) {
        char title[256];
        GetWindowTextA(w, title, sizeof title);
        OsCopyDataPublish(w, title);
    }
}
