// Starts a program, lets it run for a while and reports what its start and
// idle cost, measured from outside so that the program carries nothing of
// the measurement:
//   peak    the largest resident set of the process (the kernel's own
//           high-water mark, as /usr/bin/time -v reports it)
//   cpu     user + system time of all its threads from exec to the end
//   map     under an X server (DISPLAY set): milliseconds from the fork to
//           the mapping of the program's first top-level window
//   paint   milliseconds from the fork to the first pixels drawn into that
//           window after it was mapped (the DAMAGE extension reports them)
//   server  processor time the X server spent meanwhile (given its pid)
//
//   start_probe [--seconds S] [--server-pid PID] -- PROGRAM [ARG ...]
//
// The program is killed after S seconds (default 3) and its figures printed
// as one line of name=value pairs.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef QNPMSM_PROBE_X
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#endif

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// utime + stime of a process so far, in seconds (clock ticks: 10 ms steps).
std::optional<double> ProcessCpu(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size()) {
        const auto end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (fields.size() < 13) return std::nullopt;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

#ifdef QNPMSM_PROBE_X
// Watches the root window for the program's windows: every window made on
// the root gets a damage object, so the first drawing into the first mapped
// one is seen. Our own Xvfb runs only the program, so every window is its.
class XWatch {
  public:
    bool Open() {
        if (!std::getenv("DISPLAY")) return false;
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Not handed to the program.
        fcntl(xcb_get_file_descriptor(c_), F_SETFD, FD_CLOEXEC);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
        if (ext && ext->present) {
            damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
            free(xcb_damage_query_version_reply(
                c_,
                xcb_damage_query_version(c_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
                nullptr));
        }
        xcb_flush(c_);
        return true;
    }
    ~XWatch() {
        if (c_) xcb_disconnect(c_);
    }
    // Handles what arrives until `until`.
    void RunUntil(Clock::time_point until) {
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                Handle(e);
                free(e);
            }
            const auto now = Clock::now();
            if (now >= until) return;
            const int ms = static_cast<int>(Ms(now, until)) + 1;
            if (poll(&p, 1, ms) < 0 && errno != EINTR) return;
        }
    }
    std::optional<Clock::time_point> mapped, painted;

  private:
    void Handle(xcb_generic_event_t* e) {
        const auto now = Clock::now();
        const int type = e->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (damageEvent_ >= 0 && !c->override_redirect) {
                const xcb_damage_damage_t d = xcb_generate_id(c_);
                xcb_damage_create(c_, d, c->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c_);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!m->override_redirect && !mapped) {
                mapped = now;
                window_ = m->window;
            }
        } else if (damageEvent_ >= 0 && type == damageEvent_) {
            const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            if (mapped && d->drawable == window_ && !painted) painted = now;
        }
    }
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    int damageEvent_ = -1;
};
#endif

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    long serverPid = 0;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string a = argv[first];
        if (a == "--seconds" && first + 1 < argc) {
            seconds = std::atof(argv[++first]);
        } else if (a == "--server-pid" && first + 1 < argc) {
            serverPid = std::atol(argv[++first]);
        } else if (a == "--") {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc || seconds <= 0) {
        std::fprintf(stderr,
                     "usage: start_probe [--seconds S] [--server-pid PID] -- PROGRAM [ARG ...]\n");
        return 2;
    }

#ifdef QNPMSM_PROBE_X
    XWatch x;
    const bool watching = x.Open();
#else
    const bool watching = false;
#endif
    const std::optional<double> server0 =
        serverPid > 0 ? ProcessCpu(serverPid) : std::optional<double>{};

    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    const auto until =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
#ifdef QNPMSM_PROBE_X
    if (watching) x.RunUntil(until);
#endif
    if (!watching) std::this_thread::sleep_until(until);

    kill(pid, SIGKILL);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    std::printf("peak_kb=%ld cpu_s=%.3f", u.ru_maxrss, cpu);
    if (WIFEXITED(status)) std::printf(" exited=%d", WEXITSTATUS(status));
#ifdef QNPMSM_PROBE_X
    if (watching) {
        std::printf(" map_ms=%.1f paint_ms=%.1f", x.mapped ? Ms(t0, *x.mapped) : -1.0,
                    x.painted ? Ms(t0, *x.painted) : -1.0);
    }
#endif
    if (server0) {
        if (const auto server1 = ProcessCpu(serverPid))
            std::printf(" server_cpu_s=%.2f", *server1 - *server0);
    }
    std::printf("\n");
    return 0;
}
