// Starts a program and times it from exec to its first top-level window
// mapped on the X display, then reads its resident memory once it has
// settled, and ends it.
//
//   quev_map_timer SETTLE_MS PROGRAM [ARGS...]
//
// Prints one line: "map_ms=<float> cpu_ms=<float> rss_kb=<int> libs=<int>
// libs_mapped=<int>", cpu_ms being the CPU time all the program's threads had
// used when the window was mapped (steadier than the wall time on a loaded
// machine), libs the shared libraries it had mapped when settled and
// libs_mapped those it had when the window was mapped. Exits 1 when the
// program maps no window within 60 seconds or ends first.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// How many shared libraries `pid` has mapped (files named "*.so" or "*.so.*").
long libraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        const auto name = file.substr(file.rfind('/') + 1);
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) files.insert(file);
    }
    return static_cast<long>(files.size());
}

// User and system time of every thread of `pid` so far, in milliseconds.
double cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);  // utime, stime
        if (i == 15) break;
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SETTLE_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int settle_ms = std::atoi(argv[1]);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // the mask is in force from here

    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("exec");
        ::_exit(127);
    }
    const auto deadline = start + std::chrono::seconds(60);
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    bool exited = false;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                                reinterpret_cast<xcb_map_notify_event_t*>(event)->event == root;
            std::free(event);
            if (!mapped) continue;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double cpu = cpu_ms(pid);
            const long libs_mapped = libraries(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
            const long rss = resident_kb(pid);
            const long libs = libraries(pid);
            end(pid);
            std::printf("map_ms=%.1f cpu_ms=%.1f rss_kb=%ld libs=%ld libs_mapped=%ld\n", ms, cpu, rss, libs,
                        libs_mapped);
            xcb_disconnect(x);
            return 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        exited = ::waitpid(pid, nullptr, WNOHANG) == pid;
        if (left <= 0 || exited || xcb_connection_has_error(x)) break;
        ::poll(&fd, 1, static_cast<int>(std::min<long>(left, 50)));
    }
    std::fprintf(stderr, "%s mapped no window\n", argv[2]);
    if (!exited) end(pid);
    xcb_disconnect(x);
    return 1;
}
