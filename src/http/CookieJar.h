// The engine's cookies for one run, kept as a browser keeps them: read from the jar file at the
// start of a run, updated from the answers' Set-Cookie lines, sent only to the hosts they belong
// to, and saved by applying the run's own changes to the file as it is at the end.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/CookieJarFile.h"
#include "http/CookieRules.h"

namespace kf {

// One run's jar, shared by the run's threads: the file's cookies plus the session cookies this
// process received for the same file earlier.
class CookieJar {
public:
    // Reads the file; an unreadable one leaves the jar empty and is not written back.
    explicit CookieJar(std::filesystem::path file);

    // Empty unless the file could not be read: then the line that says why.
    const std::string& ReadError() const { return readError_; }
    // Empty unless lines of the file were skipped: then the line that says which.
    const std::string& ReadWarning() const { return readWarning_; }
    // The file holds something other than cookies: it is read but never written.
    bool NotCookieFile() const { return notCookieFile_; }
    const std::filesystem::path& File() const { return file_; }

    bool HoldsCookieFor(std::string_view address) const;
    std::string HeaderFor(std::string_view address) const;
    // Takes every Set-Cookie line of an answer from `address`.
    void Receive(std::string_view address, std::string_view headerText);
    std::vector<JarCookie> Cookies() const;

    // Saves the cookies this run set, replaced and removed into the file as it is now (other
    // programs may have saved theirs meanwhile), and keeps the session cookies for the next run
    // of this process. False (with `error`) when it could not be written; nothing is written for
    // a jar whose file could not be read or is no cookie file, or when there is no file, or when
    // the run's cookies leave the file as it read it (ChangesJarFile: a run that got no cookie, or
    // only ones set again as they are).
    bool Save(std::string& error);

private:
    std::filesystem::path file_;
    std::string readError_;
    std::string readWarning_;
    bool notCookieFile_ = false;
    mutable std::mutex mutex_;
    std::vector<JarCookie> cookies_; // guarded by mutex_
    std::vector<JarCookie> changes_; // guarded by mutex_: every cookie received, in order
    std::vector<JarCookie> stored_; // guarded by mutex_: the file's cookies as this jar last saw it
};

} // namespace kf
