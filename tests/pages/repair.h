// Source edits that take away one documented reason for a converted page to
// differ, while leaving the page's own tree as it was: with them the test
// shows that a listed page differs for its listed reason and no other.
#pragma once

#include <string>
#include <string_view>

namespace quillaby::pages {

enum class TReason {
    // A CDATA section (in SVG or MathML): the encoder reads it as a tag that
    // begins "<!" and converts its '@' and '.', which a browser then shows
    // as references, not as the characters they stand for.
    CdataSection,
};

const char* ReasonName(TReason reason);

struct TRepairs {
    bool CdataSections = false; // write each one's text with '&', '<' and '>' as references
};

// Applies the repairs outside comments and script and style content.
std::string Repair(std::string_view html, const TRepairs& repairs);

} // namespace quillaby::pages
