/*
 * Replaces a file in one step. create() resolves symbolic links and opens a temporary file beside
 * the final target, write() or a writer using fd() fills it, and commit() flushes it and renames
 * it over the target. A non-empty tempPath_ means that a temporary file still has to be removed;
 * abandon(), which the destructor also runs, acts on that. create() must succeed before write() or
 * commit(), and a failed commit() leaves the removal to abandon().
 */
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vehost {

OutputFile::~OutputFile() {
    abandon();
}

std::string followLinks(const std::string& path) {
    std::string target = path;
    // The limit ends a circle of links (a to b to a), which would otherwise never finish; the path
    // reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0)
            return target;
        link.resize(size_t(n));
        const size_t slash = target.rfind('/');
        // A relative link counts from the folder that holds it: /out/a.wav linking to b.wav gives
        // /out/b.wav. An absolute link replaces the whole path.
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return target;
}

bool OutputFile::create(const std::string& requested, std::string& error) {
    // A symbolic link is written through: its target gets the new content
    // and the link stays.
    const std::string path = followLinks(requested);
    path_ = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary name is the final one with a suffix, or a short name in
    // the same folder where that would be longer than a name can be.
    const long nameMax = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const std::string suffix = ".partial-XXXXXX";
    std::string pattern = dir + "." + base + suffix;
    // The 1 is the leading dot. With a limit of 255 and the 15-character suffix, a base name over
    // 239 characters takes the short form.
    if (1 + base.size() + suffix.size() > size_t(nameMax > 0 ? nameMax : 255))
        pattern = dir + ".vocal-enhancer" + suffix;
    // mkstemp writes the chosen characters over the X's in place, so pattern then holds the real
    // name.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    tempPath_ = pattern;
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    // Syncing before the rename keeps the final name from pointing at data that is not yet on
    // disk. EINVAL means the file does not support syncing, which is no write error.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    const int fd = fd_;
    // Cleared before the close, so that abandon() cannot close the same descriptor number again
    // after a failure.
    fd_ = -1;
    if (::close(fd) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it leaves abandon() nothing
    // to unlink.
    tempPath_.clear();
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // If either path cannot be examined the answer is false, so an output that does not exist yet
    // matches no input.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace vehost
