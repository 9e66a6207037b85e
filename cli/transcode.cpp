/*
 * Turns a page's bytes into UTF-8 and UTF-8 back into the page's encoding through iconv
 * descriptors, piece by piece. Run drives one descriptor over a piece, and Reset writes the bytes
 * that return it to its initial state. TIconvDecoder holds back a character cut at a piece's end.
 * It writes each decoded piece back through a second descriptor and compares the result with the
 * input as two streams. TIconvEncoder also holds back a cut character, and Finish must follow its
 * last piece.
 */
#include "cli/transcode.h"

#include <algorithm>
#include <cerrno>

namespace quillaby::cli {

namespace {

// Runs cd over in, appending what it writes to out and taking from in what it
// read. Returns 0 when it read all of in, else the error that stopped it:
// EILSEQ for a sequence it cannot convert, EINVAL for one cut short by in's end.
int Run(iconv_t cd, std::string_view& in, std::string& out) {
    for (;;) {
        const std::size_t start = out.size();
        // Four output bytes per input byte plus 32; on E2BIG the loop keeps what was written and
        // goes again with fresh room for the rest.
        const std::size_t room = 4 * in.size() + 32;
        out.resize(start + room);
        char* inPointer = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPointer = out.data() + start;
        std::size_t outLeft = room;
        const std::size_t done = ::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
        const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
        // out is trimmed to what iconv wrote, and in drops what it read, so on EILSEQ or EINVAL in
        // begins at the sequence concerned.
        out.resize(out.size() - outLeft);
        in.remove_prefix(in.size() - inLeft);
        if (error != E2BIG) {
            return error;
        }
    }
}

// Appends what cd writes to return to its initial state.
void Reset(iconv_t cd, std::string& out) {
    char buffer[64];
    char* outPointer = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &outPointer, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
}

} // namespace

TIconv::TIconv(std::string_view to, std::string_view from)
    : cd_(::iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}

TIconv::~TIconv() {
    if (Valid()) {
        ::iconv_close(cd_);
    }
}

bool IconvHas(std::string_view encoding) {
    return TIconv("UTF-8", encoding).Valid() && TIconv(encoding, "UTF-8").Valid();
}

TIconvDecoder::TIconvDecoder(std::string_view encoding)
    : toUtf8_("UTF-8", encoding), back_(encoding, "UTF-8") {}

TDecodeResult TIconvDecoder::Decode(std::string_view piece, bool atEnd, std::string& out) {
    std::string joined;
    std::string_view in = piece;
    // Held bytes go ahead of the piece, so offsets count from offset_, where held_ begins.
    if (!held_.empty()) {
        joined = held_ + std::string(piece);
        in = joined;
    }
    const std::size_t total = in.size();
    const std::size_t start = out.size();
    const int error = Run(toUtf8_.Get(), in, out);
    // For example, 1 held byte and a 3-byte piece make total 4; if iconv stops with 1 byte cut
    // short, taken is 3.
    const std::size_t taken = total - in.size();
    const std::string_view bytes =
        (held_.empty() ? piece : std::string_view(joined)).substr(0, taken);
    if (error == EINVAL && !atEnd) {
        held_ = std::string(in);
    } else if (error != 0) {
        return {TDecodeStatus::Invalid, offset_ + taken};
    } else {
        held_.clear();
    }
    // Only the text this call appended is compared.
    const TDecodeResult compared = Compare(bytes, std::string_view(out).substr(start), atEnd);
    offset_ += taken;
    return compared;
}

TDecodeResult TIconvDecoder::Compare(std::string_view bytes, std::string_view text, bool atEnd) {
    std::string back;
    if (Run(back_.Get(), text, back) != 0) {
        // The first input byte not yet matched is reported.
        return {TDecodeStatus::Inexact, matched_ + pendingIn_.size()};
    }
    if (atEnd) {
        Reset(back_.Get(), back);
    }
    // Most encodings write each character as it comes: the two then match
    // piece by piece, and nothing is kept.
    if (pendingIn_.empty() && pendingBack_.empty() && back == bytes) {
        matched_ += bytes.size();
        return {};
    }
    pendingIn_.append(bytes);
    pendingBack_.append(back);
    const std::size_t common = std::min(pendingIn_.size(), pendingBack_.size());
    const auto differ =
        std::mismatch(pendingIn_.begin(), pendingIn_.begin() + common, pendingBack_.begin());
    const auto same = static_cast<std::size_t>(differ.first - pendingIn_.begin());
    // A mismatch within the common length is Inexact, and so are unequal lengths at the end; a
    // longer tail is kept, since a stateful encoding may write it later.
    if (same < common || (atEnd && pendingIn_.size() != pendingBack_.size())) {
        return {TDecodeStatus::Inexact, matched_ + same};
    }
    // For example, pendingIn "ab" and pendingBack "a" give same 1; "b" stays pending.
    pendingIn_.erase(0, same);
    pendingBack_.erase(0, same);
    matched_ += same;
    return {};
}

TIconvEncoder::TIconvEncoder(std::string_view encoding) : fromUtf8_(encoding, "UTF-8") {}

bool TIconvEncoder::Encode(std::string_view text, std::string& out) {
    std::string joined;
    std::string_view in = text;
    if (!held_.empty()) {
        joined = held_ + std::string(text);
        in = joined;
    }
    const int error = Run(fromUtf8_.Get(), in, out);
    if (error == EINVAL) {
        held_ = std::string(in);
        return true;
    }
    held_.clear();
    return error == 0;
}

bool TIconvEncoder::Finish(std::string& out) {
    // A character still held at the end was cut short for good.
    if (!held_.empty()) {
        return false;
    }
    Reset(fromUtf8_.Get(), out);
    return true;
}

} // namespace quillaby::cli
