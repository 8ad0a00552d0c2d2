// qnpmsm-sim as a program: started for each test, talked to over loopback
// TCP and over its real pseudo-terminal by small clients here, stopped by a
// signal. Every wait is bounded.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/frames.h"
#include "sim_helpers.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using simtest::F;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts off the fraction, so 299.9 ms counts as 299 and fails a check for at least 300. In ReadUpTo
// it ends the wait up to a millisecond early.
long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A folder of this test's own, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qnpmsm-sim-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    // The tests declare the folder before the Sim that uses it. Destruction runs the other way
    // round, so the simulator is gone before its log and link are removed.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Reads until `n` bytes came, the peer closed, or the time is up.
Bytes ReadUpTo(int fd, std::size_t n, std::chrono::milliseconds timeout, bool* closed = nullptr) {
    Bytes out;
    const auto end = Clock::now() + timeout;
    // The loop ends as soon as `n` bytes are in, without looking further. A close right after them
    // is therefore not noticed, and tests that expect one call again for a single byte.
    while (out.size() < n) {
        const auto left = Ms(end - Clock::now());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // Time up or an interrupted wait: the top of the loop looks at the deadline and decides.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buf[4096];
        // Never asks for more than is still missing, so bytes past `n` stay in the line for the
        // next call.
        const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (got == 0) {
            if (closed) *closed = true;
            break;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // An error such as a connection reset counts as closed, like the end of the stream
            // above.
            if (closed) *closed = true;
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

// The first read that brings anything, within the time.
Bytes ReadOnce(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    // An empty result means time up, a closed line or an error alike. Callers that must tell them
    // apart need ReadUpTo with `closed`, or Sim::Exited as in Launch.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
    std::uint8_t buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    return got > 0 ? Bytes(buf, buf + got) : Bytes{};
}

// write may take only a part, so it goes on from where the last one stopped. A failed assertion
// leaves only this function; the calling test runs on.
void WriteAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<std::size_t>(n);
    }
}

// Joins the texts with nothing between them. The last one may be an incomplete frame, which
// TcpReassemblesFramesAndAnswersInOrder uses to end a write in the middle of a request.
Bytes Frames(std::initializer_list<const char*> hex) {
    Bytes out;
    for (const char* h : hex) {
        const auto f = F(h);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Byte 0 and 1 of every frame in a reply.
std::vector<std::string> Headers(const Bytes& b, std::size_t from = 0) {
    std::vector<std::string> out;
    // Steps by whole frames of 8 bytes and drops a shorter rest. `from` skips leading noise: with
    // 3, the frames begin at bytes 3, 11, 19 and so on.
    for (std::size_t i = from; i + 8 <= b.size(); i += 8)
        out.push_back(qn::FrameHex(std::span(b.data() + i, 2)));
    return out;
}

// The headers of one live reply in the order they must come. Eight frames of 8 bytes are the 64
// that the tests read for each such request, or 128 in adapter records of 16.
std::vector<std::string> LiveHeaders(int card) {
    std::vector<std::string> out;
    for (int code : {0x86, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90}) {
        const std::uint8_t h[2] = {static_cast<std::uint8_t>(card),
                                   static_cast<std::uint8_t>(code)};
        out.push_back(qn::FrameHex(h));
    }
    return out;
}

// The simulator as a child process.
class Sim {
  public:
    // A child still running, for instance after a failed assertion, is killed and then waited for
    // so that no zombie remains. Exited sets pid_ to -1 once it has reaped the child, so a process
    // number that is no longer ours is not signalled here.
    ~Sim() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Starts it and waits (at most 10 s) for its ready line.
    void Launch(const std::vector<std::string>& args) {
        // The child's standard output becomes the write end of this pipe and the parent reads the
        // ready line from the other end.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            // The pointers borrow from QNPMSM_SIM and from `args`, which both live until execv
            // replaces the process. execv wants pointers to non-const characters, hence the casts.
            std::vector<char*> argv{const_cast<char*>(QNPMSM_SIM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv(QNPMSM_SIM, argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent has closed its own write end just before. Otherwise the pipe would never
        // report its end when the child dies, since a writer would still be open here.
        out_ = pipeFds[0];
        const auto end = Clock::now() + 10s;
        while (ready.find('\n') == std::string::npos && Clock::now() < end) {
            const Bytes b = ReadOnce(out_, 100ms);
            ready.append(b.begin(), b.end());
            // Asks about an exit only when nothing was read, so the text a dying child leaves in
            // the pipe is collected first and shows up in the message below.
            if (b.empty() && Exited(0ms)) break;
        }
        ASSERT_NE(ready.find('\n'), std::string::npos) << "no ready line: " << ready;
        // Keeps the first line without its newline; anything read after it is dropped.
        ready.resize(ready.find('\n'));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(ready, m, std::regex("tcp=127\\.0\\.0\\.1:(\\d+)")));
        // Launched with port 0, the simulator reports here the port it really got. The tests
        // connect to this one, so they need no fixed port that might be taken.
        port = std::stoi(m[1]);
        // The word pty= appears only when a pseudo-terminal was asked for; otherwise `pty` stays
        // empty.
        if (std::regex_search(ready, m, std::regex("pty=(\\S+)"))) pty = m[1];
    }

    // Runs it to its end without a ready line (for refusals); its exit code.
    int RunToEnd(const std::vector<std::string>& args) {
        // There is no pipe in this variant: the texts of refusals and of --help go to /dev/null
        // and do not mix with the test's output.
        pid_ = ::fork();
        if (pid_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::vector<char*> argv{const_cast<char*>(QNPMSM_SIM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(QNPMSM_SIM, argv.data());
            ::_exit(127);
        }
        // -1 means it was still running after 10 s; the destructor then kills it. Since -1 is not
        // a code any caller expects, a simulator that accepts what it should refuse fails the
        // test. A program that could not be started gives 127.
        return Exited(10s) ? code_ : -1;
    }

    // Sends the signal and waits (at most 5 s); the exit code, -1 if none.
    int Stop(int sig = SIGTERM) {
        ::kill(pid_, sig);
        // An exit within the time has been reaped by Exited, so the destructor has no process left
        // to kill.
        return Exited(5s) ? code_ : -1;
    }

    pid_t pid() const { return pid_; }

    std::string ready;
    int port = 0;
    std::string pty;

  private:
    // waitpid has no timeout of its own, so this asks without blocking every 10 ms. The deadline
    // is looked at after the question, so even 0 ms asks once, as Launch needs.
    bool Exited(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Death by a signal becomes 128 plus its number, as shells report it: 143 for
                // SIGTERM. It can therefore not be mistaken for the codes 0, 1 and 2 that the
                // program returns itself.
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Above 0 only while there is a child that has not been reaped.
    pid_t pid_ = -1;
    int out_ = -1;
    // Means something only after Exited has returned true.
    int code_ = -1;
};

// Owns one descriptor and closes it at the end of its scope. Copying it would close the number
// twice, so it is passed by reference or held by pointer.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Fills a caller's Fd instead of returning one, because the ASSERT macros work only in functions
// returning void. Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when it fails.
void ConnectTcp(Fd& s, int port) {
    // Closed on exec, so a simulator started later does not inherit this connection and hold it
    // open after the test has closed it.
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s.fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
        << std::strerror(errno);
}

// Opens the line raw, at `speed` when given, as a serial port client does.
void OpenSerial(Fd& s, const std::string& path, speed_t speed = 0) {
    // O_NOCTTY keeps the simulator's terminal from becoming the controlling terminal of the test
    // process.
    s.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(s.fd, 0) << path << ": " << std::strerror(errno);
    termios t{};
    ASSERT_EQ(::tcgetattr(s.fd, &t), 0);
    ::cfmakeraw(&t);
    // Speed 0 means leave the rate as it is; tests that depend on the pace name one.
    if (speed != 0) {
        ASSERT_EQ(::cfsetspeed(&t, speed), 0);
    }
    ASSERT_EQ(::tcsetattr(s.fd, TCSANOW, &t), 0);
}

// The frames carried in bytes 9 to 16 of adapter records.
Bytes Unwrap(const Bytes& records) {
    Bytes frames;
    // Whole records of 16 only; a shorter rest is dropped, so callers check the total size first
    // or compare all the headers.
    for (std::size_t i = 0; i + 16 <= records.size(); i += 16) {
        EXPECT_EQ(records[i], 0xAA) << "record at " << i;
        frames.insert(frames.end(), records.begin() + i + 8, records.begin() + i + 16);
    }
    return frames;
}

// Asks card 1 for its live values, answered by the eight frames of LiveHeaders(1). The third byte
// selects the group: 08 gives the live values, 64 the stored parameters.
const Bytes kReadLive1 = Frames({"01 88 08 00 00 00 00 00"});

}  // namespace

TEST(SimEndpoints, TcpReassemblesFramesAndAnswersInOrder) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0"}));
    EXPECT_NE(sim.port, 0);
    Fd c;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));

    // One request in two writes.
    WriteAll(c.fd, {kReadLive1.begin(), kReadLive1.begin() + 3});
    // Long enough for the three bytes to arrive alone, yet far below the 700 ms of silence that
    // TcpSilenceStartsANewFrame uses to have a partial frame dropped.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ReadOnce(c.fd, 0ms).empty()) << "a partial frame is not answered";
    WriteAll(c.fd, {kReadLive1.begin() + 3, kReadLive1.end()});
    EXPECT_EQ(Headers(ReadUpTo(c.fd, 64, 5s)), LiveHeaders(1));

    // Two requests in one write, and a frame split over the end of it.
    Bytes two = Frames({"02 88 64 00 00 00 00 00", "03 88 08 00 00 00 00 00", "04 88 08 00"});
    // 20 bytes: two whole requests and the first half of a third, which must wait without spoiling
    // the replies to the other two.
    WriteAll(c.fd, two);
    const Bytes reply = ReadUpTo(c.fd, 128, 5s);
    // A parameter reply also has eight frames, so the two replies make 128 bytes, card 2's
    // complete before card 3's begins.
    std::vector<std::string> expected = {"02 80", "02 81", "02 82", "02 83",
                                         "02 84", "02 85", "02 B0", "02 B1"};
    for (const auto& h : LiveHeaders(3)) expected.push_back(h);
    EXPECT_EQ(Headers(reply), expected);
    // The missing half of card 4's request. It is only answered if the four bytes above were kept.
    WriteAll(c.fd, {0, 0, 0, 0});
    EXPECT_EQ(Headers(ReadUpTo(c.fd, 64, 5s)), LiveHeaders(4));
}

TEST(SimEndpoints, PtyAnswersThroughItsLink) {
    TempDir dir;
    const std::string link = dir / "sim.pty";
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--pty", link}));
    ASSERT_NE(sim.pty, "");
    EXPECT_NE(sim.ready.find("link=" + link), std::string::npos) << sim.ready;
    char target[256] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and one byte is held back, so
    // the text ends properly.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.pty);

    Fd s;
    ASSERT_NO_FATAL_FAILURE(OpenSerial(s, link));
    WriteAll(s.fd, Frames({"02 88 64 00 00 00 00 00"}));
    const Bytes params = ReadUpTo(s.fd, 64, 5s);
    ASSERT_EQ(params.size(), 64u);
    // Bytes 8 to 15 are the second frame of the reply.
    EXPECT_EQ(qn::FrameHex(std::span(params.data() + 8, 8)), "02 81 02 00 00 00 00 00");
    WriteAll(s.fd, kReadLive1);
    EXPECT_EQ(Headers(ReadUpTo(s.fd, 64, 5s)), LiveHeaders(1));
}

TEST(SimEndpoints, CardsAreSharedAndRepliesGoToTheAsker) {
    TempDir dir;
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--pty", dir / "sim.pty"}));
    Fd a, b, s;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(a, sim.port));
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(b, sim.port));
    // Opened by the device name itself, where the test above goes through the link; either way has
    // to lead to the same line.
    ASSERT_NO_FATAL_FAILURE(OpenSerial(s, sim.pty));

    const auto started = Clock::now();
    WriteAll(s.fd, Frames({"02 46 FF 00 00 00 00 00"}));  // start card 2 over the serial line
    std::this_thread::sleep_for(300ms);
    WriteAll(a.fd, Frames({"02 88 08 00 00 00 00 00"}));
    const Bytes live = ReadUpTo(a.fd, 64, 5s);
    ASSERT_EQ(live.size(), 64u);
    // The speed below is only worth checking if at least this much time has really gone by since
    // the start command.
    ASSERT_GE(Ms(Clock::now() - started), 300);
    EXPECT_EQ(qn::FrameHex(std::span(live.data(), 8)), "02 86 52 55 4E 49 4E 47");  // RUNING
    // The model runs on the clock: 0.3 s after the start the motor turns.
    const int rpm = static_cast<std::int16_t>(live[7 * 8 + 4] | live[7 * 8 + 5] << 8);
    // The speed is a signed 16-bit value, low byte first, in bytes 4 and 5 of the eighth frame,
    // which are bytes 60 and 61 of the reply. C4 09 there would be 2500.
    EXPECT_GT(rpm, 100);

    // Client b never asked for anything and the serial line only sent a start. The 200 ms wait
    // gives a misdirected reply the time to show up.
    EXPECT_TRUE(ReadUpTo(b.fd, 1, 200ms).empty()) << "another client got a reply";
    EXPECT_TRUE(ReadUpTo(s.fd, 1, 200ms).empty()) << "a start is not answered";
    WriteAll(s.fd, Frames({"02 46 00 00 00 00 00 00"}));
}

TEST(SimEndpoints, StopsCleanlyOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const std::string link = dir / "sim.pty";
        Sim sim;
        ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--pty", link, "--log", dir / "log"}));
        Fd c;
        ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));
        WriteAll(c.fd, kReadLive1);
        // A full reply in hand shows that the connection is being served when the signal comes,
        // not merely waiting to be accepted.
        ASSERT_EQ(ReadUpTo(c.fd, 64, 5s).size(), 64u);
        // Exit code 0 means the signal was handled; dying of it would give 143 for SIGTERM or 130
        // for SIGINT.
        EXPECT_EQ(sim.Stop(sig), 0);
        struct stat st {};
        // lstat looks at the link itself. stat would follow it and fail as well for a link left
        // behind that points to a terminal already gone.
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link outlived the simulator";
        bool closed = false;
        // The whole reply has been read, so all that can still come is the end of the stream.
        ReadUpTo(c.fd, 1, 2s, &closed);
        EXPECT_TRUE(closed);
    }
}

TEST(SimEndpoints, LogHasEveryFrameReceived) {
    TempDir dir;
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(
        sim.Launch({"--tcp", "0", "--pty", dir / "sim.pty", "--log", dir / "frames.log"}));
    Fd c, s;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));
    ASSERT_NO_FATAL_FAILURE(OpenSerial(s, sim.pty));
    // Log times must lie between this and `after`. Both are cut to whole milliseconds, so they can
    // be compared with the logged numbers directly.
    const long long before = Ms(Clock::now().time_since_epoch());
    WriteAll(c.fd, Frames({"01 88 08 00 00 00 00 00", "01 46 FF 00 00 00 00 00"}));
    // The start frame has no reply, so 64 bytes is all that comes back. Waiting for them before
    // using the serial line fixes the order of the log across the two endpoints.
    ASSERT_EQ(ReadUpTo(c.fd, 64, 5s).size(), 64u);
    WriteAll(s.fd, Frames({"07 99 AA BB CC DD EE FF"}));  // logged though no card takes it
    WriteAll(s.fd, Frames({"03 88 64 00 00 00 00 00"}));
    // Card 3's reply also shows that the unanswered 07 99 frame sent before it has been taken. The
    // log is read next while the simulator still runs, so its lines must be in the file by now,
    // not held until the exit.
    ASSERT_EQ(ReadUpTo(s.fd, 64, 5s).size(), 64u);
    const long long after = Ms(Clock::now().time_since_epoch());

    std::ifstream in(dir / "frames.log");
    std::vector<std::string> hex;
    long long last = before;
    // A time in milliseconds, a space, then eight upper-case hex pairs with single spaces between.
    // regex_match needs the whole line to fit, so anything trailing is an error.
    const std::regex line("(\\d+) ((?:[0-9A-F]{2} ){7}[0-9A-F]{2})");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        const long long t = std::stoll(m[1]);
        EXPECT_GE(t, last);  // the same monotonic clock as ours
        EXPECT_LE(t, after);
        // Each time becomes the lower bound for the next line; equal times are fine, going back is
        // not.
        last = t;
        hex.push_back(m[2]);
    }
    EXPECT_EQ(hex,
              (std::vector<std::string>{"01 88 08 00 00 00 00 00", "01 46 FF 00 00 00 00 00",
                                        "07 99 AA BB CC DD EE FF", "03 88 64 00 00 00 00 00"}));
}

TEST(SimEndpoints, RefusesWhatItCannotDo) {
    TempDir dir;
    Sim first;
    // Stays alive to the end of the test, because the second case needs its port to be taken.
    ASSERT_NO_FATAL_FAILURE(first.Launch({"--tcp", "0"}));
    const std::string file = dir / "not-a-link";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before any simulator sees it.
    std::ofstream(file) << "keep me";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
    };
    // 2 is for a command line that cannot be parsed, 1 for a good one whose port, link or log
    // cannot be had, and 0 for help, which is no failure.
    const Case cases[] = {
        {"bad option", {"--cards", "9"}, 2},
        {"port in use", {"--tcp", std::to_string(first.port)}, 1},
        {"link over a file", {"--tcp", "0", "--pty", file}, 1},
        {"log in a missing folder", {"--tcp", "0", "--log", dir / "no/such/log"}, 1},
        {"help", {"--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim sim;
        EXPECT_EQ(sim.RunToEnd(c.args), c.code);
    }
    // The refusal alone is not enough: the file standing where the link should go must keep its
    // content.
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST(SimEndpoints, DelayAndFrameGapHoldRepliesBack) {
    struct Case {
        std::vector<std::string> args;
        long long atLeastMs;
    };
    // A live reply has eight frames and so seven gaps: 7 * 40 = 280 ms at the least. The delay
    // counts once for the whole reply.
    const Case cases[] = {
        {{"--tcp", "0", "--delay", "300"}, 300},
        {{"--tcp", "0", "--frame-gap", "40"}, 7 * 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Sim sim;
        ASSERT_NO_FATAL_FAILURE(sim.Launch(c.args));
        Fd s;
        ASSERT_NO_FATAL_FAILURE(ConnectTcp(s, sim.port));
        // Taken before the write, so the measured time can only be too long, never too short. With
        // lower bounds alone, a slow machine cannot make the test fail.
        const auto sent = Clock::now();
        WriteAll(s.fd, kReadLive1);
        const Bytes reply = ReadUpTo(s.fd, 64, 10s);
        EXPECT_GE(Ms(Clock::now() - sent), c.atLeastMs);
        EXPECT_EQ(Headers(reply), LiveHeaders(1));
    }
}

TEST(SimEndpoints, SplitWritesArriveInTwoParts) {
    Sim sim;
    // The split gap of 300 ms is made long so that the first read below finds the five bytes by
    // themselves, before the second part is sent.
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--split-at", "5", "--split-gap", "300"}));
    Fd s;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(s, sim.port));
    const auto sent = Clock::now();
    WriteAll(s.fd, kReadLive1);
    const Bytes first = ReadOnce(s.fd, 5s);
    EXPECT_EQ(first.size(), 5u) << "after " << Ms(Clock::now() - sent) << " ms";
    Bytes all = first;
    // The other 59 bytes; together the two parts must be an ordinary reply.
    const Bytes rest = ReadUpTo(s.fd, 64 - first.size(), 5s);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_GE(Ms(Clock::now() - sent), 300) << all.size() << " bytes";
    EXPECT_EQ(Headers(all), LiveHeaders(1));
}

TEST(SimEndpoints, GarbageComesBeforeTheReply) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--garbage", "3"}));
    Fd s;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(s, sim.port));
    WriteAll(s.fd, kReadLive1);
    // 3 bytes of noise and 64 of reply. The silence checked at the end shows that noise comes once
    // per reply and not once per frame.
    const Bytes reply = ReadUpTo(s.fd, 67, 5s);
    ASSERT_EQ(reply.size(), 67u);
    EXPECT_EQ(Headers(reply, 3), LiveHeaders(1));
    EXPECT_TRUE(ReadUpTo(s.fd, 1, 200ms).empty());
}

TEST(SimEndpoints, CloseAfterFrames) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--close-after", "2"}));
    Fd s;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(s, sim.port));
    bool closed = false;
    WriteAll(s.fd, kReadLive1);
    EXPECT_EQ(ReadUpTo(s.fd, 64, 5s, &closed).size(), 64u);
    // `closed` is only set when a read meets the end, so this says that the first reply arrived
    // whole and not that the line was tested afterwards.
    EXPECT_FALSE(closed);
    WriteAll(s.fd, kReadLive1);
    EXPECT_EQ(ReadUpTo(s.fd, 64, 5s, &closed).size(), 64u);  // the second is still answered
    // The end of the stream shows only to a read that goes beyond the 64 bytes of the second
    // reply.
    ReadUpTo(s.fd, 1, 5s, &closed);
    EXPECT_TRUE(closed);
    // The gateway itself goes on.
    Fd again;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(again, sim.port));
    WriteAll(again.fd, kReadLive1);
    EXPECT_EQ(ReadUpTo(again.fd, 64, 5s).size(), 64u);
}

TEST(SimEndpoints, CloseAfterAFrameWithoutReply) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--close-after", "1"}));
    // Each round is a new connection and must behave like the first: the count of frames starts
    // again for every client.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Fd s;
        ASSERT_NO_FATAL_FAILURE(ConnectTcp(s, sim.port));
        // A stop has no reply: the connection closes with nothing to send,
        // and the bytes after it in the same write are not taken.
        WriteAll(s.fd, Frames({"01 46 00 00 00 00 00 00", "01 88 08 00 00 00 00 00"}));
        bool closed = false;
        // Had the second frame been taken, its live reply would arrive here. Nothing but the end
        // of the stream may come.
        EXPECT_TRUE(ReadUpTo(s.fd, 1, 5s, &closed).empty());
        EXPECT_TRUE(closed);
    }
    // With a limit of 1 this request is the last one this connection may send, and it is still
    // answered in full.
    Fd again;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(again, sim.port));
    WriteAll(again.fd, kReadLive1);
    EXPECT_EQ(ReadUpTo(again.fd, 64, 5s).size(), 64u);
}

TEST(SimEndpoints, AdapterFormOnTheSerialLineOnly) {
    TempDir dir;
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--pty", dir / "sim.pty", "--adapter"}));
    Fd s, c;
    ASSERT_NO_FATAL_FAILURE(OpenSerial(s, sim.pty));
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));
    WriteAll(s.fd, kReadLive1);
    // Eight records of 16 bytes, against 64 bytes for the same request over TCP below.
    const Bytes reply = ReadUpTo(s.fd, 128, 5s);
    ASSERT_EQ(reply.size(), 128u);
    Bytes frames;
    for (std::size_t i = 0; i < reply.size(); i += 16) {
        EXPECT_EQ(reply[i], 0xAA);
        frames.insert(frames.end(), reply.begin() + i + 8, reply.begin() + i + 16);
    }
    EXPECT_EQ(Headers(frames), LiveHeaders(1));
    WriteAll(c.fd, kReadLive1);
    EXPECT_EQ(Headers(ReadUpTo(c.fd, 64, 5s)), LiveHeaders(1));
}

TEST(SimEndpoints, AdapterRecordsLeaveOneByOneAtTheLineRate) {
    // B115200 and B9600 are the terminal's own constants and need not equal the rate as a number,
    // so the rate stands beside them for the arithmetic.
    struct Case {
        speed_t speed;
        int bitsPerSecond;
    };
    for (const Case c : {Case{B115200, 115200}, Case{B9600, 9600}}) {
        SCOPED_TRACE(c.bitsPerSecond);
        TempDir dir;
        Sim sim;
        ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--pty", dir / "sim.pty", "--adapter"}));
        Fd s;
        // The client sets the speed on the terminal, as with a real port; no option tells the
        // simulator about it.
        ASSERT_NO_FATAL_FAILURE(OpenSerial(s, sim.pty, c.speed));
        const auto sent = Clock::now();
        WriteAll(s.fd, kReadLive1);
        Bytes all;
        std::vector<long long> recordAtUs;  // when each record was whole in hand
        const auto end = sent + 10s;
        while (all.size() < 128 && Clock::now() < end) {
            const Bytes got = ReadOnce(s.fd, 100ms);
            // Read after the bytes are in hand, so a noted time can be later than the arrival but
            // not earlier, which is the right side for the lower bounds below.
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
            all.insert(all.end(), got.begin(), got.end());
            while (recordAtUs.size() < all.size() / 16) recordAtUs.push_back(us);
        }
        ASSERT_EQ(all.size(), 128u);
        EXPECT_EQ(Headers(Unwrap(all)), LiveHeaders(1));
        // 16 bytes of 10 bits each: record k cannot be out before k record times.
        const double recordUs = 16 * 10 * 1e6 / c.bitsPerSecond;
        // Counting from 0, the last record is k = 7: not before 9722 us at 115200 and not before
        // 116666 us at 9600. The first has a bound of 0.
        for (std::size_t k = 0; k < recordAtUs.size(); ++k)
            EXPECT_GE(recordAtUs[k], static_cast<long long>(k * recordUs)) << "record " << k;
    }
}

TEST(SimEndpoints, AdapterRecordsMergedWithFrameGapZero) {
    TempDir dir;
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(
        sim.Launch({"--tcp", "0", "--pty", dir / "sim.pty", "--adapter", "--frame-gap", "0"}));
    Fd s;
    // At 9600 baud paced records would take 117 ms; merged they come as one.
    ASSERT_NO_FATAL_FAILURE(OpenSerial(s, sim.pty, B9600));
    WriteAll(s.fd, kReadLive1);
    pollfd p{s.fd, POLLIN, 0};
    // Waits for the first byte without taking it, so that after the short sleep a single read can
    // show how much arrived together. In 20 ms a paced line at 9600 would carry little more than
    // one record of 16.7 ms.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    std::this_thread::sleep_for(20ms);
    const Bytes first = ReadOnce(s.fd, 0ms);
    ASSERT_EQ(first.size(), 128u);
    EXPECT_EQ(Headers(Unwrap(first)), LiveHeaders(1));
}

TEST(SimEndpoints, RepliesNobodyReadAreGoneForTheNextClient) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::chrono::milliseconds openFor;  // the first client, which reads nothing
    };
    // The three ways a reply can be left over: already on the line when the client closes, sent
    // after it has closed, or paced out in adapter records.
    const Case cases[] = {
        {"answered while open, closed unread", {}, 300ms},
        {"answered after the close", {"--delay", "400"}, 50ms},
        {"adapter records, closed unread", {"--adapter"}, 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string link = dir / "sim.pty";
        std::vector<std::string> args = {"--tcp", "0", "--pty", link};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Sim sim;
        ASSERT_NO_FATAL_FAILURE(sim.Launch(args));
        {
            // Lives only in this block, so the line is closed before the long sleep below.
            Fd first;
            ASSERT_NO_FATAL_FAILURE(OpenSerial(first, link));
            WriteAll(first.fd, Frames({"01 88 64 00 00 00 00 00"}));
            std::this_thread::sleep_for(c.openFor);
        }
        // Well past the 400 ms of the delayed case, so its reply has come due while nobody has the
        // line open.
        std::this_thread::sleep_for(800ms);  // past any delayed reply
        Fd second;
        ASSERT_NO_FATAL_FAILURE(OpenSerial(second, link));
        EXPECT_TRUE(ReadUpTo(second.fd, 1, 300ms).empty()) << "an old reply was left on the line";
        // A different card and group than the first client asked for, so that a frame of the old
        // reply would be known by its header.
        WriteAll(second.fd, Frames({"02 88 08 00 00 00 00 00"}));
        const bool adapter = c.args == std::vector<std::string>{"--adapter"};
        const Bytes reply = ReadUpTo(second.fd, adapter ? 128 : 64, 5s);
        EXPECT_EQ(Headers(adapter ? Unwrap(reply) : reply), LiveHeaders(2));
    }
}

TEST(SimEndpoints, TcpSilenceStartsANewFrame) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0"}));
    Fd c;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));
    WriteAll(c.fd, {0x01});  // a stray byte, then silence
    // Without a new start after the silence, the stray 01 and the first seven bytes of the request
    // would be taken as one frame, and every later frame would be off by one byte.
    std::this_thread::sleep_for(700ms);
    WriteAll(c.fd, kReadLive1);
    EXPECT_EQ(Headers(ReadUpTo(c.fd, 64, 5s)), LiveHeaders(1));
    WriteAll(c.fd, Frames({"02 88 08 00 00 00 00 00"}));  // and the frames after it
    EXPECT_EQ(Headers(ReadUpTo(c.fd, 64, 5s)), LiveHeaders(2));
}

TEST(SimEndpoints, SlowTcpReaderLosesNoReply) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0"}));
    Fd c;
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(c.fd, 0);
    const int small = 64 * 1024;  // a client that takes little at a time
    // Set before connecting, because the receive window is negotiated during the connection setup;
    // that is why ConnectTcp is not used here.
    ASSERT_EQ(::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(sim.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);

    // Far more replies (9.6 MB) than all the buffers between the two hold.
    constexpr std::size_t kRequests = 150000;
    Bytes requests;
    for (std::size_t i = 0; i < kRequests; ++i) {
        // The cards go round 1, 2, 3, 4, so the place of a reply in the stream tells which card it
        // must come from.
        const auto f = qn::CommandFrame(static_cast<std::uint8_t>(i % 4 + 1), 0x88, 8, 0, 0, 0);
        requests.insert(requests.end(), f.begin(), f.end());
    }
    Bytes replies;
    replies.reserve(kRequests * 64);
    std::size_t sent = 0;
    // First only write, as long as the line takes requests; then read too.
    auto lastProgress = Clock::now();
    // Nothing is read in this phase. Replies pile up until the simulator can send no more and, if
    // it then stops taking requests, writes here stop too. A full second without progress ends the
    // phase, as does having sent everything.
    while (sent < requests.size() && Clock::now() - lastProgress < 1s) {
        const ssize_t n = ::write(c.fd, requests.data() + sent, requests.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = Clock::now();
        } else {
            pollfd p{c.fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    const auto end = Clock::now() + 60s;
    while (replies.size() < kRequests * 64 && Clock::now() < end) {
        // Room for writing is asked for only while requests remain; otherwise poll would return at
        // once each time and the loop would spin.
        pollfd p{c.fd, static_cast<short>(POLLIN | (sent < requests.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        if (p.revents & POLLOUT) {
            const ssize_t n = ::write(c.fd, requests.data() + sent, requests.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
        std::uint8_t buf[65536];
        // The socket does not block, so when only writing was possible this gives -1 and neither
        // branch below is taken.
        const ssize_t got = ::read(c.fd, buf, sizeof buf);
        if (got == 0) break;
        if (got > 0) replies.insert(replies.end(), buf, buf + got);
    }
    ASSERT_EQ(sent, requests.size());
    // 150000 * 64 = 9600000 bytes; a single reply dropped when the buffers were full shows here.
    ASSERT_EQ(replies.size(), kRequests * 64);
    for (std::size_t i = 0; i < kRequests; ++i) {
        // Looks at the first two bytes of each reply: reply 5 must come from card 5 % 4 + 1 = 2.
        // One missing reply would shift all that follow, so the first mismatch is enough and the
        // loop stops.
        if (replies[i * 64] != i % 4 + 1 || replies[i * 64 + 1] != 0x86) {
            ADD_FAILURE() << "reply " << i << " out of place";
            break;
        }
    }
}

TEST(SimEndpoints, KeepsAcceptingAfterRunningOutOfDescriptors) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0"}));
    // Room for one more descriptor in the running simulator: a limit just
    // above its lowest free number (those it has above stay open).
    std::set<int> open;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(sim.pid()) + "/fd"))
        open.insert(std::stoi(e.path().filename().string()));
    // Descriptors are given out lowest number first, so this is the one the next accepted
    // connection will get.
    int lowestFree = 0;
    while (open.count(lowestFree)) ++lowestFree;
    rlimit limit{};
    // Read first so that the hard limit goes back unchanged; only the soft one is lowered.
    ASSERT_EQ(::prlimit(sim.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    // The limit is one above the highest number that may be given out. With 7 as the lowest free
    // number it becomes 8, and 7 is the only one left.
    limit.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
    ASSERT_EQ(::prlimit(sim.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    std::vector<std::unique_ptr<Fd>> served;
    Fd waiting;  // the first connection that finds no descriptor left
    // Eight tries are a bound, not an expected count. The loop ends with the first client that
    // gets no full reply within a second.
    for (int i = 0; i < 8 && waiting.fd < 0; ++i) {
        auto c = std::make_unique<Fd>();
        ASSERT_NO_FATAL_FAILURE(ConnectTcp(*c, sim.port));  // the kernel's backlog takes it
        WriteAll(c->fd, Frames({"02 88 08 00 00 00 00 00"}));
        if (ReadUpTo(c->fd, 64, 1s).size() == 64) {
            served.push_back(std::move(c));
        } else {
            // The swap hands the descriptor over and leaves -1 behind, so the end of `c` does not
            // close the connection that is still waiting.
            std::swap(waiting.fd, c->fd);
        }
    }
    ASSERT_GE(waiting.fd, 0) << "the descriptors were never used up";
    ASSERT_FALSE(served.empty());
    served.pop_back();  // one connection ends: its descriptor is free again
    // No new request is sent. The one written in the loop has been waiting in the connection and
    // must be answered once a descriptor is free to accept it.
    EXPECT_EQ(Headers(ReadUpTo(waiting.fd, 64, 5s)), LiveHeaders(2));
}

// Card 1 runs to its stored 1500 rpm, card 2 at 3 A; both are read over and
// over, `pace` apart.
void LockstepRun(const char* seed, std::chrono::milliseconds pace, Bytes& all) {
    Sim sim;
    ASSERT_NO_FATAL_FAILURE(sim.Launch({"--tcp", "0", "--lockstep", "10", "--seed", seed}));
    Fd c;
    ASSERT_NO_FATAL_FAILURE(ConnectTcp(c, sim.port));
    // Card 1 gets only a start. Card 2 is first given its value, 2C 01 being 300 with the low byte
    // first, and then started. None of the three is answered, so the first bytes read belong to
    // the loop below.
    WriteAll(c.fd, Frames({"01 46 FF 00 00 00 00 00", "02 45 02 2C 01 00 00 00",
                           "02 46 FF 00 00 00 00 00"}));
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(pace);
        // Even rounds read card 1, odd rounds card 2, so `all` holds their replies in turn, 64
        // bytes each.
        const auto f = qn::CommandFrame(static_cast<std::uint8_t>(i % 2 + 1), 0x88, 8, 0, 0, 0);
        WriteAll(c.fd, Bytes(f.begin(), f.end()));
        // Waits for each reply before the next request, so the simulator gets the frames one at a
        // time in the same order at any pace.
        const Bytes reply = ReadUpTo(c.fd, 64, 5s);
        ASSERT_EQ(reply.size(), 64u);
        all.insert(all.end(), reply.begin(), reply.end());
    }
}

TEST(SimEndpoints, LockstepGivesTheSameRepliesForTheSameFrames) {
    // A different pace each run: only the frames count.
    Bytes a, b, other;
    ASSERT_NO_FATAL_FAILURE(LockstepRun("5", 0ms, a));
    ASSERT_NO_FATAL_FAILURE(LockstepRun("5", 15ms, b));
    ASSERT_NO_FATAL_FAILURE(LockstepRun("6", 0ms, other));
    // Equal byte for byte over all 40 replies, although the second run took at least 600 ms
    // longer. Another seed must change something, or the equality would also hold for a model
    // without noise.
    EXPECT_EQ(b, a);
    EXPECT_NE(other, a);
    // 41 frames of 10 ms after the start: card 1 is on its way (speed: group 16, bytes 4, 5).
    const std::size_t last = 38 * 64 + 7 * 8;
    // Reply 38 is the last one of card 1, at byte 2432; its eighth frame starts at 2488, so the
    // speed is in bytes 2492 and 2493. The 41 frames after card 1's start are the two for card 2
    // and the reads 0 to 38.
    const int rpm = static_cast<std::int16_t>(a[last + 4] | a[last + 5] << 8);
    EXPECT_GT(rpm, 200);
    // Still below its 1500 rpm after 410 ms of model time, so the model has not run ahead with the
    // clock or by more than its step per frame.
    EXPECT_LT(rpm, 1500);
}
