// A fault shim, preloaded into the built program (LD_PRELOAD, or qemu's
// QEMU_SET_ENV): it stands between the program and the C library's read,
// write and poll, and makes them misbehave as the environment asks.
//
//   ELAPSED_FAULT_READ=RULE[,RULE...]   reads of standard input
//   ELAPSED_FAULT_WRITE=RULE[,RULE...]  writes to standard output and error
//   ELAPSED_FAULT_POLL=RULE[,RULE...]   polls
// where RULE is MODE:K. eintr, eagain, short1 and short3 (take at most 1 or
// 3 bytes) hit every K-th call; fail hits the K-th call alone, fail:K:NAME
// with the errno of that name (EPERM, ...: by name, as the driver may be
// built for another processor, whose numbers differ), fail:K with EIO for a
// read, ENOSPC for a write (of standard output only) and ENOMEM for a poll.
//   ELAPSED_FAULT_NOTIFY=FD  a byte 'p' is written to FD as each poll begins
//   ELAPSED_FAULT_LOG=FD     the counts are written to FD at exit
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>

struct pollfd;

namespace {

enum class mode { eintr, eagain, short1, short3, fail };

struct rule {
    mode what;
    long every;
    int error = 0;  // fail's errno; 0 for the call's own default
};

// The errnos that a rule can name, as this processor numbers them.
#define ELAPSED_ERRNO(name) {#name, name}
constexpr struct {
    const char* name;
    int error;
} errnos[] = {
    ELAPSED_ERRNO(EINTR),     ELAPSED_ERRNO(EAGAIN),      ELAPSED_ERRNO(EPERM),
    ELAPSED_ERRNO(EIO),       ELAPSED_ERRNO(EBADF),       ELAPSED_ERRNO(EFAULT),
    ELAPSED_ERRNO(EINVAL),    ELAPSED_ERRNO(EISDIR),      ELAPSED_ERRNO(ENXIO),
    ELAPSED_ERRNO(ENOMEM),    ELAPSED_ERRNO(EOVERFLOW),   ELAPSED_ERRNO(ENOBUFS),
    ELAPSED_ERRNO(EBADMSG),   ELAPSED_ERRNO(ECONNRESET),  ELAPSED_ERRNO(ENOTCONN),
    ELAPSED_ERRNO(ETIMEDOUT), ELAPSED_ERRNO(ENOSPC),      ELAPSED_ERRNO(EDQUOT),
    ELAPSED_ERRNO(EFBIG),     ELAPSED_ERRNO(EPIPE),       ELAPSED_ERRNO(EDESTADDRREQ),
    ELAPSED_ERRNO(EACCES),    ELAPSED_ERRNO(ENETDOWN),    ELAPSED_ERRNO(ENETUNREACH),
    ELAPSED_ERRNO(ERANGE)};
#undef ELAPSED_ERRNO

// The errno that `text` names up to the next ',' or its end; 0 for none.
int errno_named(const char* text, const char** end) {
    std::size_t n = 0;
    while (text[n] != '\0' && text[n] != ',') ++n;
    *end = text + n;
    for (const auto& e : errnos) {
        if (std::strlen(e.name) == n && std::strncmp(text, e.name, n) == 0) return e.error;
    }
    return 0;
}

struct rules {
    rule list[4];
    int size = 0;
};

rules parse(const char* name) {
    rules r;
    const char* text = std::getenv(name);
    while (text != nullptr && *text != '\0' && r.size < 4) {
        static const struct {
            const char* word;
            mode what;
        } words[] = {{"eintr", mode::eintr},
                     {"eagain", mode::eagain},
                     {"short1", mode::short1},
                     {"short3", mode::short3},
                     {"fail", mode::fail}};
        const char* colon = std::strchr(text, ':');
        if (colon == nullptr) std::abort();  // a test that asks for nonsense
        bool known = false;
        for (const auto& w : words) {
            if (std::strlen(w.word) == static_cast<std::size_t>(colon - text) &&
                std::strncmp(text, w.word, std::strlen(w.word)) == 0) {
                r.list[r.size].what = w.what;
                known = true;
            }
        }
        if (!known) std::abort();
        char* end = nullptr;
        r.list[r.size].every = std::strtol(colon + 1, &end, 10);
        if (r.list[r.size].every <= 0) std::abort();
        const char* next = end;
        if (*end == ':') {
            if (r.list[r.size].what != mode::fail) std::abort();
            r.list[r.size].error = errno_named(end + 1, &next);
            if (r.list[r.size].error == 0) std::abort();
        }
        ++r.size;
        text = *next == ',' ? next + 1 : next;
    }
    return r;
}

// The rule that hits call `n` (from 1) of those counted by `fails` (for
// fail) and by `n` (for the others), if any; fail comes first.
const rule* hit(const rules& r, long n, long fails) {
    for (int i = 0; i < r.size; ++i) {
        if (r.list[i].what == mode::fail && fails == r.list[i].every) return &r.list[i];
    }
    for (int i = 0; i < r.size; ++i) {
        if (r.list[i].what != mode::fail && n % r.list[i].every == 0) return &r.list[i];
    }
    return nullptr;
}

using read_fn = ssize_t (*)(int, void*, std::size_t);
using write_fn = ssize_t (*)(int, const void*, std::size_t);
using poll_fn = int (*)(pollfd*, unsigned long, int);

struct state {
    read_fn real_read = nullptr;
    write_fn real_write = nullptr;
    poll_fn real_poll = nullptr;
    rules reads, writes, polls;
    int notify = -1;
    int log = -1;
    // What the program did: calls, and calls that the system itself (not
    // the shim) answered with EAGAIN.
    long read_calls = 0, write_calls = 0, out_writes = 0, poll_calls = 0;
    long read_eagain = 0, write_eagain = 0;

    state() {
        real_read = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
        real_write = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
        real_poll = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
        reads = parse("ELAPSED_FAULT_READ");
        writes = parse("ELAPSED_FAULT_WRITE");
        polls = parse("ELAPSED_FAULT_POLL");
        const char* fd = std::getenv("ELAPSED_FAULT_NOTIFY");
        if (fd != nullptr) notify = std::atoi(fd);
        const char* log_fd = std::getenv("ELAPSED_FAULT_LOG");
        if (log_fd != nullptr) log = std::atoi(log_fd);
    }

    ~state() {
        if (log < 0) return;
        char counts[256];
        const int n = std::snprintf(counts, sizeof counts,
                                    "read=%ld read_eagain=%ld write=%ld stdout_write=%ld write_eagain=%ld poll=%ld\n",
                                    read_calls, read_eagain, write_calls, out_writes, write_eagain, poll_calls);
        if (n > 0) real_write(log, counts, static_cast<std::size_t>(n));
    }
};

state& shim() {
    static state s;
    return s;
}

// Applies the short-count rules to `size`; -1 with errno set where the
// call is to fail without reaching the system.
long fault(const rule* r, std::size_t& size, int fail_errno) {
    if (r == nullptr) return 0;
    switch (r->what) {
        case mode::eintr: errno = EINTR; return -1;
        case mode::eagain: errno = EAGAIN; return -1;
        case mode::short1: if (size > 1) size = 1; return 0;
        case mode::short3: if (size > 3) size = 3; return 0;
        case mode::fail: errno = r->error != 0 ? r->error : fail_errno; return -1;
    }
    return 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* data, std::size_t size) {
    state& s = shim();
    if (fd != 0) return s.real_read(fd, data, size);
    ++s.read_calls;
    if (fault(hit(s.reads, s.read_calls, s.read_calls), size, EIO) < 0) return -1;
    const ssize_t n = s.real_read(fd, data, size);
    if (n < 0 && errno == EAGAIN) ++s.read_eagain;
    return n;
}

// What a fortified read() calls instead.
extern "C" ssize_t __read_chk(  // NOLINT(bugprone-reserved-identifier): the C library's name
    int fd, void* data, std::size_t size, std::size_t /*room*/) {
    return read(fd, data, size);
}

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    state& s = shim();
    if (fd != 1 && fd != 2) return s.real_write(fd, data, size);
    // fail counts the writes to standard output alone: stderr is where the
    // failure is told.
    const long n = ++s.write_calls;
    const long out = fd == 1 ? ++s.out_writes : 0;
    if (fault(hit(s.writes, n, out), size, ENOSPC) < 0) return -1;
    const ssize_t done = s.real_write(fd, data, size);
    if (done < 0 && errno == EAGAIN) ++s.write_eagain;
    return done;
}

extern "C" int poll(pollfd* fds, unsigned long count, int timeout) {
    state& s = shim();
    ++s.poll_calls;
    if (s.notify >= 0) s.real_write(s.notify, "p", 1);
    std::size_t unused = 0;
    if (fault(hit(s.polls, s.poll_calls, s.poll_calls), unused, ENOMEM) < 0) return -1;
    return s.real_poll(fds, count, timeout);
}

// What a fortified poll() calls instead where the compiler knows the size
// of the array (clang does).
extern "C" int __poll_chk(  // NOLINT(bugprone-reserved-identifier): the C library's name
    pollfd* fds, unsigned long count, int timeout, std::size_t /*room*/) {
    return poll(fds, count, timeout);
}
