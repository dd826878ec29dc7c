// Times how soon programs put their first window on an X display, alternating them run by run:
//   window_start [--runs N] NAME=COMMAND...   (DISPLAY names the display)
// For each start: the milliseconds until the window is mapped, and until it shows text (its
// image holds three colours or more: the face and a glyph's edge, where a window not yet painted
// holds one). Prints each one's medians, and its ratios to the first named.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Contender {
    std::string name, command;
    std::vector<double> mapped, painted;
};

bool showsText(Display* display, Window window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < a.height && colours.size() < 3; ++y)
        for (int x = 0; x < a.width && colours.size() < 3; ++x) colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() >= 3;
}

// One start: the program is ended once its window shows text, or after ten seconds.
void startOnce(Display* display, Contender& c) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);  // no event of an earlier start is left
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + c.command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Window window = 0;
    while (!window && msSince(start) < 10000) {
        if (!XPending(display)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify && !e.xmap.override_redirect) window = e.xmap.window;
    }
    const double mapped = msSince(start);
    while (window && !showsText(display, window) && msSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double painted = msSince(start);
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    if (!window || painted >= 10000) throw std::runtime_error(c.name + ": no window with text within 10 s");
    c.mapped.push_back(mapped);
    c.painted.push_back(painted);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    std::vector<Contender> all;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (const auto eq = arg.find('='); eq != std::string::npos && eq > 0)
            all.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}});
        else {
            std::fprintf(stderr, "usage: window_start [--runs N] NAME=COMMAND...\n");
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (all.empty() || !display) {
        std::fprintf(stderr, all.empty() ? "window_start: nothing to start\n" : "window_start: no display\n");
        return 2;
    }
    try {
        for (Contender& c : all) startOnce(display, c);  // a first start of each, not counted: the files cached
        for (Contender& c : all) c.mapped.clear(), c.painted.clear();
        for (int run = 0; run < runs; ++run)
            for (std::size_t k = 0; k < all.size(); ++k) startOnce(display, all[(k + std::size_t(run)) % all.size()]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "window_start: %s\n", failure.what());
        return 1;
    }
    const double peerMapped = median(all.front().mapped), peerPainted = median(all.front().painted);
    std::printf("medians of %d alternated starts, ms from the start of the process\n", runs);
    std::printf("%-24s %9s %9s %11s %11s\n", "program", "mapped", "text", "mapped/", "text/");
    for (const Contender& c : all) {
        const double m = median(c.mapped), p = median(c.painted);
        std::printf("%-24s %9.1f %9.1f %11.3f %11.3f\n", c.name.c_str(), m, p, m / peerMapped, p / peerPainted);
    }
    std::printf("(ratios to %s)\n", all.front().name.c_str());
    XCloseDisplay(display);
    return 0;
}
