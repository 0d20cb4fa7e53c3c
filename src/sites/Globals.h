// The text shared between the window and search threads, and the sites layer's global: the
// selected site's query prefix.
#pragma once

#include <mutex>

#include "text/Text.h"

namespace kf {

// A text shared between threads: readers take a copy, writers replace the value whole.
class GuardedText {
public:
    Text Get() const;
    void Set(Text value);
    // Frees the storage and leaves the text empty; returns whether it held a text.
    bool Release();
    bool Empty() const;

private:
    mutable std::mutex mutex_;
    Text value_;
};

// Set by the site buttons, read by every search run.
struct SiteGlobals {
    GuardedText SiteQueryPrefix;
};

} // namespace kf
