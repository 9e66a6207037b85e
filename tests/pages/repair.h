// Source edits that take away one documented reason for a converted page to
// differ, while leaving the page's own tree as it was: with them the test
// shows that a listed page differs for its listed reason and no other.
#pragma once

#include <string>
#include <string_view>

namespace quillaby::pages {

enum class TReason {
    // An '&' that does not begin a character reference closed by its own ';':
    // the encoder counts everything up to the next ';' as part of a reference.
    OpenAmpersand,
    // A '>' inside a quoted attribute value: the encoder takes it for the end
    // of the tag and treats the rest of the tag as text.
    GreaterThanInQuotedValue,
};

const char* ReasonName(TReason reason);

struct TRepairs {
    bool OpenAmpersands = false;       // write such an '&' as "&amp;"
    bool GreaterThansInValues = false; // write such a '>' as "&gt;"
};

// Applies the repairs outside comments and script and style content, where
// references mean nothing.
std::string Repair(std::string_view html, const TRepairs& repairs);

} // namespace quillaby::pages
