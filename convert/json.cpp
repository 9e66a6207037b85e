#include "convert/json.h"

#include "convert/tables.h"
#include "convert/utf8.h"

#include <cstring>

namespace quillaby::json {

namespace {

// The states of a number: after its '-', after a leading '0', in the digits
// of its integer part, after its '.', in its fraction, after its 'e', after
// the exponent's sign, in the exponent's digits.
enum TNumber : std::uint8_t {
    kMinus,
    kZero,
    kInteger,
    kPoint,
    kFraction,
    kExponent,
    kExponentSign,
    kExponentDigits,
};

// A number may end only where it is valid: "0", "12", "1.5" and "1e5" are complete, while "-",
// "1.", "1e" and "1e+" are not.
constexpr bool Complete(std::uint8_t number) {
    return number == kZero || number == kInteger || number == kFraction ||
           number == kExponentDigits;
}

// Only these four characters are JSON whitespace; anything else between tokens is a token or an
// error.
constexpr bool IsWhitespace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r';
}

constexpr bool IsHexDigit(char32_t cp) {
    return ascii::IsDigit(cp) || (cp >= 'a' && cp <= 'f') || (cp >= 'A' && cp <= 'F');
}

// Containers nested deeper than this make the text invalid, which keeps the
// memory bounded.
constexpr std::size_t kDeepest = 10000;

} // namespace

TJsonEncoder::TJsonEncoder(const TConvertOptions& options) : options_(options) {}

// Keeps only the first error; returns false so callers can return its result directly.
bool TJsonEncoder::Fail(std::string_view why) {
    if (state_ != TState::Invalid) {
        state_ = TState::Invalid;
        errorOffset_ = offset_;
        error_ = why;
    }
    return false;
}

void TJsonEncoder::PutEscape(char32_t cp, std::string& out) {
    if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        PutEscape(0xD800 + (v >> 10), out);
        PutEscape(0xDC00 + (v & 0x3FF), out);
        return;
    }
    constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {
        '\\',          'u', kHex[(cp >> 12) & 0xF], kHex[(cp >> 8) & 0xF], kHex[(cp >> 4) & 0xF],
        kHex[cp & 0xF]};
    out.append(escape, sizeof escape);
}

// The scheme held back turns out to be none: its characters as any others.
void TJsonEncoder::EndScheme(std::string& out) {
    if (!schemePossible_) {
        return;
    }
    schemePossible_ = false;
    // Each held byte is escaped or copied according to the same byte table that Feed's fast path
    // uses, chosen by ConvertLetters.
    for (const char c : scheme_) {
        const auto b = static_cast<unsigned char>(c);
        if (tables::kConverted[options_.ConvertLetters ? 1 : 0][b]) {
            PutEscape(b, out);
        } else {
            out += c;
        }
    }
    scheme_.clear();
}

void TJsonEncoder::StringCharacter(char32_t cp, const unsigned char* bytes, unsigned length,
                                   std::string& out) {
    // Once a string has opened with a link scheme, every later character of it is escaped,
    // multi-byte ones included.
    if (link_) {
        PutEscape(cp, out);
        return;
    }
    // Held back at the string's start. The first character picks mailto: for m or tel: for t, in
    // either case, and each following character must match the scheme's next one. "Tel:+1" holds
    // T, e and l, and on ':' writes all four escaped and sets link_. "text" holds t and e, then
    // 'x' makes EndScheme write them before 'x' goes on as usual.
    if (schemePossible_) {
        const char32_t c = ascii::ToLower(cp);
        const char32_t first = scheme_.empty() ? c : ascii::ToLower(scheme_[0]);
        const std::string_view scheme = first == 'm' ? "mailto:" : first == 't' ? "tel:" : "";
        if (!scheme.empty() && c == static_cast<unsigned char>(scheme[scheme_.size()])) {
            scheme_ += static_cast<char>(cp);
            if (scheme_.size() == scheme.size()) {
                for (const char s : scheme_) {
                    PutEscape(static_cast<unsigned char>(s), out);
                }
                scheme_.clear();
                schemePossible_ = false;
                link_ = true;
            }
            return;
        }
        EndScheme(out);
    }
    // Other characters are escaped when tables::InAlwaysSet holds, or when ConvertLetters is set
    // and they are letters; the rest keep their own UTF-8 bytes.
    if (tables::InAlwaysSet(cp) || (options_.ConvertLetters && ascii::IsLetter(cp))) {
        PutEscape(cp, out);
    } else {
        out.append(reinterpret_cast<const char*>(bytes), length);
    }
}

void TJsonEncoder::EndValue() {
    state_ = TState::AfterValue;
}

// Receives the first character of a value, or the opening quote of a key. It sets the state for
// what follows and writes that character unless it fails.
void TJsonEncoder::BeginValue(char32_t cp, const unsigned char* bytes, unsigned length,
                              std::string& out) {
    switch (cp) {
    case '{':
    case '[':
        // A container that would be the 10001st one open fails, which bounds open_.
        if (open_.size() == kDeepest) {
            Fail("nested too deeply");
            return;
        }
        open_.push_back(static_cast<char>(cp));
        state_ = cp == '{' ? TState::FirstKey : TState::FirstValue;
        break;
    case '"':
        state_ = TState::String;
        key_ = false;
        // Every string starts a fresh scheme check when ConvertLinks is set; keys come through
        // here too.
        schemePossible_ = options_.ConvertLinks;
        link_ = false;
        break;
    case 't':
    case 'f':
    case 'n':
        literal_ = cp == 't' ? "true" : cp == 'f' ? "false" : "null";
        // The first letter is already matched; Step compares the rest one by one.
        matched_ = 1;
        state_ = TState::Literal;
        break;
    default:
        if (cp == '-' || ascii::IsDigit(cp)) {
            number_ = cp == '-' ? kMinus : cp == '0' ? kZero : kInteger;
            state_ = TState::Number;
            break;
        }
        Fail("a value was expected");
        return;
    }
    out.append(reinterpret_cast<const char*>(bytes), length);
}

// A character of a number; false when the number ended before it.
bool TJsonEncoder::NumberStep(char32_t cp) {
    const bool digit = ascii::IsDigit(cp);
    switch (number_) {
    case kMinus:
        if (digit) {
            number_ = cp == '0' ? kZero : kInteger;
            return true;
        }
        break;
    case kZero:
    case kInteger:
        // A leading zero takes no more digits. In "01" the number ends after the 0, and the '1' is
        // then rejected as what follows a value.
        if (digit && number_ == kInteger) {
            return true;
        }
        if (cp == '.') {
            number_ = kPoint;
            return true;
        }
        if (cp == 'e' || cp == 'E') {
            number_ = kExponent;
            return true;
        }
        break;
    case kPoint:
    case kFraction:
        if (digit) {
            number_ = kFraction;
            return true;
        }
        if (number_ == kFraction && (cp == 'e' || cp == 'E')) {
            number_ = kExponent;
            return true;
        }
        break;
    case kExponent:
        if (cp == '+' || cp == '-') {
            number_ = kExponentSign;
            return true;
        }
        // After 'e' comes a sign or a digit; after the sign, only digits.
        [[fallthrough]];
    case kExponentSign:
    case kExponentDigits:
        if (digit) {
            number_ = kExponentDigits;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void TJsonEncoder::Step(char32_t cp, const unsigned char* bytes, unsigned length,
                        std::string& out) {
    // The recorded offset is the character's start, because Feed advances offset_ only after Step
    // returns.
    if (cp == kInvalidCharacter) {
        Fail("not valid UTF-8");
        return;
    }
    const auto put = [&] { out.append(reinterpret_cast<const char*>(bytes), length); };
    switch (state_) {
    case TState::String:
        if (cp == '"') {
            // A held scheme prefix is written before the quote or backslash and the check ends, so
            // an escape never continues a scheme.
            EndScheme(out);
            put();
            // key_ decides whether a ':' comes next, or a ',' or a closer.
            state_ = key_ ? TState::Colon : TState::AfterValue;
        } else if (cp == '\\') {
            EndScheme(out);
            put();
            state_ = TState::Escape;
        } else if (cp < 0x20) {
            Fail("a control character in a string");
        } else {
            StringCharacter(cp, bytes, length, out);
        }
        return;
    case TState::Escape:
        // Escapes are copied as written; their content is only checked, never decoded or
        // converted.
        if (cp == 'u') {
            hexDigits_ = 0;
            state_ = TState::Unicode;
        } else if (cp == '"' || cp == '\\' || cp == '/' || cp == 'b' || cp == 'f' || cp == 'n' ||
                   cp == 'r' || cp == 't') {
            state_ = TState::String;
        } else {
            Fail("an unknown escape in a string");
            return;
        }
        put();
        return;
    case TState::Unicode:
        if (!IsHexDigit(cp)) {
            Fail("an unknown escape in a string");
            return;
        }
        put();
        // After the fourth hex digit, the string resumes.
        if (++hexDigits_ == 4) {
            state_ = TState::String;
        }
        return;
    case TState::Number:
        if (NumberStep(cp)) {
            put();
            return;
        }
        // The character that ended a complete number is not lost. The state becomes AfterValue and
        // the character falls through to the structural checks, so "12," and "12]" work, while
        // "1.," fails as cut short.
        if (!Complete(number_)) {
            Fail("a number is cut short");
            return;
        }
        EndValue();
        break; // the character after the number, taken below
    case TState::Literal:
        if (cp != static_cast<unsigned char>(literal_[matched_])) {
            Fail("a value was expected");
            return;
        }
        put();
        if (++matched_ == literal_.size()) {
            EndValue();
        }
        return;
    case TState::Start:
        state_ = TState::Value;
        // Start is left on the first character; U+FEFF passes only there, at offset 0.
        if (cp == 0xFEFF && offset_ == 0) {
            put(); // a byte-order mark
            return;
        }
        break;
    default:
        break;
    }

    // Whitespace passes in every structural state, including before and after the top-level value.
    if (IsWhitespace(cp)) {
        put();
        return;
    }
    switch (state_) {
    case TState::FirstValue:
        // A container may close empty only right after its opener. After a ',' the Value and Key
        // states reject ']' and '}', so "[1,]" fails.
        if (cp == ']') {
            open_.pop_back();
            EndValue();
            put();
            return;
        }
        [[fallthrough]];
    case TState::Value:
        BeginValue(cp, bytes, length, out);
        return;
    case TState::FirstKey:
        if (cp == '}') {
            open_.pop_back();
            EndValue();
            put();
            return;
        }
        [[fallthrough]];
    case TState::Key:
        if (cp != '"') {
            Fail("a key was expected");
            return;
        }
        BeginValue(cp, bytes, length, out);
        // key_ is set after BeginValue clears it, so the key's closing quote leads to Colon.
        key_ = true;
        return;
    case TState::Colon:
        if (cp != ':') {
            Fail("a ':' was expected");
            return;
        }
        state_ = TState::Value;
        put();
        return;
    case TState::AfterValue:
        // With nothing open, the top-level value is done and only whitespace may follow.
        if (open_.empty()) {
            Fail("a second value follows the first, as in JSON Lines");
            return;
        }
        if (cp == ',') {
            state_ = open_.back() == '{' ? TState::Key : TState::Value;
        } else if ((cp == '}' && open_.back() == '{') || (cp == ']' && open_.back() == '[')) {
            open_.pop_back();
        } else {
            Fail("a ',' or the end of an object or array was expected");
            return;
        }
        put();
        return;
    default:
        return;
    }
}

bool TJsonEncoder::Feed(std::string_view piece, std::string& out) {
    if (state_ == TState::Invalid) {
        return false;
    }
    auto p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto end = p + piece.size();
    // carry_ holds the start of a UTF-8 sequence cut at the previous piece's end. At most 4 bytes
    // in all are joined with the head of this piece and decoded; if there is still no whole
    // character, the taken bytes join the carry and Feed returns. Otherwise p skips only this
    // piece's share: with 2 carried bytes of a 3-byte character, take is 2, Length is 3, and p
    // moves 1.
    if (carryLength_ != 0) {
        unsigned char joined[8];
        std::memcpy(joined, carry_, carryLength_);
        const std::size_t take = std::min<std::size_t>(4 - carryLength_, piece.size());
        std::memcpy(joined + carryLength_, p, take);
        const TDecoded d = DecodeUtf8(joined, joined + carryLength_ + take, false);
        if (d.Length == 0) {
            std::memcpy(carry_ + carryLength_, p, take);
            carryLength_ += static_cast<unsigned>(take);
            return true;
        }
        Step(d.CodePoint, joined, d.Length, out);
        if (state_ == TState::Invalid) {
            return false;
        }
        offset_ += d.Length;
        p += d.Length - carryLength_;
        carryLength_ = 0;
    }
    // Row 1 of the table is used when ConvertLetters is set.
    const auto& converted = tables::kConverted[options_.ConvertLetters ? 1 : 0];
    while (p < end && state_ != TState::Invalid) {
        // Used only while no scheme is pending and no link is running. A run of printable ASCII
        // bytes that are not '"' or '\\' and that the table leaves alone is copied in one append,
        // bypassing Step.
        if (state_ == TState::String && !schemePossible_ && !link_) {
            // A run of characters of a string that pass as they are.
            const unsigned char* q = p;
            while (q < end && *q >= 0x20 && *q < 0x80 && *q != '"' && *q != '\\' &&
                   !converted[*q]) {
                ++q;
            }
            if (q != p) {
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
                offset_ += static_cast<std::uint64_t>(q - p);
                p = q;
                continue;
            }
        }
        if (*p < 0x80) {
            Step(*p, p, 1, out);
            ++offset_;
            ++p;
            continue;
        }
        const TDecoded d = DecodeUtf8(p, end, false);
        // Length 0 means the sequence is cut by the piece's end. Its bytes wait in carry_ for the
        // next Feed, or make Finish fail.
        if (d.Length == 0) {
            carryLength_ = static_cast<unsigned>(end - p);
            std::memcpy(carry_, p, carryLength_);
            break;
        }
        Step(d.CodePoint, p, d.Length, out);
        offset_ += d.Length;
        p += d.Length;
    }
    return state_ != TState::Invalid;
}

bool TJsonEncoder::Finish() {
    if (state_ == TState::Invalid) {
        return false;
    }
    if (carryLength_ != 0) {
        return Fail("not valid UTF-8");
    }
    // A number at the very end has no following character to end it, so it is closed here: "42"
    // alone is valid, "42." is not.
    if (state_ == TState::Number && Complete(number_)) {
        EndValue();
    }
    if (state_ != TState::AfterValue || !open_.empty()) {
        // Start means nothing was fed, and Value means only whitespace was.
        return Fail(state_ == TState::Start || state_ == TState::Value
                        ? "holds no value"
                        : "ends before its value is complete");
    }
    return true;
}

bool ConvertJson(std::string_view text, const TConvertOptions& options, std::string& out) {
    TJsonEncoder encoder(options);
    // Reserves the text's size plus an eighth for the growth from escapes; if Feed fails, Finish
    // is not called.
    out.reserve(out.size() + text.size() + text.size() / 8);
    return encoder.Feed(text, out) && encoder.Finish();
}

} // namespace quillaby::json
