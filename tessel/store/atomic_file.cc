/*
 * Writes a file so that readers see either its old or its new content. The content goes into a
 * fresh path.tmp created with the requested mode, which is fully written, synced and closed, then
 * renamed over the target. Each failure throws an Error that names the step, the path and the
 * system message.
 */
#include "tessel/store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tessel/error/error.h"
#include "tessel/utils/file_descriptor.h"

namespace tessel::store {
namespace {

// errno is read when the message is built, so callers that clean up first must restore errno
// before calling this.
[[noreturn]] void fail(const std::string& path, const char* doing) {
  throw Error("Cannot " + std::string(doing) + " " + path + ": " + std::strerror(errno));
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  {
    // O_EXCL fails if the temporary name still exists, which is why any stale copy is unlinked
    // just before.
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) fail(temporary, "create");
    // write may store fewer bytes than asked, so the loop continues from where the last call
    // stopped.
    for (size_t done = 0; done < content.size();) {
      const ssize_t written = ::write(fd.get(), content.data() + done, content.size() - done);
      if (written < 0) {
        // An interrupted write is retried with the same remaining range.
        if (errno == EINTR) continue;
        // unlink may overwrite errno, so the write's error is saved and restored for the message.
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail(temporary, "write");
      }
      done += static_cast<size_t>(written);
    }
    // Synced while still open so the content is on disk before the rename can make it visible; the
    // descriptor closes at the end of this block.
    if (::fsync(fd.get()) != 0) fail(temporary, "sync");
  }
  // rename replaces the target in one step, so readers never see a missing or partly written file.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    fail(path, "replace");
  }
}

}  // namespace tessel::store
