// Files replaced whole by rename, and private folders.
#include "text/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kf {

namespace {

std::string Failure(const std::filesystem::path& path, int number)
{
    return path.string() + ": " + std::strerror(number);
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// The file that is replaced: `path` itself, or the target of a symbolic link there (one step; a
// relative target is read from the link's folder).
// A chain of links (a link to a link, as dotfiles managers make them) is followed to its end, so
// that the file every link names is the one replaced; at most as many links as the system follows.
bool ReplacedFile(const std::filesystem::path& path, std::filesystem::path& file, std::string& error)
{
    constexpr int kMaxLinks = 40;
    file = path;
    for (int links = 0;; ++links) {
        struct stat status { };
        if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        if (links == kMaxLinks) {
            error = Failure(path, ELOOP);
            return false;
        }
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            error = Failure(file, length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::filesystem::path linked(target);
        file = linked.is_absolute() ? linked : FolderOf(file) / linked;
    }
}

bool WriteAll(int fd, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the rename is made; a folder that cannot be synced changes nothing of it
        ::close(fd);
    }
}

} // namespace

bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") {
            continue;
        }
        if (::mkdir(made.c_str(), 0700) == 0) {
            // mkdir's mode passes through the umask, which may take the owner's bits too.
            ::chmod(made.c_str(), 0700);
        } else if (errno != EEXIST) {
            error = Failure(made, errno);
            return false;
        }
    }
    struct stat status { };
    if (::stat(folder.c_str(), &status) != 0) {
        error = Failure(folder, errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = Failure(folder, ENOTDIR);
        return false;
    }
    return true;
}

bool ReplaceFileWith(const std::filesystem::path& path, std::string_view text, std::string& error)
{
    if (path.empty() || path.filename().empty()) {
        error = "no file name";
        return false;
    }
    if (!MakePrivateFolders(FolderOf(path), error)) {
        return false;
    }
    std::filesystem::path file;
    if (!ReplacedFile(path, file, error)) {
        return false;
    }
    const std::filesystem::path folder = FolderOf(file);
    std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
    // mkstemp makes a new file (O_EXCL, mode 0600): nothing at the temporary name is followed.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = Failure(temporary, errno);
        return false;
    }
    // The present file's mode, or the owner's reading and writing only (mkstemp's mode passes
    // through the umask).
    struct stat present { };
    const bool replacing = ::stat(file.c_str(), &present) == 0 && S_ISREG(present.st_mode);
    bool done = ::fchmod(fd, replacing ? present.st_mode & 07777 : 0600) == 0;
    done = done && WriteAll(fd, text) && ::fsync(fd) == 0;
    int number = errno;
    if (::close(fd) != 0 && done) {
        done = false;
        number = errno;
    }
    if (done && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        error = Failure(file, errno);
        return false;
    }
    if (!done) {
        ::unlink(temporary.c_str());
        error = Failure(temporary, number);
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReplaceFileWith(const std::filesystem::path& path, std::string_view text)
{
    std::string error;
    return ReplaceFileWith(path, text, error);
}

} // namespace kf
