/*
 * Runs a disc's own start-up program with the disc-navigation library to learn which title it
 * reaches. TStartSearch takes events one at a time: in menus it presses the default button, stills
 * and waits are skipped, and each cell change inside a title either ends the search at that title
 * or, when the title is shorter than kIntroSeconds, jumps ahead past it as an intro. Caps on
 * events, button presses and intros stop programs that loop, and route_ names each step taken.
 * FindDiscStartInChild runs the same search in a forked child that writes "title route\n" to a
 * pipe; the parent reads it against a deadline, kills the child on timeout, reaps it and checks
 * the line with ParseAnswer.
 */
#include "DiscStart.h"

#include "Options.h"

#include <dvdnav/dvdnav.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dvddec {

namespace {

// Blocks read, menu buttons pressed and intros passed before the search gives up: a disc whose
// commands go round in circles never reaches a title of its own accord.
constexpr long kMaxBlocks = 100000;
constexpr int kMaxButtons = 16;
constexpr int kMaxIntros = 16;
// Steps of the way that the route names; later ones are left out.
constexpr int kRouteSteps = 8;

// Messages are dropped unless Verbose is on; each goes to standard error on its own line with a
// prefix.
void LogFromNavigation(void*, dvdnav_logger_level_t, const char* format, va_list args) {
    if (!Options().Verbose) return;
    std::fprintf(stderr, "libdvdnav: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
}

const dvdnav_logger_cb kNavigationLogger{LogFromNavigation};

struct TNavigationCloser {
    void operator()(dvdnav_t* nav) const { dvdnav_close(nav); }
};
using TNavigationPtr = std::unique_ptr<dvdnav_t, TNavigationCloser>;

// Rounds to whole seconds: 42.6 gives "43 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

// Drives one navigation handle from the first-play program onward; its counters bound the search.
// seconds_ is only a reference, so the vector must outlive Run.
class TStartSearch {
public:
    TStartSearch(dvdnav_t* nav, const std::vector<double>& titleSeconds)
        : nav_(nav), seconds_(titleSeconds) {}

    // Every event counts toward kMaxBlocks, not only those that carry data; block is the
    // one-sector buffer the library fills.
    TDiscStart Run() {
        route_ = "first-play program";
        uint8_t block[DVD_VIDEO_LB_LEN];
        for (long blocks = 0; blocks < kMaxBlocks; ++blocks) {
            int event = 0, length = 0;
            if (dvdnav_get_next_block(nav_, block, &event, &length) != DVDNAV_STATUS_OK)
                return Nowhere(
                    "the disc's program stops before a title plays (the navigation library says: " +
                    std::string(dvdnav_err_to_string(nav_)) + ")");
            switch (event) {
            case DVDNAV_STOP:
                return Nowhere("the disc's program ends");
            case DVDNAV_NAV_PACKET:
                // Pressing at a menu's navigation packet moves on without waiting for the menu to
                // reach a still.
                if (InMenu() && !PressDefaultButton()) return Nowhere(giveUp_);
                break;
            case DVDNAV_STILL_FRAME:
                // A still menu waits for its button; any other still is waited out.
                if (InMenu() && HasButtons()) {
                    if (!PressDefaultButton()) return Nowhere(giveUp_);
                } else {
                    dvdnav_still_skip(nav_);
                }
                break;
            case DVDNAV_WAIT:
                dvdnav_wait_skip(nav_);
                break;
            case DVDNAV_CELL_CHANGE:
                // Leaving the title domain forgets the intro being passed, so returning to that
                // title counts it as an intro again toward kMaxIntros.
                if (dvdnav_is_domain_vts(nav_) == 1) {
                    if (const std::optional<TDiscStart> found = TitleCell()) return *found;
                } else {
                    intro_ = 0;
                }
                break;
            default:
                break;
            }
        }
        return Nowhere("no title after " + std::to_string(kMaxBlocks) + " blocks");
    }

private:
    // The disc menu and the title set menus are the two menu domains checked here.
    bool InMenu() const { return dvdnav_is_domain_vmgm(nav_) == 1 || dvdnav_is_domain_vtsm(nav_) == 1; }

    // Buttons count only when the low two bits of hli_ss are set and the low six bits of btn_ns
    // give a count above 0.
    bool HasButtons() const {
        const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci && (pci->hli.hl_gi.hli_ss & 3) != 0 && (pci->hli.hl_gi.btn_ns & 0x3F) != 0;
    }

    // Presses the button a menu starts with: the one it activates by itself, else the one it
    // selects, else the highlighted one. true when there was none to press; false when the
    // search gives up (too many presses).
    bool PressDefaultButton() {
        if (!HasButtons()) return true;
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        // Example: with 4 buttons, none auto-activated and button 2 selected, button 2 is pressed;
        // when none of the three lies in 1..4, button 1 is pressed.
        const int count = pci->hli.hl_gi.btn_ns & 0x3F;
        const int activated = pci->hli.hl_gi.foac_btnn & 0x3F;
        const int selected = pci->hli.hl_gi.fosl_btnn & 0x3F;
        int32_t highlighted = 0;
        dvdnav_get_current_highlight(nav_, &highlighted);
        int button = 1;
        if (activated >= 1 && activated <= count)
            button = activated;
        else if (selected >= 1 && selected <= count)
            button = selected;
        else if (highlighted >= 1 && highlighted <= count)
            button = highlighted;
        // Counted before pressing, so the 17th press gives up instead of happening.
        if (++buttons_ > kMaxButtons) {
            giveUp_ =
                "the disc's menus go round in circles (" + std::to_string(kMaxButtons) + " buttons pressed)";
            return false;
        }
        // The step is named before activation, so a press that fails still shows in the route.
        Step(std::string(dvdnav_is_domain_vmgm(nav_) == 1 ? "disc menu" : "title set menu") + ", button " +
             std::to_string(button));
        if (dvdnav_button_select_and_activate(nav_, pci, button) != DVDNAV_STATUS_OK) {
            giveUp_ = "the menu's button " + std::to_string(button) + " cannot be pressed";
            return false;
        }
        return true;
    }

    // A cell of a title plays: the start when the title is long enough, else an intro to go past.
    std::optional<TDiscStart> TitleCell() {
        // A failed query or a title number below 1 is not a title yet, and the run goes on.
        int32_t title = 0, part = 0;
        if (dvdnav_current_title_info(nav_, &title, &part) != DVDNAV_STATUS_OK || title < 1)
            return std::nullopt;
        if (title > static_cast<int32_t>(seconds_.size()))
            return Nowhere("title " + std::to_string(title) + " is not in the disc's title table");
        const double seconds = seconds_[size_t(title - 1)];
        if (seconds < 0) return Nowhere("title " + std::to_string(title) + " cannot be read");
        // Example: a 15 s title 1 is named once as an intro and its later cells skip ahead without
        // counting again; a 5400 s title 2 then ends the search as title 1, 0-based.
        if (title != intro_) {
            if (seconds >= kIntroSeconds) {
                steps_ = 0; // the start itself is always named
                Step("title " + std::to_string(title));
                return TDiscStart{title - 1, route_};
            }
            if (++intros_ > kMaxIntros)
                return Nowhere("the disc's program goes round in circles (" + std::to_string(kMaxIntros) +
                               " intros played)");
            Step("title " + std::to_string(title) + " (intro, " + Seconds(seconds) + ")");
            intro_ = title;
        }
        // Past the intro's programs; after its last, its closing commands run as at its end. Where
        // that cannot be done, the intro is read through.
        dvdnav_next_pg_search(nav_);
        return std::nullopt;
    }

    // Steps 1 to 8 are named, the ninth adds " > ..." once, and later ones are only counted; the
    // reset in TitleCell lets the start title follow the ellipsis.
    void Step(const std::string& step) {
        if (steps_ < kRouteSteps) route_ += " > " + step;
        if (steps_ == kRouteSteps) route_ += " > ...";
        ++steps_;
    }

    // The route so far, then where it stopped; Title stays -1.
    TDiscStart Nowhere(const std::string& why) const { return TDiscStart{-1, route_ + ": " + why}; }

    dvdnav_t* nav_;
    const std::vector<double>& seconds_;
    std::string route_;
    std::string giveUp_;
    int buttons_ = 0;
    int steps_ = 0;
    int intros_ = 0;
    int intro_ = 0; // the intro being passed (1-based), 0 when none
};

// The child's answer: the title (0-based, or -1), a space and the route.
bool ParseAnswer(const std::string& answer, int titleCount, TDiscStart& start) {
    // Example: "2 first-play program > title 3\n" gives title 2 and the text between the space and
    // the newline. A number followed by anything but the space, or one outside -1 to titleCount -
    // 1, is refused and start is left untouched.
    const size_t space = answer.find(' ');
    const size_t end = answer.find('\n');
    if (space == std::string::npos || end == std::string::npos || space > end) return false;
    int title = 0;
    const auto result = std::from_chars(answer.data(), answer.data() + space, title);
    if (result.ec != std::errc() || result.ptr != answer.data() + space || title < -1 || title >= titleCount)
        return false;
    start.Title = title;
    start.Route = answer.substr(space + 1, end - space - 1);
    return true;
}

} // namespace

// A write of 0 bytes counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

TDiscStart FindDiscStart(const std::string& path, const std::vector<double>& titleSeconds) {
    dvdnav_t* opened = nullptr;
    // A handle the library set up before failing is still closed; the logger gets no private data,
    // which LogFromNavigation does not use.
    if (dvdnav_open2(&opened, nullptr, &kNavigationLogger, path.c_str()) != DVDNAV_STATUS_OK || !opened) {
        if (opened) dvdnav_close(opened);
        return TDiscStart{-1, "the disc's program cannot be run"};
    }
    TNavigationPtr nav(opened);
    dvdnav_set_readahead_flag(nav.get(), 0);
    return TStartSearch(nav.get(), titleSeconds).Run();
}

TDiscStart FindDiscStartInChild(const std::string& path, const std::vector<double>& titleSeconds,
                                int limitSeconds) {
    int ends[2];
    // Both ends are close-on-exec, so a program started through exec does not inherit them.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return TDiscStart{-1, "the disc's program cannot be run (" + std::string(std::strerror(errno)) + ")"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: nothing of the library may reach the helper's answer on standard output.
        ::close(ends[0]);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            if (!Options().Verbose) ::dup2(null, STDERR_FILENO);
        }
        // The search runs on the child's copy of the parent's memory, so a crash in the navigation
        // library ends only the child.
        const TDiscStart start = FindDiscStart(path, titleSeconds);
        std::string route = start.Route;
        // Control characters become spaces so the route cannot hold a newline that ends the answer
        // early; _exit then skips the atexit handlers and static destructors of the copied
        // process.
        for (char& c : route)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        ::_exit(WriteAll(ends[1], std::to_string(start.Title) + " " + route + "\n") ? 0 : 1);
    }
    ::close(ends[1]);
    // The parent has closed its write end, so once the child's end is gone, by exit or crash, read
    // reports end of file.
    if (pid < 0) {
        ::close(ends[0]);
        return TDiscStart{-1, "the disc's program cannot be run (" + std::string(std::strerror(errno)) + ")"};
    }

    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(limitSeconds);
    std::string answer;
    bool timedOut = false;
    char buffer[4096];
    // The answer is capped at 64 KiB; the loop also ends on end of file or a poll or read error.
    while (answer.size() < 64 * 1024) {
        // Rounding up makes 0.4 ms left a 1 ms wait instead of 0; once the deadline has passed,
        // left is 0 or less and the wait ends as a timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{ends[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that times out goes back to the deadline check, which then sets timedOut.
        if (ready == 0) continue;
        const ssize_t n = ready > 0 ? ::read(ends[0], buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, size_t(n));
    }
    ::close(ends[0]);
    int status = 0;
    // Only a child past its deadline is killed, but every child is reaped so none stays a zombie.
    if (timedOut) ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return TDiscStart{-1, "the disc's program reaches no title within " + std::to_string(limitSeconds) +
                                  " s"};
    TDiscStart start;
    // An answer counts only from a child that exited with 0 and wrote a well-formed line; a signal
    // is named, any other failure reads as no answer.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !ParseAnswer(answer, static_cast<int>(titleSeconds.size()), start)) {
        const std::string how =
            WIFSIGNALED(status) ? "ended with signal " + std::to_string(WTERMSIG(status)) : "gave no answer";
        return TDiscStart{-1, "running the disc's program failed (the search " + how + ")"};
    }
    return start;
}

} // namespace dvddec
