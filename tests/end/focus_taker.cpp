// Plays a real change of the X focus around a program in the virtual X server,
// as another application taken to the front and left again would:
//   morvane_focus_taker <log> <mark> <away ms> -- <program> [<argument>...]
// runs the program as a child; once its log file holds a line with <mark>, a
// window of our own (in the screen's corner, away from the program's window
// and the pointer) takes the X focus for <away ms> of wall time, then the
// focus goes back to the program's window and ours is destroyed. Ends with
// the program's exit code; 3 when the program ended before the mark, 4 when the
// program's window or our own could not be had. Every wait is bounded: the
// mark by the program's life, the windows by kWindowWaitMs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int kWindowWaitMs = 10000;

void Nap(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool LogHolds(const char* path, const char* mark)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str().find(mark) != std::string::npos;
}

// The top-level window whose _NET_WM_PID is `pid` (0: none).
Window WindowOf(Display* display, Window under, pid_t pid, Atom pidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, under, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const bool match = type == XA_CARDINAL && format == 32 && count == 1
            && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        if (match)
            return under;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i)
            found = WindowOf(display, children[i], pid, pidAtom);
        if (children)
            XFree(children);
    }
    return found;
}

// Whether the child has ended (its code in `code`).
bool Ended(pid_t child, int& code)
{
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child)
        return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return true;
}

int Finish(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Takes the focus from `program` for `away` ms and gives it back; false when a
// window could not be had.
bool TakeFocus(Display* display, Window program, int away)
{
    const int screen = DefaultScreen(display);
    Window ours = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 32, 32, 0,
        BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, ours, StructureNotifyMask | FocusChangeMask);
    XStoreName(display, ours, "focus taker");
    // The program holds the focus first, so that taking it is a change it sees.
    XSetInputFocus(display, program, RevertToParent, CurrentTime);
    XMapRaised(display, ours);
    XSync(display, False);
    bool mapped = false;
    for (int waited = 0; waited < kWindowWaitMs && !mapped; waited += 5) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = mapped || event.type == MapNotify;
        }
        if (!mapped)
            Nap(5);
    }
    if (!mapped) {
        std::fprintf(stderr, "focus taker: our window was never mapped\n");
        return false;
    }
    XSetInputFocus(display, ours, RevertToParent, CurrentTime);
    XSync(display, False);
    std::printf("focus taker: the focus taken for %d ms\n", away);
    std::fflush(stdout);
    Nap(away);
    XSetInputFocus(display, program, RevertToParent, CurrentTime);
    XDestroyWindow(display, ours);
    XSync(display, False);
    std::printf("focus taker: the focus given back\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: %s <log> <mark> <away ms> -- <program> [<argument>...]\n", argv[0]);
        return 2;
    }
    const char* log = argv[1];
    const char* mark = argv[2];
    const int away = std::atoi(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    // A window gone meanwhile (the program ended first) is no reason to stop
    // before the program's end: its exit code is the outcome.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!display) {
        std::fprintf(stderr, "focus taker: no X display\n");
        return 4;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return 4;
    if (child == 0) {
        execv(argv[5], argv + 5);
        std::fprintf(stderr, "focus taker: cannot run %s\n", argv[5]);
        _exit(127);
    }
    int code = 0;
    while (!LogHolds(log, mark)) {
        if (Ended(child, code)) {
            std::fprintf(stderr, "focus taker: the program ended (%d) before its log said \"%s\"\n", code, mark);
            return 3;
        }
        Nap(5);
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window program = 0;
    for (int waited = 0; waited < kWindowWaitMs && !program; waited += 5) {
        program = WindowOf(display, DefaultRootWindow(display), child, pidAtom);
        if (!program)
            Nap(5);
    }
    if (!program || !TakeFocus(display, program, away)) {
        if (!program)
            std::fprintf(stderr, "focus taker: no window of the program (pid %d)\n", int(child));
        Finish(child);
        return 4;
    }
    XCloseDisplay(display);
    return Finish(child);
}
