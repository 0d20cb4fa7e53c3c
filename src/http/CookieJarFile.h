// The jar's file: a Netscape cookies.txt (the format curl, wget and the browsers' export tools
// share), read with bounds, and saved under a lock by applying one run's own changes to the file
// as it is then, so that several programs may share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/CookieRules.h"

namespace kf {

// The most bytes a jar file may hold (room for a full jar of the longest cookies) and the longest
// line the reader takes (the longest the writer writes).
inline constexpr std::uintmax_t kMaxJarFileBytes = 20u * 1024 * 1024;
inline constexpr std::size_t kMaxJarLineBytes = 8 * 1024;

// One line of a jar file as it was read (without its "\n"), and the cookie the reader took from
// it, if any. A save writes the lines it took no cookie from back as they were.
struct JarLine {
    std::string text;
    std::optional<JarCookie> cookie;
};

struct JarReading {
    std::vector<JarCookie> cookies; // unexpired ones, in file order
    bool missing = false; // no file there: an empty jar
    std::string error; // why the file could not be read; empty when it was (or was missing)
    std::string warning; // the lines that were skipped, when some were; the rest is read
    // Neither the Netscape header nor any line in the shape of a cookie line (taken or not), or a
    // zero byte (binary content): a file of something else, which is never written.
    bool notCookieFile = false;
    std::vector<JarLine> lines; // every line of the file, in order
};

// A file's bytes, read only from a regular file (or a link to one) of at most `maxBytes`, never a
// FIFO, a device or a folder, into a buffer of the file's size.
struct BoundedRead {
    std::string bytes;
    bool missing = false; // no file there
    std::string error; // why it could not be read; empty when it was (or was missing)
};
BoundedRead ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// Reads a jar file: a regular file (or a link to one) no larger than kMaxJarFileBytes, never a
// FIFO, a device or a folder. A line that is no cookie the jar keeps is skipped and named in the
// one warning (comments and blank lines are not named); a file that cannot be read at all gives an
// error and no cookies.
JarReading ReadCookieJar(const std::filesystem::path& file, std::int64_t now);

// The jar's text: a header comment, then one line per cookie with an expiry (session cookies are
// not written).
std::string FormatCookieJar(const std::vector<JarCookie>& cookies);

// The text of a jar file after a save: the file's lines as they were read, but for the cookie lines
// whose cookie `changes` set again or that are no longer among `cookies` (expired, replaced or
// evicted); then the changed cookies with an expiry, in the order of `cookies`. The file's session
// cookies, comments, and lines of other programs the reader did not take stay where they were. A
// file with no lines gets FormatCookieJar's text.
std::string JarFileText(const std::vector<JarLine>& lines, const std::vector<JarCookie>& cookies,
    const std::vector<JarCookie>& changes);

// Writes FormatCookieJar's text with ReplaceFileWith. On failure the old file is untouched and
// `error` says why.
bool WriteCookieJar(
    const std::filesystem::path& file, const std::vector<JarCookie>& cookies, std::string& error);

// How long a save waits for another program's save of the same file.
inline constexpr std::chrono::milliseconds kFileLockWait {10000};

// An exclusive lock (flock) on `<file>.lock` beside a file, held while the object lives; the folder
// is made (MakePrivateFolders) when missing. Held() is false when the lock could not be had within the wait;
// Error() says why.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait = kFileLockWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Saves one run's changes: under the file's lock, reads the file as it is now, merges the cookies
// set (an expired one removes its match) in their order and writes it (JarFileText). False with
// `error` when the lock, the reading or the writing failed, or the file is no cookie file; the file
// is then as it was.
bool SaveCookieChanges(const std::filesystem::path& file, const std::vector<JarCookie>& changes,
    std::int64_t now, std::string& error);

// A test seam: when set, SaveCookieChanges calls it under the lock, after reading the file and
// before writing it, so that a test can hold one save there while another runs. Set it only while
// no save runs; the programs never set it.
void SetSaveBetweenReadAndWriteHook(std::function<void()> hook);

} // namespace kf
