#include "core/common/TextUtil.h"

#include "core/common/Cp932.h"
#include "core/common/TextReplace.h"

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace kivora {

namespace {

// Width conversion goes through ICU's "Fullwidth-Halfwidth" and "Halfwidth-Fullwidth" transliterators,
// restricted by a filter to the requested classes. Creating a transliterator takes milliseconds, so one
// is built per direction and class set on first use and kept. Converting a line name then takes about a
// microsecond and a single character a sixth of that (bench/textutil.cpp), so no hand tables are needed.
// Using a shared transliterator is serialised by a mutex, which keeps it safe whatever ICU's own guarantees
// for concurrent use are.
enum class Direction { ToHalf = 0, ToFull = 1 };

struct Range {
    UChar32 first, last;
};

void AddRanges(icu::UnicodeSet& set, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        set.add(r.first, r.last);
}

icu::UnicodeSet* FilterFor(Direction dir, WidthClass classes) {
    auto* set = new icu::UnicodeSet();
    const bool half = dir == Direction::ToHalf;
    if (HasClass(classes, WidthClass::Digits))
        AddRanges(*set, {half ? Range{0xFF10, 0xFF19} : Range{'0', '9'}});
    if (HasClass(classes, WidthClass::Letters)) {
        if (half)
            AddRanges(*set, {{0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}});
        else
            AddRanges(*set, {{'A', 'Z'}, {'a', 'z'}});
    }
    if (HasClass(classes, WidthClass::Signs)) {
        if (half)
            AddRanges(*set, {{0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF5E}});
        else
            AddRanges(*set, {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
    }
    if (HasClass(classes, WidthClass::Space))
        AddRanges(*set, {half ? Range{0x3000, 0x3000} : Range{' ', ' '}});
    if (HasClass(classes, WidthClass::Katakana)) {
        if (half)
            AddRanges(*set, {{0x3001, 0x3002}, {0x300C, 0x300D}, {0x309B, 0x309C}, {0x30A1, 0x30FC}});
        else
            AddRanges(*set, {{0xFF61, 0xFF9F}});
    }
    set->freeze();
    return set;
}

class WidthConverters {
public:
    icu::UnicodeString Convert(Direction dir, WidthClass classes, icu::UnicodeString text) {
        std::lock_guard lock(mutex_);
        icu::Transliterator& t = Get(dir, classes);
        t.transliterate(text);
        return text;
    }

private:
    static constexpr std::size_t kSets = static_cast<std::size_t>(kAllWidth) + 1;

    icu::Transliterator& Get(Direction dir, WidthClass classes) {
        auto& slot = cache_[static_cast<std::size_t>(dir)][static_cast<std::size_t>(classes) % kSets];
        if (!slot) {
            UErrorCode status = U_ZERO_ERROR;
            const char* id = dir == Direction::ToHalf ? "Fullwidth-Halfwidth" : "Halfwidth-Fullwidth";
            slot.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !slot) throw std::runtime_error("ICU width transliterator missing");
            slot->adoptFilter(FilterFor(dir, classes));
        }
        return *slot;
    }

    std::mutex mutex_;
    std::array<std::array<std::unique_ptr<icu::Transliterator>, kSets>, 2> cache_;
};

WidthConverters& Converters() {
    static WidthConverters converters;
    return converters;
}

icu::UnicodeString ToUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Characters the transliterator leaves alone but that have a half-width form in CP932.
char32_t BeforeHalf(char32_t ch, WidthClass classes) {
    if (HasClass(classes, WidthClass::Signs)) {
        if (ch == 0xFFE5) return '\\'; // CP932 writes the half-width yen sign as the byte 0x5C
        if (ch == 0x301C) return '~';
        if (ch == 0x2212) return '-';
    }
    if (HasClass(classes, WidthClass::Katakana)) {
        if (ch == 0x309B) return 0xFF9E;
        if (ch == 0x309C) return 0xFF9F;
    }
    return ch;
}

// ICU writes a loose voiced mark as the combining U+3099/U+309A and joins ﾜﾞ and ｦﾞ into ヷ and ヺ;
// CP932 has none of these, so they become the spacing marks ゛/゜ (after ワ/ヲ).
void AppendAfterFull(std::string& out, char32_t ch) {
    switch (ch) {
    case 0x3099:
        AppendUtf8(out, 0x309B);
        break;
    case 0x309A:
        AppendUtf8(out, 0x309C);
        break;
    case 0x30F7:
        AppendUtf8(out, 0x30EF);
        AppendUtf8(out, 0x309B);
        break;
    case 0x30FA:
        AppendUtf8(out, 0x30F2);
        AppendUtf8(out, 0x309B);
        break;
    default:
        AppendUtf8(out, ch);
    }
}

} // namespace

std::string ToHalfWidth(std::string_view text, WidthClass classes) {
    if (IsAscii(text)) return std::string(text);
    std::string prepared;
    prepared.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        AppendUtf8(prepared, BeforeHalf(NextCodePoint(text, pos), classes));
    return ToUtf8(Converters().Convert(Direction::ToHalf, classes, ToUnicode(prepared)));
}

std::string ToFullWidth(std::string_view text, WidthClass classes) {
    if (text.empty()) return {};
    const std::string converted = ToUtf8(Converters().Convert(Direction::ToFull, classes, ToUnicode(text)));
    std::string out;
    out.reserve(converted.size());
    for (std::size_t pos = 0; pos < converted.size();)
        AppendAfterFull(out, NextCodePoint(converted, pos));
    return out;
}

std::string ToUpper(std::string_view text) {
    return ToUtf8(ToUnicode(text).toUpper(icu::Locale::getRoot()));
}

std::string ToLower(std::string_view text) {
    return ToUtf8(ToUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string ToHalfWidthUpper(std::string_view text) {
    return ToUpper(ToHalfWidth(text));
}

std::string ToHalfWidthLower(std::string_view text) {
    return ToLower(ToHalfWidth(text));
}

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

std::size_t SpacePrefix(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == ' ') return 1;
    return text.substr(pos, kIdeographicSpace.size()) == kIdeographicSpace ? kIdeographicSpace.size() : 0;
}

std::size_t SpaceSuffix(std::string_view text, std::size_t end) {
    if (end > 0 && text[end - 1] == ' ') return 1;
    if (end >= kIdeographicSpace.size() &&
        text.substr(end - kIdeographicSpace.size(), kIdeographicSpace.size()) == kIdeographicSpace)
        return kIdeographicSpace.size();
    return 0;
}

std::string_view TrimLeftView(std::string_view text) {
    std::size_t pos = 0;
    while (std::size_t n = SpacePrefix(text, pos))
        pos += n;
    return text.substr(pos);
}

std::string_view TrimRightView(std::string_view text) {
    std::size_t end = text.size();
    while (std::size_t n = SpaceSuffix(text, end))
        end -= n;
    return text.substr(0, end);
}

} // namespace

std::string StripSpaces(std::string_view text) {
    return std::string(TrimRightView(TrimLeftView(text)));
}

std::string StripLeftSpaces(std::string_view text) {
    return std::string(TrimLeftView(text));
}

std::string StripRightSpaces(std::string_view text) {
    return std::string(TrimRightView(text));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace kivora
