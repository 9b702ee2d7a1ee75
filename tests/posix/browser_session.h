// One headless Chromium for a whole test, loading every page the test looks
// at. It is driven over the DevTools protocol on two pipes
// (--remote-debugging-pipe: Chromium reads fd 3 and writes fd 4, each message
// JSON ended by a NUL byte), so each page costs a navigation, not a browser.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "devtools_reply.h"
#include "run_process.h"
#include "temp_folder.h"

using BrowserClock = std::chrono::steady_clock;

// The longest wait for any one reply or page: a guard against a browser that
// hangs, far past what any of them takes, even under load.
constexpr std::chrono::seconds BROWSER_PATIENCE{120};
// A screenshot's base64 is the largest message; none comes near this.
constexpr size_t MAX_BROWSER_MESSAGE_BYTES = size_t{64} << 20;

struct BrowserSession;
inline void end_browser(BrowserSession& browser);

struct BrowserSession {
    TempFolder scratch;     // Chromium's profile and its output; removed once it has ended
    pid_t pid = -1;         // Chromium, the leader of a process group of its own
    int to_browser = -1;    // our end of Chromium's fd 3
    int from_browser = -1;  // our end of Chromium's fd 4
    std::string unread;     // bytes read past the last whole message
    uint64_t next_id = 1;
    std::string page_session;  // the DevTools session of the one page every load goes to
    uint64_t loads = 0;        // navigations so far, each to a URL of its own
    std::string failure;       // set once, at the first thing that went wrong; the session is unusable from then on

    BrowserSession() = default;
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;
    ~BrowserSession() { end_browser(*this); }
};

// The end of Chromium's standard error: the likeliest word on why it failed.
inline std::string browser_log_tail(const BrowserSession& browser) {
    const std::vector<uint8_t> log = read_file(browser.scratch / "err");
    const size_t keep = 1500;
    const size_t from = log.size() > keep ? log.size() - keep : 0;
    return std::string(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
}

inline bool browser_fails(BrowserSession& browser, const std::string& why) {
    if (browser.failure.empty()) {
        browser.failure = why + "\n--- the end of Chromium's standard error:\n" + browser_log_tail(browser);
    }
    return false;
}

// What to quote of a message in a failure: its start.
inline std::string browser_excerpt(std::string_view message) {
    return std::string(message.substr(0, 300)) + (message.size() > 300 ? "..." : "");
}

inline int milliseconds_until(BrowserClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BrowserClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left + 1);
}

// Waits until `fd` is ready for `events`, or the deadline passes (false).
inline bool browser_pipe_ready(int fd, short events, BrowserClock::time_point deadline) {
    for (;;) {
        pollfd ready{fd, events, 0};
        const int waited = poll(&ready, 1, milliseconds_until(deadline));
        if (waited > 0) return true;
        if (waited == 0 || errno != EINTR) return false;
    }
}

inline bool browser_send(BrowserSession& browser, const std::string& message, BrowserClock::time_point deadline) {
    // A browser that has gone would raise SIGPIPE and end the test; held back
    // here, the write fails with EPIPE instead and the signal is taken away.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    std::string why;
    for (size_t sent = 0; sent < message.size() && why.empty();) {
        if (!browser_pipe_ready(browser.to_browser, POLLOUT, deadline)) {
            why = "Chromium read nothing of a message for " + std::to_string(BROWSER_PATIENCE.count()) + " s";
            break;
        }
        const ssize_t wrote = write(browser.to_browser, message.data() + sent, message.size() - sent);
        if (wrote > 0) {
            sent += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EPIPE) {
            const timespec at_once{};
            sigtimedwait(&pipe_signal, nullptr, &at_once);
            why = "Chromium's pipe is closed: it has ended";
        } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
            why = std::string("writing to Chromium: ") + std::strerror(errno);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return why.empty() || browser_fails(browser, why);
}

// The next whole message from Chromium, without its NUL.
inline std::optional<std::string> browser_receive(BrowserSession& browser, BrowserClock::time_point deadline) {
    size_t end = browser.unread.find('\0');
    while (end == std::string::npos) {
        if (browser.unread.size() > MAX_BROWSER_MESSAGE_BYTES) {
            browser_fails(browser,
                          "a message from Chromium past " + std::to_string(MAX_BROWSER_MESSAGE_BYTES) + " bytes");
            return std::nullopt;
        }
        if (!browser_pipe_ready(browser.from_browser, POLLIN, deadline)) {
            browser_fails(browser, "no reply from Chromium in " + std::to_string(BROWSER_PATIENCE.count()) + " s");
            return std::nullopt;
        }
        char chunk[1 << 16];
        const ssize_t got = read(browser.from_browser, chunk, sizeof chunk);
        if (got == 0) {
            browser_fails(browser, "Chromium closed its pipe: it has ended");
            return std::nullopt;
        }
        if (got < 0 && errno != EINTR && errno != EAGAIN) {
            browser_fails(browser, std::string("reading from Chromium: ") + std::strerror(errno));
            return std::nullopt;
        }
        if (got > 0) {
            const size_t searched = browser.unread.size();
            browser.unread.append(chunk, static_cast<size_t>(got));
            end = browser.unread.find('\0', searched);
        }
    }
    std::string message = browser.unread.substr(0, end);
    browser.unread.erase(0, end + 1);
    return message;
}

// Calls `method` with `params` (a JSON object), on the page or on the browser
// itself, and gives the JSON of its result. Events that come first are passed over.
inline std::optional<std::string> browser_call(BrowserSession& browser, const std::string& method,
                                               const std::string& params, bool on_page = true) {
    if (!browser.failure.empty()) return std::nullopt;
    const std::string id = std::to_string(browser.next_id++);
    std::string message = "{\"id\":" + id + ",\"method\":" + json_string(method) + ",\"params\":" + params;
    if (on_page) message += ",\"sessionId\":" + json_string(browser.page_session);
    message += "}";
    message += '\0';
    const BrowserClock::time_point deadline = BrowserClock::now() + BROWSER_PATIENCE;
    if (!browser_send(browser, message, deadline)) return std::nullopt;
    for (;;) {
        const std::optional<std::string> reply = browser_receive(browser, deadline);
        if (!reply) return std::nullopt;
        if (json_member_text(*reply, "id") != std::optional<std::string_view>(id)) continue;
        if (json_member_text(*reply, "error")) {
            browser_fails(browser, method + " failed: " + browser_excerpt(*reply));
            return std::nullopt;
        }
        const std::optional<std::string_view> result = json_member_text(*reply, "result");
        if (!result) {
            browser_fails(browser, method + " gave no result: " + browser_excerpt(*reply));
            return std::nullopt;
        }
        return std::string(*result);
    }
}

// The string member `key` of the JSON object `object`.
inline std::optional<std::string> json_string_member(std::string_view object, std::string_view key) {
    const std::optional<std::string_view> value = json_member_text(object, key);
    if (!value) return std::nullopt;
    return json_string_value(*value);
}

// Starts Chromium with one page of `width` by `height` pixels, unless it has
// been started already; whether the session can be used.
inline bool start_browser_once(BrowserSession& browser, const std::string& program, int width, int height) {
    if (browser.pid > 0 || !browser.failure.empty()) return browser.failure.empty();
    int to_chromium[2];
    int from_chromium[2];
    if (pipe2(to_chromium, O_CLOEXEC) != 0) return browser_fails(browser, "no pipe for Chromium");
    if (pipe2(from_chromium, O_CLOEXEC) != 0) {
        close(to_chromium[0]);
        close(to_chromium[1]);
        return browser_fails(browser, "no pipe for Chromium");
    }
    const std::vector<std::string> args = {program,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--hide-scrollbars",
                                           "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                           "--user-data-dir=" + browser.scratch / "profile",
                                           "--remote-debugging-pipe"};
    const auto exec = [&] {
        // A group of its own, so that its helpers can be ended with it.
        setpgid(0, 0);
        // Copied above 4 first, so that dup2 neither closes an end still to be
        // placed nor leaves close-on-exec set on one already in place.
        const int reads = fcntl(to_chromium[0], F_DUPFD, 10);
        const int writes = fcntl(from_chromium[1], F_DUPFD, 10);
        if (reads < 0 || writes < 0 || dup2(reads, 3) != 3 || dup2(writes, 4) != 4) return 126;
        close(reads);
        close(writes);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
    };
    browser.pid = start_child(exec, browser.scratch / "out", browser.scratch / "err");
    if (browser.pid > 0) setpgid(browser.pid, browser.pid);  // as the child does, whichever runs first
    close(to_chromium[0]);
    close(from_chromium[1]);
    browser.to_browser = to_chromium[1];
    browser.from_browser = from_chromium[0];
    // Ours alone, so that a wait on them can end at the deadline.
    fcntl(browser.to_browser, F_SETFL, fcntl(browser.to_browser, F_GETFL) | O_NONBLOCK);
    fcntl(browser.from_browser, F_SETFL, fcntl(browser.from_browser, F_GETFL) | O_NONBLOCK);
    if (browser.pid <= 0) return browser_fails(browser, "could not start " + program);

    const std::optional<std::string> target =
        browser_call(browser, "Target.createTarget", "{\"url\":\"about:blank\"}", false);
    const std::optional<std::string> target_id = target ? json_string_member(*target, "targetId") : std::nullopt;
    if (!target_id) return browser_fails(browser, "no page target from Target.createTarget: " + target.value_or(""));
    const std::optional<std::string> attached = browser_call(
        browser, "Target.attachToTarget", "{\"targetId\":" + json_string(*target_id) + ",\"flatten\":true}", false);
    const std::optional<std::string> session = attached ? json_string_member(*attached, "sessionId") : std::nullopt;
    if (!session) return browser_fails(browser, "no session from Target.attachToTarget: " + attached.value_or(""));
    browser.page_session = *session;
    // The window's own frame takes from its height; the page gets it all.
    return browser_call(browser, "Emulation.setDeviceMetricsOverride",
                        "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                            ",\"deviceScaleFactor\":1,\"mobile\":false}")
        .has_value();
}

// Opens the file at `path` in the page afresh: each load has a URL of its
// own (a query, which a file URL ignores), so a file written again under the
// same name is read again, and a look at the page can tell this load from the
// one before. Gives that query.
inline std::optional<std::string> browser_open_file(BrowserSession& browser, const std::string& path) {
    std::string url = "file://";
    for (const char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::string_view("/-._~").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            const char* hex = "0123456789ABCDEF";
            const auto byte = static_cast<uint8_t>(c);
            url += {'%', hex[byte >> 4], hex[byte & 15]};
        }
    }
    const std::string query = "?load=" + std::to_string(++browser.loads);
    const std::optional<std::string> navigated =
        browser_call(browser, "Page.navigate", "{\"url\":" + json_string(url + query) + "}");
    if (!navigated) return std::nullopt;
    if (json_member_text(*navigated, "errorText")) {
        browser_fails(browser, "Page.navigate to " + url + ": " + browser_excerpt(*navigated));
        return std::nullopt;
    }
    return query;
}

// Evaluates `expression` in the page again and again until it gives an
// object whose "done" is true, and gives that object's JSON. After
// BROWSER_PATIENCE the session fails, showing the last object seen.
inline std::optional<std::string> browser_wait_until(BrowserSession& browser, const std::string& expression) {
    const BrowserClock::time_point deadline = BrowserClock::now() + BROWSER_PATIENCE;
    const std::string params = "{\"expression\":" + json_string(expression) + ",\"returnByValue\":true}";
    for (;;) {
        const std::optional<std::string> evaluated = browser_call(browser, "Runtime.evaluate", params);
        if (!evaluated) return std::nullopt;
        if (json_member_text(*evaluated, "exceptionDetails")) {
            browser_fails(browser, "the expression threw: " + browser_excerpt(*evaluated));
            return std::nullopt;
        }
        const std::optional<std::string_view> remote = json_member_text(*evaluated, "result");
        const std::optional<std::string_view> value = remote ? json_member_text(*remote, "value") : std::nullopt;
        if (!value) {
            browser_fails(browser, "the expression gave no value: " + browser_excerpt(*evaluated));
            return std::nullopt;
        }
        if (json_member_text(*value, "done") == std::optional<std::string_view>("true")) return std::string(*value);
        if (BrowserClock::now() > deadline) {
            browser_fails(browser, "not done after " + std::to_string(BROWSER_PATIENCE.count()) +
                                       " s: " + browser_excerpt(*value));
            return std::nullopt;
        }
        // A pause between looks, so as not to keep the page's thread busy answering them.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A screenshot of the page as it is, written as a PNG file at `path`.
inline bool browser_screenshot(BrowserSession& browser, const std::string& path) {
    const std::optional<std::string> shot = browser_call(browser, "Page.captureScreenshot", "{\"format\":\"png\"}");
    if (!shot) return false;
    const std::optional<std::string> data = json_string_member(*shot, "data");
    const std::optional<std::vector<uint8_t>> png = data ? base64_bytes(*data) : std::nullopt;
    if (!png) return browser_fails(browser, "Page.captureScreenshot gave no base64: " + browser_excerpt(*shot));
    write_file(path, *png);
    return true;
}

// Ends Chromium and every helper it started, and reaps it: asked to close
// first, killed if it has not ended within BROWSER_PATIENCE, or at once when
// the session has failed and may not be listening.
inline void end_browser(BrowserSession& browser) {
    if (browser.pid > 0) {
        // Only the close is wanted, not its reply: Chromium may end before it replies.
        const std::string close =
            "{\"id\":" + std::to_string(browser.next_id++) + ",\"method\":\"Browser.close\",\"params\":{}}";
        const bool asked =
            browser.failure.empty() && browser_send(browser, close + '\0', BrowserClock::now() + BROWSER_PATIENCE);
        const BrowserClock::time_point deadline = BrowserClock::now() + BROWSER_PATIENCE;
        while (asked && BrowserClock::now() < deadline) {
            // WNOWAIT leaves it unreaped, so that its process id and group cannot be another's at the kill below.
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(browser.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                ended.si_pid != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-browser.pid, SIGKILL);
        kill(browser.pid, SIGKILL);
        int status = 0;
        while (waitpid(browser.pid, &status, 0) < 0 && errno == EINTR) {
        }
        browser.pid = -1;
    }
    for (int* fd : {&browser.to_browser, &browser.from_browser}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}
