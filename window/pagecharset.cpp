#include "window/pagecharset.h"

#include "convert/ascii.h"

#include <QLatin1StringView>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>

namespace quillaby {

namespace {

// The names of the Windows-1252 encoding that browsers know; ISO-8859-1 and
// US-ASCII pages are read as Windows-1252 by every browser.
constexpr std::array<QLatin1StringView, 17> kWindows1252Labels = {
    QLatin1StringView("ansi_x3.4-1968"),
    QLatin1StringView("ascii"),
    QLatin1StringView("cp1252"),
    QLatin1StringView("cp819"),
    QLatin1StringView("csisolatin1"),
    QLatin1StringView("ibm819"),
    QLatin1StringView("iso-8859-1"),
    QLatin1StringView("iso-ir-100"),
    QLatin1StringView("iso8859-1"),
    QLatin1StringView("iso88591"),
    QLatin1StringView("iso_8859-1"),
    QLatin1StringView("iso_8859-1:1987"),
    QLatin1StringView("l1"),
    QLatin1StringView("latin1"),
    QLatin1StringView("us-ascii"),
    QLatin1StringView("windows-1252"),
    QLatin1StringView("x-cp1252"),
};

bool IsBlank(QChar c) {
    return ascii::IsBlank(c.unicode());
}

QString Lower(QStringView text) {
    QString lower(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), lower.begin(),
                   [](QChar c) { return QChar(ascii::ToLower(c.unicode())); });
    return lower;
}

// word is in lower case.
bool StartsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (ascii::ToLower(text[at + i].unicode()) != static_cast<char16_t>(word[i].unicode())) {
            return false;
        }
    }
    return true;
}

// "&#233;" and "&#xE9;" as their characters; every other "&" stays as it is.
QString WithNumericReferences(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'&' && i + 1 < value.size() && value[i + 1] == u'#') {
            const bool hex = i + 2 < value.size() && (value[i + 2] == u'x' || value[i + 2] == u'X');
            const qsizetype digits = i + (hex ? 3 : 2);
            const qsizetype semicolon = value.indexOf(u';', digits);
            bool ok = false;
            const char32_t code =
                semicolon > digits
                    ? value.mid(digits, semicolon - digits).toUInt(&ok, hex ? 16 : 10)
                    : 0;
            if (ok && code > 0 && code <= 0x10FFFF) {
                out += QString::fromUcs4(&code, 1);
                i = semicolon;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The character set named in a Content-Type value such as
// "text/html; charset=windows-1252", or nothing.
std::optional<QString> CharsetOfContent(QStringView content) {
    const QLatin1StringView word("charset");
    for (qsizetype at = 0; at + word.size() <= content.size(); ++at) {
        if (!StartsWithNoCase(content, at, word)) {
            continue;
        }
        qsizetype i = at + word.size();
        while (i < content.size() && IsBlank(content[i])) {
            ++i;
        }
        if (i >= content.size() || content[i] != u'=') {
            continue;
        }
        ++i;
        while (i < content.size() && IsBlank(content[i])) {
            ++i;
        }
        if (i >= content.size()) {
            return std::nullopt;
        }
        if (content[i] == u'"' || content[i] == u'\'') {
            const qsizetype close = content.indexOf(content[i], i + 1);
            if (close < 0) {
                return std::nullopt;
            }
            return content.mid(i + 1, close - i - 1).toString();
        }
        qsizetype end = i;
        while (end < content.size() && !IsBlank(content[end]) && content[end] != u';') {
            ++end;
        }
        return content.mid(i, end - i).toString();
    }
    return std::nullopt;
}

// Reads the attributes of a tag from at (just after its name) to its ">".
// Gives the character set that a meta tag with these attributes declares, if
// any, and leaves at after the tag.
std::optional<QString> MetaCharset(QStringView text, qsizetype& at) {
    std::optional<QString> charset;
    std::optional<QString> content;
    bool contentType = false;
    while (at < text.size()) {
        while (at < text.size() && (IsBlank(text[at]) || text[at] == u'/')) {
            ++at;
        }
        if (at >= text.size() || text[at] == u'>') {
            break;
        }
        const qsizetype nameStart = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != u'=' && text[at] != u'>' &&
               text[at] != u'/') {
            ++at;
        }
        const QString name = Lower(text.mid(nameStart, at - nameStart));
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
        QStringView value;
        if (at < text.size() && text[at] == u'=') {
            ++at;
            while (at < text.size() && IsBlank(text[at])) {
                ++at;
            }
            if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
                const QChar quote = text[at];
                const qsizetype close = text.indexOf(quote, at + 1);
                const qsizetype end = close < 0 ? text.size() : close;
                value = text.mid(at + 1, end - at - 1);
                at = close < 0 ? text.size() : close + 1;
            } else {
                const qsizetype start = at;
                while (at < text.size() && !IsBlank(text[at]) && text[at] != u'>') {
                    ++at;
                }
                value = text.mid(start, at - start);
            }
        }
        // The first of each attribute counts, as in a browser.
        if (name == QLatin1StringView("charset") && !charset) {
            charset = WithNumericReferences(value);
        } else if (name == QLatin1StringView("content") && !content) {
            content = WithNumericReferences(value);
        } else if (name == QLatin1StringView("http-equiv")) {
            contentType = contentType ||
                          Lower(WithNumericReferences(value)) == QLatin1StringView("content-type");
        }
    }
    if (at < text.size()) {
        ++at; // the ">"
    }
    if (charset) {
        return charset;
    }
    if (contentType && content) {
        return CharsetOfContent(*content);
    }
    return std::nullopt;
}

bool IsWindows1252Label(QStringView label) {
    while (!label.isEmpty() && IsBlank(label.front())) {
        label = label.mid(1);
    }
    while (!label.isEmpty() && IsBlank(label.back())) {
        label.chop(1);
    }
    const QString lower = Lower(label);
    return std::any_of(kWindows1252Labels.begin(), kWindows1252Labels.end(),
                       [&](QLatin1StringView name) { return lower == name; });
}

} // namespace

bool DeclaresWindows1252(QStringView text) {
    const QLatin1StringView commentOpen("<!--");
    const QLatin1StringView meta("<meta");
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] != u'<') {
            const qsizetype next = text.indexOf(u'<', at);
            if (next < 0) {
                break;
            }
            at = next;
        }
        if (text.mid(at).startsWith(commentOpen)) {
            // "<!-->" and "<!--->" close where they open, as in a browser.
            const qsizetype close = text.indexOf(QLatin1StringView("-->"), at + 2);
            if (close < 0) {
                break;
            }
            at = close + 3;
        } else if (StartsWithNoCase(text, at, meta) && at + meta.size() < text.size() &&
                   (IsBlank(text[at + meta.size()]) || text[at + meta.size()] == u'/')) {
            at += meta.size();
            if (const std::optional<QString> label = MetaCharset(text, at)) {
                return IsWindows1252Label(*label);
            }
        } else {
            ++at;
        }
    }
    return false;
}

} // namespace quillaby
