// An output written beside its final name and renamed into place when
// complete, so that a failed or interrupted run leaves no half-written file
// and an existing file is replaced only by a finished one.
#pragma once

#include <cstddef>
#include <string>

namespace vehost {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file in the directory of `path`; when `path` is a
    // symbolic link, in the directory of its final target, which the commit
    // replaces (the link itself stays).
    bool create(const std::string& path, std::string& error);
    int fd() const { return fd_; }
    // For writers that open the file by name.
    const std::string& temporaryPath() const { return tempPath_; }
    bool write(const void* data, size_t size, std::string& error);
    // Flushes, closes and renames onto the final name.
    bool commit(std::string& error);
    // Removes the temporary file.
    void abandon();

  private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
};

// The file a chain of symbolic links ends at (`path` itself when it is no
// link); a dangling link answers the path it points to.
std::string followLinks(const std::string& path);

// True when `a` and `b` name the same existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

} // namespace vehost
