#pragma once
// While it lives, no file of this process may grow past `bytes`: a write
// beyond the limit fails (EFBIG; SIGXFSZ is ignored meanwhile), as a write on
// a full disk fails. Needs no privileges, unlike filling a small file system.

#include <signal.h>
#include <sys/resource.h>

namespace qn::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ok_ = sigaction(SIGXFSZ, &ignore, &signal_) == 0 && getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &signal_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

  private:
    struct sigaction signal_ {};
    rlimit saved_{};
    bool ok_ = false;
};

}  // namespace qn::test
