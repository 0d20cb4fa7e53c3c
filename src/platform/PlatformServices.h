// The platform services the layers above the text layer talk through: the browser and message
// boxes. The window layer implements them; tests record them.
#pragma once

#include "text/Text.h"

namespace kf {

class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // Hands an address to the default browser; false when there is no way to open it.
    virtual bool Open(const Text& address) = 0;
};

// Which button of a question box with three buttons was pressed.
enum class BoxAnswer { Yes, No, Third };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Task-modal box with OK only and no icon; returns when the user dismisses it.
    virtual void Show(const Text& title, const Text& message) = 0;
    // Task-modal box with the buttons 是 and 否 and no icon; true for 是. A service that cannot
    // ask answers 否.
    virtual bool Ask(const Text& title, const Text& message)
    {
        (void)title;
        (void)message;
        return false;
    }
    // The same box with a third button captioned `third` after 是 and 否; closing it is 否. A
    // service that cannot show the third button asks with 是 and 否 alone.
    virtual BoxAnswer AskWithThird(const Text& title, const Text& message, const Text& third)
    {
        (void)third;
        return Ask(title, message) ? BoxAnswer::Yes : BoxAnswer::No;
    }
};

} // namespace kf
