/*
 * Parses an HTML page with gumbo and writes the tree it builds as indented lines, so that two
 * pages can be compared line by line, and counts characters of the always set in the text a
 * browser shows. DescribePage writes a DOCTYPE line and a mode line, then TWriter walks the
 * children recursively: an element line, its attribute lines one level deeper, then its children
 * or a JSON data line, with neighbouring text merged into one run. FirstDifference finds the first
 * line where two trees part and the element lines that enclose it, and Describe clips both lines
 * around where they differ. CountSetCharacters walks a separate parse of the same kind and skips
 * elements whose content is not shown. Each parse holds its gumbo output in a unique_ptr, so the
 * output is freed on return and on throw alike.
 */
#include "tests/pages/page_tree.h"

#include "convert/ascii.h"
#include "convert/utf8.h"
#include "tests/support/json_data.h"
#include "tests/support/literal_encoder.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillaby::pages {

namespace {

const char* QuirksName(GumboQuirksModeEnum mode) {
    switch (mode) {
    case GUMBO_DOCTYPE_NO_QUIRKS:
        return "no-quirks";
    case GUMBO_DOCTYPE_QUIRKS:
        return "quirks";
    case GUMBO_DOCTYPE_LIMITED_QUIRKS:
        return "limited-quirks";
    }
    return "?";
}

const char* NamespacePrefix(GumboNamespaceEnum ns) {
    switch (ns) {
    case GUMBO_NAMESPACE_HTML:
        return "";
    case GUMBO_NAMESPACE_SVG:
        return "svg:";
    case GUMBO_NAMESPACE_MATHML:
        return "math:";
    }
    return "?:";
}

const char* AttributePrefix(GumboAttributeNamespaceEnum ns) {
    switch (ns) {
    case GUMBO_ATTR_NAMESPACE_NONE:
        return "";
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return "xlink:";
    case GUMBO_ATTR_NAMESPACE_XML:
        return "xml:";
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return "xmlns:";
    }
    return "?:";
}

// Lowercasing makes "<X-A>" and "<x-a>" both write the line "<x-a>", so tag case alone is never a
// difference.
std::string ElementName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(element.tag);
    }
    // A name gumbo does not know: it keeps only the source text of the tag.
    GumboStringPiece piece = element.original_tag;
    // This narrows the piece to the bare tag name inside the source text, without the angle
    // brackets or attributes.
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data, piece.length);
    std::transform(name.begin(), name.end(), name.begin(), ascii::ToLower<char>);
    return name;
}

// Whitespace and CDATA nodes count as text so they merge into the surrounding run.
bool IsText(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

// Appends to the caller's TPageTree by reference, so that tree must outlive the writer.
class TWriter {
public:
    explicit TWriter(TPageTree& lines) : lines_(lines) {}

    void Children(const GumboVector& children, std::size_t depth) {
        std::string text;
        bool inText = false;
        // Example: children "a", whitespace " ", "b", then <b> give the line "\"a b" at this depth
        // and then "<b".
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* node = static_cast<const GumboNode*>(children.data[i]);
            if (IsText(node)) {
                // Neighbouring text, however the parser split it, is one run.
                text += node->v.text.text;
                inText = true;
                continue;
            }
            // The run is written before the element that ends it, keeping the source order.
            if (inText) {
                Line(depth, "\"" + text);
                text.clear();
                inText = false;
            }
            Node(node, depth);
        }
        if (inText) {
            Line(depth, "\"" + text);
        }
    }

private:
    void Node(const GumboNode* node, std::size_t depth) {
        switch (node->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node->v.element;
            Line(depth,
                 std::string("<") + NamespacePrefix(element.tag_namespace) + ElementName(element));
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute =
                    static_cast<const GumboAttribute*>(element.attributes.data[i]);
                Line(depth + 1, std::string("@") + AttributePrefix(attribute->attr_namespace) +
                                    attribute->name + "=" + attribute->value);
            }
            // An accepted JSON block stands in for the children. Otherwise the script's raw text
            // is compared as it is.
            if (!JsonBlock(element, depth + 1)) {
                Children(element.children, depth + 1);
            }
            break;
        }
        case GUMBO_NODE_COMMENT:
            // A comment shows nothing, but its data is read: by server-side
            // includes, by scripts, by old browsers' conditional comments.
            Line(depth, std::string("!--") + node->v.text.text);
            break;
        // Any other node type still takes a line, so the lines after it stay aligned.
        default:
            Line(depth, "?node");
            break;
        }
    }

    // A JSON data block that is JSON, as the data it holds: the conversion
    // writes its strings' characters as escapes.
    bool JsonBlock(const GumboElement& element, std::size_t depth) {
        const GumboAttribute* type = gumbo_get_attribute(&element.attributes, "type");
        if (element.tag != GUMBO_TAG_SCRIPT || type == nullptr) {
            return false;
        }
        std::string value = type->value;
        std::transform(value.begin(), value.end(), value.begin(), ascii::ToLower<char>);
        // The value is trimmed of ASCII whitespace, so " Application/JSON\n" matches. A value of
        // only whitespace ends up empty: erase(0, npos) clears it, and find_last_not_of then gives
        // npos + 1 == 0.
        value.erase(0, value.find_first_not_of(" \t\n\f\r"));
        value.erase(value.find_last_not_of(" \t\n\f\r") + 1);
        if (value != "application/ld+json" && value != "application/json") {
            return false;
        }
        std::string text;
        // Only text children are joined. Any other child of the script is ignored here.
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto* node = static_cast<const GumboNode*>(element.children.data[i]);
            if (IsText(node)) {
                text += node->v.text.text;
            }
        }
        const std::optional<std::u32string> data = support::JsonData(text);
        // When JsonData gives nothing, the block falls back to plain text, so its source must then
        // match exactly.
        if (!data) {
            return false;
        }
        std::string line = "{json}";
        for (const char32_t c : *data) {
            if (c >= 0xD800 && c < 0xE000) {
                char unit[8];
                std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
                line += unit;
            } else {
                AppendUtf8(line, c);
            }
        }
        Line(depth, line);
        return true;
    }

    void Line(std::size_t depth, std::string text) {
        lines_.push_back(std::string(depth, ' ') + std::move(text));
    }

    TPageTree& lines_;
};

struct TOutputDeleter {
    void operator()(GumboOutput* output) const {
        // It is freed with the same default options that the parse used.
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

// Members of the always set in a run of UTF-8 text.
std::size_t CountInSet(std::string_view text) {
    std::size_t count = 0;
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        const TDecoded d = DecodeUtf8(p, end, true);
        count += literal::InAlwaysSet(d.CodePoint) ? 1 : 0;
        p += d.Length;
    }
    return count;
}

// Members of the always set written as themselves in a text node's source:
// character references, and tags the parser passed over inside the node's
// span, are skipped.
std::size_t CountPlainInSource(std::string_view source) {
    // A reference is '&' followed by a letter, digit or '#'. The whole run of those is skipped,
    // with one optional ';' after it. For example, "&#64;x" counts only x, while "& x" counts the
    // '&' as well.
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '&' && i + 1 < source.size() &&
            (ascii::IsAlnum(source[i + 1]) || source[i + 1] == '#')) {
            ++i;
            while (i < source.size() && (ascii::IsAlnum(source[i]) || source[i] == '#')) {
                ++i;
            }
            i += i < source.size() && source[i] == ';' ? 1 : 0;
            continue;
        }
        // '<' followed by a letter, '/', '!' or '?' skips to the next '>', or to the end when
        // there is none.
        if (c == '<' && i + 1 < source.size() &&
            (ascii::IsLetter(source[i + 1]) || source[i + 1] == '/' || source[i + 1] == '!' ||
             source[i + 1] == '?')) {
            const std::size_t close = source.find('>', i);
            i = close == std::string_view::npos ? source.size() : close + 1;
            continue;
        }
        // One character is taken with its UTF-8 continuation bytes (10xxxxxx) and then tested.
        const std::size_t from = i++;
        while (i < source.size() && (static_cast<unsigned char>(source[i]) & 0xC0) == 0x80) {
            ++i;
        }
        count += CountInSet(source.substr(from, i - from));
    }
    return count;
}

void CountSetCharactersIn(const GumboNode* node, TSetCharacters& count) {
    if (IsText(node)) {
        const GumboText& text = node->v.text;
        // Shown comes from the decoded text and Plain from the node's source span, so Plain cannot
        // exceed the characters written literally.
        count.Shown += CountInSet(text.text);
        count.Plain += CountPlainInSource(
            std::string_view(text.original_text.data, text.original_text.length));
        return;
    }
    // Comments and any other non-element nodes add nothing.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE &&
        node->type != GUMBO_NODE_DOCUMENT) {
        return;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    // The document node has no tag, so only elements are checked against the unshown list.
    if (node->type != GUMBO_NODE_DOCUMENT) {
        switch (node->v.element.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
            return; // not shown
        default:
            break;
        }
    }
    for (unsigned i = 0; i < children.length; ++i) {
        CountSetCharactersIn(static_cast<const GumboNode*>(children.data[i]), count);
    }
}

} // namespace

TSetCharacters CountSetCharacters(std::string_view html) {
    std::unique_ptr<GumboOutput, TOutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
    if (!output) {
        throw std::runtime_error("gumbo gave no tree");
    }
    TSetCharacters count;
    CountSetCharactersIn(output->document, count);
    return count;
}

TPageTree DescribePage(std::string_view html) {
    std::unique_ptr<GumboOutput, TOutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
    if (!output) {
        throw std::runtime_error("gumbo gave no tree");
    }
    // The identifiers are written verbatim, so a reference that changes them shows up as a
    // difference. The mode is always the second line.
    const GumboDocument& document = output->document->v.document;
    TPageTree lines;
    if (document.has_doctype) {
        lines.push_back(std::string("#doctype name=") + document.name + " public=" +
                        document.public_identifier + " system=" + document.system_identifier);
    } else {
        lines.push_back("#no-doctype");
    }
    lines.push_back(std::string("#mode ") + QuirksName(document.doc_type_quirks_mode));
    TWriter(lines).Children(document.children, 0);
    return lines;
}

std::optional<TTreeDifference> FirstDifference(const TPageTree& before, const TPageTree& after) {
    // The four-iterator mismatch handles trees of different lengths. Example: before has 5 lines
    // and after has the same 5 plus one more; then b is at the end, Line is 5, Before is "", and
    // After is the extra line.
    const auto [b, a] = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    if (b == before.end() && a == after.end()) {
        return std::nullopt;
    }
    TTreeDifference difference;
    difference.Line = static_cast<std::size_t>(b - before.begin());
    difference.Before = b == before.end() ? "" : *b;
    difference.After = a == after.end() ? "" : *a;

    // The enclosing elements: the nearest less indented element lines above.
    std::size_t indent = difference.Before.find_first_not_of(' ');
    std::vector<std::string> outer;
    for (auto it = b; it != before.begin() && indent != 0 && indent != std::string::npos;) {
        --it;
        const std::size_t itsIndent = it->find_first_not_of(' ');
        // Each match lowers the bound, so each ancestor is taken once, nearest first. For "   \"x"
        // under "  <p", " <body" and "<html", Context becomes "<html <body <p " after the reversal
        // below.
        if (itsIndent < indent && it->compare(itsIndent, 1, "<") == 0) {
            outer.push_back(it->substr(itsIndent));
            indent = itsIndent;
        }
    }
    for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
        difference.Context += *it + " ";
    }
    return difference;
}

std::string Describe(const TTreeDifference& difference) {
    // Long lines are shown around the first character where they part.
    const std::string& b = difference.Before;
    const std::string& a = difference.After;
    // at is the first differing character within the shorter line. If one line is a prefix of the
    // other, at is the shorter line's length.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(b.begin(), b.begin() + std::min(b.size(), a.size()), a.begin()).first -
        b.begin());
    // Example: at = 100 gives from = 40, so characters 40 to 179 are shown, with a leading "..."
    // and a trailing "..." when the line runs past 180.
    const std::size_t from = at > 60 ? at - 60 : 0;
    const auto clip = [from](const std::string& s) {
        // A line shorter than from clips to an empty string rather than throwing.
        std::string t = s.substr(std::min(from, s.size()), 140);
        return (from > 0 ? "..." : "") + t + (s.size() > from + 140 ? "..." : "");
    };
    return "line " + std::to_string(difference.Line) + " in " +
           (difference.Context.empty() ? "(top)" : difference.Context) + "\n  before: " + clip(b) +
           "\n  after:  " + clip(a);
}

} // namespace quillaby::pages
