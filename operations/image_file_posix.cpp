/*
 * Reads a firmware file on POSIX systems. The path is checked with stat, and anything that is not
 * a regular file is refused. The file is then opened without blocking, and the descriptor is
 * checked again with fstat. Up to the file's length in bytes is read. ReadOnlyFd closes the
 * descriptor whenever the function returns.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "operations/image_file.h"

namespace tavel {
namespace {

bool IsRegular(const struct stat& info) { return S_ISREG(info.st_mode); }

class ReadOnlyFd {
 public:
  explicit ReadOnlyFd(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
  ReadOnlyFd(const ReadOnlyFd&) = delete;
  ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;
  ~ReadOnlyFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::size_t ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    // A read cut short by a signal is tried again. End of file or any other error stops the loop,
    // and the bytes read so far are kept.
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

}  // namespace

std::optional<ImageFileContents> ReadImageFile(const std::string& path, std::size_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !IsRegular(info)) return std::nullopt;
  const ReadOnlyFd fd(path);
  // Looked at again through the descriptor: the path may have changed since.
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !IsRegular(info)) return std::nullopt;
  ImageFileContents contents;
  contents.size = static_cast<std::uintmax_t>(info.st_size);
  // Over the limit, only the size comes back and nothing is read.
  if (contents.size > limit) return contents;
  contents.bytes.resize(static_cast<std::size_t>(contents.size));
  // Shrinks the vector to the bytes actually read, in case the file got shorter.
  contents.bytes.resize(ReadAll(fd.Get(), contents.bytes));
  return contents;
}

}  // namespace tavel
