// Starts a program, watches the X server for its window "Velmora — Kavento" to show page
// content (dark text on the page, not the blank view or the unpainted window), then sums the
// proportional memory of the program and every process it started.
//
//   shell-paint-probe <settle-ms> <program> [args...]
// prints: first_paint_ms=<ms> pss_kb=<kB>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Compared byte for byte with strcmp, so the program's title must match exactly.
constexpr const char* kTitle = "Velmora — Kavento";

// Searches depth first from w and returns the first window whose UTF-8 _NET_WM_NAME equals kTitle,
// or 0 if none does. The search stops at the first match.
Window find_window(Display* d, Window w, Atom net_name, Atom utf8) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* prop = nullptr;
    if (XGetWindowProperty(d, w, net_name, 0, 256, False, utf8, &type, &format, &n, &after,
                           &prop) == Success &&
        prop != nullptr) {
        bool match = std::strcmp(reinterpret_cast<char*>(prop), kTitle) == 0;
        XFree(prop);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // When the query fails, for example because the window has gone, this branch yields 0.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_window(d, children[i], net_name, utf8);
    if (children) XFree(children);
    return found;
}

// Returning 0 from this handler keeps Xlib from ending the probe on an error.
int x_error(Display*, XErrorEvent*) {
    return 0;
}  // a window may vanish between calls

// Takes the whole window and samples every second pixel in each direction. It counts pixels whose
// luma falls between 3 and 109, and 40 or more such pixels count as content. For example, pixel
// 0x404040 gives (64*299+64*587+64*114)/1000 = 64, which counts as dark. Near-black (luma 0 to 2)
// and light pixels do not count.
bool painted(Display* d, Window w) {
    XWindowAttributes attrs;
    // A window that is not viewable cannot be read, so it counts as not painted.
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return false;
    XImage* img = XGetImage(d, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (img == nullptr) return false;
    int dark = 0;
    for (int y = 0; y < attrs.height; y += 2)
        for (int x = 0; x < attrs.width; x += 2) {
            unsigned long p = XGetPixel(img, x, y);
            int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            int luma = (r * 299 + g * 587 + b * 114) / 1000;
            if (luma > 2 && luma < 110) ++dark;
        }
    XDestroyImage(img);
    return dark >= 40;
}

// Maps each pid to its parent pid from /proc/<pid>/stat. Parsing starts after the last ')',
// because the command name in parentheses may itself hold spaces or ')'. Entries that are not
// numbers give 0 and are skipped.
std::map<int, int> parents() {
    std::map<int, int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        int pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state;
        int ppid;
        if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2) out[pid] = ppid;
    }
    return out;
}

// Returns the Pss figure in kB from smaps_rollup, or 0 if the file cannot be read or has no Pss
// line.
long pss_kb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    std::string unit;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        // Skips the rest of the line, so only keys are compared.
        std::getline(in, unit);
    }
    return 0;
}

// Repeats passes over one snapshot of the process table, adding any pid whose parent is already in
// the set, until a pass adds nothing. The passes repeat because the map's order can place a child
// before its parent.
long tree_pss_kb(int root) {
    auto pp = parents();
    std::set<int> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : pp)
            if (tree.count(ppid) && tree.insert(pid).second) grew = true;
    }
    long sum = 0;
    for (int pid : tree) sum += pss_kb(pid);
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell-paint-probe <settle-ms> <program> [args...]\n");
        return 2;
    }
    int settle_ms = std::atoi(argv[1]);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "shell-paint-probe: no display\n");
        return 1;
    }
    XSetErrorHandler(x_error);
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);

    auto start = Clock::now();
    // The clock starts before fork, so the time includes the program's launch.
    pid_t child = fork();
    if (child == 0) {
        // The child gets its own process group, so kill(-child) also reaches processes it starts
        // in that group.
        setpgid(0, 0);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    double first_paint = -1;
    Window w = 0;
    // Polls every 4 ms for up to 30 s. The window is searched for until it is found; after that,
    // only its paint is checked.
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (!w) w = find_window(d, DefaultRootWindow(d), net_name, utf8);
        if (w && painted(d, w)) {
            first_paint = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    long pss = 0;
    // Memory is measured only after a paint and a settle delay.
    if (first_paint >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        pss = tree_pss_kb(child);
    }
    kill(-child, SIGTERM);
    kill(child, SIGTERM);
    int status;
    waitpid(child, &status, 0);
    // WebKit's helper processes end once their parent's sockets close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XCloseDisplay(d);
    // The cleanup runs before the failure is reported, so even a run that never painted leaves no
    // child behind.
    if (first_paint < 0) {
        std::fprintf(stderr, "shell-paint-probe: %s never painted\n", argv[2]);
        return 1;
    }
    std::printf("first_paint_ms=%.1f pss_kb=%ld\n", first_paint, pss);
    return 0;
}
