// Reads an .xlsx file into a workbook: values, formulas, number formats, fonts, fills, borders,
// alignment, merges, widths and heights, hidden rows and columns, print setup, protection and the
// sheets' drawings. Every zip part is inflated in a stream with a ceiling.
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsxDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "core/workbook/XlsxXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <zip.h>

namespace kivora {

namespace {

using xlsx::PartReader;

// Throws the common "cannot read the workbook" message with the detail appended, as a plain
// EXlsxError. Budget's ceilings use EXlsxLimitError instead. ReadXlsx later puts the file's path
// in front of either.
[[noreturn]] void Fail(const std::string& detail) {
    throw EXlsxError("Excel ブックを読み込めません。" + detail);
}

// One part inflated as the parser asks for it, within the ceilings of one part and of all parts.
class PartStream : public xlsx::PartInput {
public:
    // total is the Archive's running count, shared by every stream the archive hands out, so the
    // totalBytes ceiling spans all parts read. The stream takes over file and closes it when
    // destroyed.
    PartStream(zip_file_t* file, std::string part, const XlsxLimits& limits, std::size_t& total)
        : file_(file), part_(std::move(part)), limits_(limits), total_(total) {}
    // Copying is deleted because two copies would close the same zip handle twice.
    ~PartStream() override { zip_fclose(file_); }
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // Called from inside the parser: never throws.
    int Read(char* buffer, int size) override {
        // Once a failure is recorded, every later call returns -1 again. The parser then sees one
        // consistent error, and Failure() gives its message.
        if (!failure_.empty()) return -1;
        // The stated size is not trusted: the part is counted as it comes.
        const zip_int64_t n = zip_fread(file_, buffer, static_cast<zip_uint64_t>(size));
        // A negative count from zip_fread means the compressed data could not be inflated.
        if (n < 0) return Failed("部品 {} が壊れています。");
        // Zero on the first call means the part has no bytes at all, which is refused. After some
        // bytes, zero is the normal end of the part.
        if (n == 0) return bytes_ == 0 ? Failed("部品 {} が空です。") : 0;
        bytes_ += static_cast<std::size_t>(n);
        total_ += static_cast<std::size_t>(n);
        // The check comes after the chunk is counted, so the chunk that crosses a ceiling is the
        // one refused. For example, with partBytes at 512 MiB, the read that takes bytes_ to 512
        // MiB plus one byte returns -1.
        if (bytes_ > limits_.partBytes || total_ > limits_.totalBytes)
            return Failed("部品 {} の展開後の大きさが上限を超えます。");
        // n is at most size, because zip_fread was asked for no more, so it fits in int.
        return static_cast<int>(n);
    }
    std::string Failure() const override { return failure_; }

private:
    // The pattern's {} is replaced by the part's name. fmt::runtime is needed because the pattern
    // arrives as a plain pointer, not a compile-time format string. It returns -1 so that Read can
    // return its result directly.
    int Failed(const char* pattern) {
        failure_ = "Excel ブックを読み込めません。" + fmt::format(fmt::runtime(pattern), part_);
        return -1;
    }

    zip_file_t* file_;
    std::string part_;
    // These references tie the stream to the caller's XlsxLimits and to the Archive's total_. Both
    // must outlive every stream, which holds while streams stay inside the functions that are
    // given the Archive.
    const XlsxLimits& limits_;
    std::size_t& total_;
    std::size_t bytes_ = 0;
    std::string failure_;
};

// The zip archive with its part names checked; parts are inflated on demand within the limits.
class Archive {
public:
    // Takes the source, from a file or from bytes.
    Archive(zip_source_t* source, const XlsxLimits& limits) : limits_(limits) {
        // Only whether the open succeeded is used; the libzip error detail is released unread and
        // replaced by one message.
        zip_error_t error;
        zip_error_init(&error);
        zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        zip_error_fini(&error);
        // The source is freed here because a failed zip_open_from_source leaves it with the
        // caller. On success the archive owns it and zip_discard releases both.
        if (!zip_) {
            zip_source_free(source);
            Fail("zip 形式ではないか、壊れています。");
        }
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        // zip_get_num_entries returns -1 on error, so a negative count is refused together with
        // counts above limits.parts.
        if (count < 0 || static_cast<std::uint64_t>(count) > limits_.parts) Fail("部品の数が多すぎます。");
        for (zip_int64_t i = 0; i < count; ++i) {
            // ZIP_FL_ENC_GUESS has libzip decide the name's encoding and hand it back as UTF-8.
            const char* name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            if (!name) Fail("部品名を読めません。");
            const std::string part(name);
            // Every name is checked up front, so one unsafe name refuses the whole file, even one
            // that would never be read.
            if (!SafeName(part)) Fail(fmt::format("部品名 {} は使えません。", part));
            // The index is keyed by the lower-cased name, so lookups ignore ASCII case. If two
            // names differ only in case, emplace keeps the first one.
            index_.emplace(Lower(part), static_cast<zip_uint64_t>(i));
        }
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Has matches names the same case-insensitive way as Input, so it can guard a later Input
    // call.
    bool Has(const std::string& part) const { return index_.count(Lower(part)) > 0; }

    // The part as a stream for the parser.
    std::unique_ptr<xlsx::PartInput> Input(const std::string& part) {
        // The returned stream counts into this archive's total_. A missing part, or one libzip
        // cannot open, ends the read through Fail.
        auto it = index_.find(Lower(part));
        if (it == index_.end()) Fail(fmt::format("部品 {} がありません。", part));
        zip_file_t* file = zip_fopen_index(zip_.get(), it->second, 0);
        if (!file) Fail(fmt::format("部品 {} を展開できません。", part));
        return std::make_unique<PartStream>(file, part, limits_, total_);
    }

private:
    // Only ASCII letters are lowered; other bytes, including those of UTF-8 names, are left as
    // they are.
    static std::string Lower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    // Refuses empty names, absolute paths, backslashes, NUL bytes and colons, and any path segment
    // that is exactly "..". For example "xl/../x" is refused, while "xl/..a" passes because its
    // segment is "..a".
    static bool SafeName(const std::string& name) {
        if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
            name.find('\0') != std::string::npos || name.find(':') != std::string::npos)
            return false;
        std::size_t start = 0;
        // The condition start <= size lets a name ending in "/" yield a final empty segment, such
        // as "a/" giving "a" and then "". That segment passes.
        while (start <= name.size()) {
            const auto end = name.find('/', start);
            const std::string segment =
                name.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (segment == "..") return false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return true;
    }

    const XlsxLimits& limits_;
    // Owned from the start, so that a failure while the names are checked frees it too.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip_{nullptr, &zip_discard};
    std::unordered_map<std::string, zip_uint64_t> index_;
    // The inflated bytes of every part read so far, shared by reference with each PartStream.
    std::size_t total_ = 0;
};

// Thousands grouped: 2000000 → "2,000,000".
std::string Grouped(std::size_t n) {
    // Commas are inserted from the right every three digits. For 1234567 the digits have size 7,
    // so i starts at 4, giving "1234,567", then at 1, giving "1,234,567". For 999, i starts at 0
    // and nothing is inserted.
    std::string digits = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// The heap bytes of a text beyond the string object itself.
std::size_t TextBytes(const std::string& text) {
    // Texts of up to 15 characters are reckoned as held inside the string object and cost nothing
    // extra. Longer ones count their size plus a terminator: 20 characters give 21 bytes.
    return text.size() > 15 ? text.size() + 1 : 0;
}

// A node of a tree map or set, beside its value.
constexpr std::size_t kNodeBytes = 48;

// The ceilings on what a read takes in: the cells of the worksheets read, and the bytes the model
// is made to hold (reckoned from the objects made and the texts read).
class Budget {
public:
    // One Budget serves a whole read, so its counts run across every sheet and part.
    explicit Budget(const XlsxLimits& limits) : limits_(limits) {}

    // This is called for each cell element read, including cells outside the window and blanks
    // that are dropped. With the default of 2,000,000 cells, the 2,000,001st cell throws.
    void Cell(const std::string& sheet) {
        if (++cells_ > limits_.cells)
            Refuse(fmt::format("シート [{}] のセルの数が上限の {} 個を超えます。", sheet,
                               Grouped(limits_.cells)));
    }
    // where: "シート [name]" or "部品 name".
    void Hold(std::size_t bytes, const std::string& where) {
        // held_ only grows; nothing is ever released from it. The message shows the ceiling in
        // whole MiB: 320 << 20 shows as 320.
        held_ += bytes;
        if (held_ > limits_.heldBytes)
            Refuse(fmt::format("{} の内容が読み込める上限の {} MB を超えます。", where,
                               limits_.heldBytes >> 20));
    }
    // Counts what a part's parser gathers: texts, and perElement for each element.
    void Watch(PartReader& r, const std::string& where, std::size_t perElement = 0) {
        // where is captured by value because the reader calls the callback long after this call
        // returns. this is captured too, so the reader must not outlive the budget.
        r.OnHold(perElement, [this, where](std::size_t bytes) { Hold(bytes, where); });
    }

private:
    // The limit error keeps the bare reason as its detail, so callers can word the message without
    // the prefix.
    [[noreturn]] static void Refuse(const std::string& reason) {
        throw EXlsxLimitError("Excel ブックを読み込めません。" + reason, reason);
    }

    const XlsxLimits& limits_;
    std::size_t cells_ = 0;
    std::size_t held_ = 0;
};

// Names a part the way Budget's messages expect for their "where" argument.
std::string PartPlace(const std::string& part) {
    return "部品 " + part;
}

// A relationship target resolved against the folder of the part that names it; a target that
// leaves the package is refused.
std::string ResolveTarget(const std::string& fromPart, const std::string& target) {
    // The target is resolved one segment at a time. From "xl/worksheets/sheet1.xml", the target
    // "../drawings/d1.xml" becomes "xl/worksheets/../drawings/d1.xml", and the segments reduce to
    // "xl/drawings/d1.xml".
    std::vector<std::string> segments;
    std::string path = target;
    // A leading "/" means the package root. The slash is dropped because zip names have none.
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    } else {
        const auto slash = fromPart.rfind('/');
        // A part with no folder, such as "" for the package's own rels, leaves the target as
        // written.
        if (slash != std::string::npos) path = fromPart.substr(0, slash + 1) + path;
    }
    std::stringstream in(path);
    for (std::string segment; std::getline(in, segment, '/');) {
        // Empty segments and "." are dropped, so "xl//a" resolves to "xl/a".
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // A ".." with nothing left to remove would leave the package, so the whole read fails.
            if (segments.empty()) Fail(fmt::format("参照先 {} はブックの外を指しています。", target));
            segments.pop_back();
        } else {
            segments.push_back(segment);
        }
    }
    std::string out;
    for (const auto& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

// The folder-relative rels part of a part: xl/workbook.xml → xl/_rels/workbook.xml.rels.
std::string RelsOf(const std::string& part) {
    // For the empty part this yields "_rels/.rels", the package's own relationships, which
    // ReadPackage relies on.
    const auto slash = part.rfind('/');
    return slash == std::string::npos
               ? "_rels/" + part + ".rels"
               : part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

struct Relationship {
    std::string type; // the last segment of the type URI ("worksheet", "styles", ...)
    std::string target;
};

// A part with no rels part yields an empty map, not an error. Relationships with an External
// target mode are skipped.
std::map<std::string, Relationship> ReadRels(Archive& zip, const std::string& part, Budget& budget) {
    std::map<std::string, Relationship> rels;
    const std::string relsPart = RelsOf(part);
    if (!zip.Has(relsPart)) return rels;
    PartReader r(zip.Input(relsPart), relsPart);
    while (r.Next()) {
        if (!r.IsStart() || r.Name() != "Relationship") continue;
        if (r.Attr("TargetMode") == "External") continue;
        std::string type = r.Attr("Type");
        // When the type has no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole type
        // is kept. ".../relationships/worksheet" gives "worksheet".
        type = type.substr(type.rfind('/') + 1);
        std::string id = r.Attr("Id");
        // The target is resolved at once, so a target leaving the package fails the read even if
        // nothing would use it.
        Relationship rel{type, ResolveTarget(part, r.Attr("Target"))};
        budget.Hold(sizeof(std::pair<const std::string, Relationship>) + kNodeBytes + TextBytes(id) +
                        TextBytes(rel.type) + TextBytes(rel.target),
                    PartPlace(relsPart));
        // A repeated Id replaces the earlier relationship; both were counted against the budget.
        rels[std::move(id)] = std::move(rel);
    }
    return rels;
}

// Numbers as SpreadsheetML writes them are read without the cost of an exception; anything else
// (blanks, a sign "+", ...) goes the longer way.
long long ToInt(const std::string& text, long long fallback = 0) {
    // from_chars takes plain decimal text. Anything it does not fully consume, such as "+5" or "
    // 5", is tried with stoll, which accepts a leading "+" or spaces. Text with trailing
    // characters, like "12abc", and values out of range both give fallback.
    if (text.empty()) return fallback;
    long long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error == std::errc() && end == text.data() + text.size()) return v;
    try {
        std::size_t used = 0;
        v = std::stoll(text, &used);
        return used == text.size() ? v : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// Uses the same two-step parse as ToInt. Non-finite results are refused as well, so "inf", "nan"
// and "1e999" (out of range) all give fallback.
double ToReal(const std::string& text, double fallback = 0) {
    if (text.empty()) return fallback;
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error == std::errc() && end == text.data() + text.size()) return std::isfinite(v) ? v : fallback;
    try {
        std::size_t used = 0;
        v = std::stod(text, &used);
        return used == text.size() && std::isfinite(v) ? v : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// fallback applies only when the attribute is absent. Any value other than "1" or "true",
// including "0", "false" or empty, gives false.
bool Flag(const PartReader& r, const char* name, bool fallback = false) {
    if (!r.HasAttr(name)) return fallback;
    const std::string v = r.Attr(name);
    return v == "1" || v == "true";
}

// ---- shared strings ----------------------------------------------------------------------------

std::vector<std::string> ReadSharedStrings(Archive& zip, const std::string& part, Budget& budget) {
    // The position in this list is the number that cells of type "s" refer to. Each si is pushed,
    // even an empty one, so the positions stay in step with the file.
    std::vector<std::string> strings;
    PartReader r(zip.Input(part), part);
    budget.Watch(r, PartPlace(part));
    while (r.Next()) {
        if (!r.IsStart() || r.Name() != "si") continue;
        std::string text;
        if (!r.IsEmpty()) {
            // The inner loop ends at the matching end of this si. The text of every t inside it,
            // across rich-text runs, is joined.
            const int depth = r.Depth();
            while (r.Next()) {
                if (r.IsEnd() && r.Depth() == depth) break;
                if (!r.IsStart()) continue;
                // Phonetic readings are not part of the text.
                if (r.Name() == "rPh" || r.Name() == "phoneticPr")
                    r.Skip();
                else if (r.Name() == "t")
                    text += r.ElementText();
            }
        }
        // The slot, twice over while the list grows; the text was counted as it was read.
        budget.Hold(2 * sizeof(std::string), PartPlace(part));
        strings.push_back(std::move(text));
    }
    return strings;
}

// ---- styles ------------------------------------------------------------------------------------

XlsColor ReadColor(const PartReader& r) {
    // The first attribute present wins: rgb, then indexed, then theme. An rgb that stoul cannot
    // parse as hex gives the default colour.
    if (r.HasAttr("rgb")) {
        const std::string rgb = r.Attr("rgb");
        try {
            return XlsColor::Rgb(static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16)));
        } catch (const std::exception&) {
            return {};
        }
    }
    if (r.HasAttr("indexed")) {
        // An index outside 0 to 63, or an unreadable one (which falls back to 64), gives the
        // default colour.
        const long long i = ToInt(r.Attr("indexed"), 64);
        return i >= 0 && i < 64 ? XlsColor::Indexed(static_cast<int>(i)) : XlsColor{};
    }
    if (r.HasAttr("theme")) return {XlsColor::kTheme, static_cast<std::uint32_t>(ToInt(r.Attr("theme")))};
    return {};
}

// Maps a cell's s attribute, a position in cellXfs, to the style id the workbook's InternStyle
// returned.
struct StyleTable {
    std::vector<int> xfToStyle; // cellXfs index → workbook style
};

// One pass over the part. Each depth-1 element names the current section, so a font, fill or
// border is only recognised inside its own list. A cell format looks up only the fonts, fills and
// borders gathered before it, so an id not yet seen leaves that piece at its default.
StyleTable ReadStyles(Archive& zip, const std::string& part, XlsWorkbook& book, Budget& budget) {
    std::map<int, std::string> formats;
    std::vector<XlsFont> fonts;
    std::vector<std::optional<XlsColor>> fills;
    std::vector<std::array<XlsEdge, 4>> borders;
    std::vector<XlsStyle> xfs;
    PartReader r(zip.Input(part), part);
    // Each entry below is reckoned by the element that starts it, a cell format at what its copy in
    // the list, in the book and in the book's index take.
    const std::string place = PartPlace(part);
    budget.Watch(r, place, PartReader::kElementBytes);
    std::string section;
    while (r.Next()) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (r.Depth() == 1) {
            section = std::string(n);
            continue;
        }
        if (section == "numFmts" && n == "numFmt") {
            // An unreadable id is stored under -1. A repeated id replaces the earlier format.
            formats[static_cast<int>(ToInt(r.Attr("numFmtId"), -1))] = r.Attr("formatCode");
        } else if (section == "fonts" && n == "font") {
            XlsFont f;
            // The name is cleared so that a font without a name element ends up with no name,
            // rather than XlsFont's default.
            f.name.clear();
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    const std::string_view m = r.Name();
                    const std::string val = r.Attr("val");
                    // An element without val counts as on, as in <b/>; <b val="0"/> turns it off.
                    // For u, a missing val gives 1, "double" gives 2 and "none" gives 0. An
                    // unreadable sz falls back to 11.
                    const bool on = !r.HasAttr("val") || val == "1" || val == "true";
                    if (m == "b")
                        f.bold = on;
                    else if (m == "i")
                        f.italic = on;
                    else if (m == "strike")
                        f.strike = on;
                    else if (m == "u")
                        f.underline = val == "double" ? 2 : val == "none" ? 0 : 1;
                    else if (m == "vertAlign")
                        f.superscript = val == "superscript", f.subscript = val == "subscript";
                    else if (m == "sz")
                        f.size = ToReal(val, 11);
                    else if (m == "color")
                        f.color = ReadColor(r);
                    else if (m == "name")
                        f.name = val;
                }
            }
            // Fonts are kept in file order, because fontId is a position in this list.
            fonts.push_back(f);
        } else if (section == "fills" && n == "fill") {
            std::optional<XlsColor> fill;
            // fgColor is taken only after a patternFill whose patternType is "solid". Any other
            // pattern, such as gray125, leaves the fill empty.
            bool solid = false;
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    if (r.Name() == "patternFill")
                        solid = r.Attr("patternType") == "solid";
                    else if (r.Name() == "fgColor" && solid)
                        fill = ReadColor(r);
                }
            }
            fills.push_back(fill);
        } else if (section == "borders" && n == "border") {
            std::array<XlsEdge, 4> edges{};
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                // A color element keeps the side of the edge element it sits in. Edges other than
                // the four, such as diagonal, set the side to -1, so their colour is skipped.
                // "start" and "end" are read as left and right.
                int side = -1;
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    const std::string_view m = r.Name();
                    side = m == "left" || m == "start"  ? kEdgeLeft
                           : m == "right" || m == "end" ? kEdgeRight
                           : m == "top"                 ? kEdgeTop
                           : m == "bottom"              ? kEdgeBottom
                           : m == "color"               ? side
                                                        : -1;
                    if (side < 0) continue;
                    // A style of "none" is stored as an empty string, the same as no edge.
                    if (m == "color")
                        edges[side].color = ReadColor(r);
                    else
                        edges[side].style = r.Attr("style") == "none" ? "" : r.Attr("style");
                }
            }
            borders.push_back(edges);
        } else if (section == "cellXfs" && n == "xf") {
            budget.Hold(3 * (sizeof(XlsStyle) + kNodeBytes), place);
            XlsStyle s;
            // A custom numFmt with the same id takes precedence over the built-in format. An id
            // known to neither becomes "General". For example, id 14 with no custom entry takes
            // XlsBuiltinNumFormat(14).
            const long long fmtId = ToInt(r.Attr("numFmtId"));
            auto f = formats.find(static_cast<int>(fmtId));
            s.numFormat = f != formats.end() ? f->second : XlsBuiltinNumFormat(static_cast<int>(fmtId));
            if (s.numFormat.empty()) s.numFormat = "General";
            // A missing id reads as 0, the first entry. A negative id turns into a huge size_t and
            // fails the size check, so the default is kept.
            const auto font = static_cast<std::size_t>(ToInt(r.Attr("fontId")));
            if (font < fonts.size()) s.font = fonts[font];
            const auto fill = static_cast<std::size_t>(ToInt(r.Attr("fillId")));
            if (fill < fills.size()) s.fill = fills[fill];
            const auto border = static_cast<std::size_t>(ToInt(r.Attr("borderId")));
            if (border < borders.size()) s.edges = borders[border];
            if (!r.IsEmpty()) {
                const int depth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                    if (!r.IsStart()) continue;
                    if (r.Name() == "alignment") {
                        s.horizontal = r.Attr("horizontal");
                        s.vertical = r.Attr("vertical");
                        // Rotation is clamped to 0..255 and indent to 0..250 before narrowing to
                        // int.
                        s.rotation = static_cast<int>(std::clamp(ToInt(r.Attr("textRotation")), 0LL, 255LL));
                        s.wrap = Flag(r, "wrapText");
                        s.shrink = Flag(r, "shrinkToFit");
                        s.indent = static_cast<int>(std::clamp(ToInt(r.Attr("indent")), 0LL, 250LL));
                    } else if (r.Name() == "protection") {
                        // locked defaults to true when a protection element lacks the attribute.
                        s.locked = Flag(r, "locked", true);
                    }
                }
            }
            xfs.push_back(s);
        } else if (section == "colors" && n == "rgbColor") {
            const int index = static_cast<int>(book.palette.size());
            const XlsColor c = ReadColor(r);
            if (index < 64 && c.kind == XlsColor::kRgb) book.palette[index] = c.value;
        }
    }
    StyleTable table;
    // Styles are interned only after the whole part is read, in cellXfs order. Each returned id is
    // stored at the same position.
    for (const XlsStyle& s : xfs)
        table.xfToStyle.push_back(book.InternStyle(s));
    return table;
}

// ---- worksheet ---------------------------------------------------------------------------------

double CharsOfFileWidth(double width) {
    // Subtracts 5/7 of a character and rounds to two decimals. For example, 9.140625 gives 8.426…,
    // which rounds to 8.43.
    return std::round((width - 5.0 / 7.0) * 100.0) / 100.0;
}

// &L, &C and &R switch the section; other & codes, such as &P, stay in the text. The text is
// appended to parts, not assigned. For example, "&LA&RB" adds "A" to the left and "B" to the
// right.
void ReadHeaderFooter(const std::string& text, std::string (&parts)[3]) {
    int section = 1; // text before any code is centred
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() &&
            (text[i + 1] == 'L' || text[i + 1] == 'C' || text[i + 1] == 'R')) {
            section = text[i + 1] == 'L' ? 0 : text[i + 1] == 'C' ? 1 : 2;
            ++i;
            continue;
        }
        parts[section] += text[i];
    }
}

// A cell reference as SpreadsheetML writes it ("AB12"); anything else goes through the full parser.
XlsCellRef CellRef(const std::string& ref) {
    // Only uppercase letters followed by digits take the fast path. For example, "AB12" gives
    // column 1·26+2 = 28 and row 12. Lowercase text, an empty part, or a number past the guards
    // goes to XlsParseRange.
    int col = 0, row = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= 16384; ++i)
        col = col * 26 + (ref[i] - 'A' + 1);
    // digits is the count of letters read, where the digits begin. At least one letter and one
    // digit must be present.
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= 1048576; ++i)
        row = row * 10 + (ref[i] - '0');
    if (i == ref.size() && digits > 0 && digits < ref.size()) return {col, row};
    return XlsParseRange(ref).first;
}

// What one worksheet is read with and into.
struct SheetReading {
    // These are references, so the sheet, strings, styles, scope and budget must outlive the
    // reading; ReadPackage keeps them all alive for the loop.
    XlsSheetData& sheet;
    const std::vector<std::string>& strings;
    const StyleTable& styles;
    const XlsxScope& scope;
    Budget& budget;
    std::string place; // "シート [name]"

    // Both ends of the window are inclusive.
    bool InWindow(int col, int row) const {
        if (!scope.window) return true;
        const XlsRect& w = *scope.window;
        return col >= w.col1 && col <= w.col2 && row >= w.row1 && row <= w.row2;
    }
    // A map node with its cell; the texts were reckoned as they were read, a shared string is
    // copied here.
    void Keep(int col, int row, XlsCellData cell, bool shared) {
        // A shared string is copied into the cell here, so its heap bytes are counted again.
        // Inline text was already counted by Watch as it was read.
        const std::string* text = std::get_if<std::string>(&cell.value);
        budget.Hold(sizeof(std::pair<const std::uint64_t, XlsCellData>) + kNodeBytes +
                        (shared && text ? TextBytes(*text) : 0),
                    place);
        // Cells come in order, so each one goes at the end.
        sheet.cells.insert_or_assign(sheet.cells.end(), XlsSheetData::Key(col, row), std::move(cell));
    }
};

// col holds the previous column of the row, so a cell without r takes the next one. After C5, a
// bare cell becomes column 4. The cell is counted before the window test, and a cell outside the
// window is skipped with its subtree.
void ReadCell(PartReader& r, SheetReading& in, int row, int& col) {
    const std::string ref = r.Attr("r");
    if (!ref.empty()) {
        const XlsCellRef at = CellRef(ref);
        // A column of 0 or less covers an unparsable reference. A reference that names a different
        // row than the enclosing row also fails.
        if (at.col <= 0 || at.row != row) Fail(fmt::format("セル番地 {} が正しくありません。", ref));
        col = at.col;
    } else {
        ++col;
    }
    if (col > 16384) Fail("列が多すぎます。");
    in.budget.Cell(in.sheet.name);
    if (!in.InWindow(col, row)) {
        r.Skip();
        return;
    }
    XlsCellData cell;
    // A missing s reads as 0, the first cell format, if there is one.
    const auto xf = static_cast<std::size_t>(ToInt(r.Attr("s")));
    if (xf < in.styles.xfToStyle.size()) cell.style = in.styles.xfToStyle[xf];
    const std::string type = r.Attr("t");
    std::string value;
    bool hasValue = false;
    if (!r.IsEmpty()) {
        const int depth = r.Depth();
        while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
            if (!r.IsStart()) continue;
            if (r.Name() == "v") {
                value = r.ElementText();
                hasValue = true;
            } else if (r.Name() == "f") {
                cell.formula = r.ElementText();
            } else if (r.Name() == "is") {
                // Inline text joins the t of every run and skips phonetic readings. An is element
                // marks a value even if its text is empty.
                const int isDepth = r.Depth();
                while (r.Next() && !(r.IsEnd() && r.Depth() == isDepth))
                    if (r.IsStart() && r.Name() == "rPh")
                        r.Skip();
                    else if (r.IsStart() && r.Name() == "t")
                        value += r.ElementText();
                hasValue = true;
            }
        }
    }
    if (hasValue) {
        // The t attribute picks the kind. "s" looks up the shared string, and a position outside
        // the list fails. "str", "inlineStr", "e" and "d" stay as text. "b" becomes a bool.
        // Anything else becomes a number, with unreadable text giving 0. An empty v of a number
        // type leaves the cell without a value.
        if (type == "s") {
            const long long i = ToInt(value, -1);
            if (i < 0 || i >= static_cast<long long>(in.strings.size()))
                Fail("共有文字列の番号が範囲外です。");
            cell.value = in.strings[static_cast<std::size_t>(i)];
        } else if (type == "str" || type == "inlineStr" || type == "e" || type == "d") {
            cell.value = std::move(value);
        } else if (type == "b") {
            cell.value = value == "1" || value == "true";
        } else if (!value.empty()) {
            cell.value = ToReal(value);
        }
    }
    // Blank cells are dropped only after Budget::Cell has counted them.
    if (!in.scope.blankCells && std::holds_alternative<std::monostate>(cell.value) && cell.formula.empty())
        return;
    in.Keep(col, row, std::move(cell), type == "s");
}

// A row without r follows the one before it, so bare rows read as 1, 2, 3. The column restarts at
// 0 in each row.
void ReadSheetData(PartReader& r, SheetReading& in) {
    if (r.IsEmpty()) return;
    XlsSheetData& sheet = in.sheet;
    const int depth = r.Depth();
    int row = 0;
    while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
        if (!r.IsStart()) continue;
        if (r.Name() == "row") {
            row = r.HasAttr("r") ? static_cast<int>(ToInt(r.Attr("r"), -1)) : row + 1;
            if (row < 1 || row > 1048576) Fail("行番号が正しくありません。");
            if (Flag(r, "hidden")) {
                in.budget.Hold(sizeof(int) + kNodeBytes, in.place);
                sheet.hiddenRows.insert(row);
            }
            // A height is kept only when customHeight is set and ht is present. An unreadable ht
            // gives 13.5.
            if (Flag(r, "customHeight") && r.HasAttr("ht")) {
                in.budget.Hold(sizeof(std::pair<const int, double>) + kNodeBytes, in.place);
                sheet.rowHeights[row] = ToReal(r.Attr("ht"), 13.5);
            }
            int col = 0;
            if (r.IsEmpty()) continue;
            const int rowDepth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == rowDepth))
                if (r.IsStart() && r.Name() == "c") ReadCell(r, in, row, col);
        }
    }
}

struct SheetRefs {
    std::string drawing; // part of the sheet's drawing, empty without one
};

// The sheet part is read once. Its rels are read only if a drawing element was seen, after the
// part is finished, and the drawing is used only if its relationship has the type "drawing".
SheetRefs ReadSheet(Archive& zip, const std::string& part, SheetReading& in) {
    SheetRefs refs;
    std::string drawingId;
    XlsSheetData& sheet = in.sheet;
    PartReader r(zip.Input(part), part);
    in.budget.Watch(r, in.place);
    while (r.Next()) {
        if (!r.IsStart()) continue;
        const std::string_view n = r.Name();
        if (n == "sheetData") {
            ReadSheetData(r, in);
        } else if (n == "sheetView") {
            // Gridlines show when showGridLines is absent. If there are several sheetView
            // elements, the last one wins.
            sheet.gridlines = !r.HasAttr("showGridLines") || Flag(r, "showGridLines");
        } else if (n == "pane" && r.Attr("state") == "frozen") {
            // The splits are clamped before narrowing, then stored plus one: xSplit 2 gives
            // freezeCol 3.
            sheet.freezeCol = static_cast<int>(std::clamp(ToReal(r.Attr("xSplit")), 0.0, 16383.0)) + 1;
            sheet.freezeRow = static_cast<int>(std::clamp(ToReal(r.Attr("ySplit")), 0.0, 1048575.0)) + 1;
        } else if (n == "pageSetUpPr") {
            sheet.page.fitToPage = Flag(r, "fitToPage");
        } else if (n == "col") {
            // min defaults to 1 and max to min. Both are clamped to 1..16384, so a reversed pair
            // gives no columns.
            const int lo = static_cast<int>(std::clamp(ToInt(r.Attr("min"), 1), 1LL, 16384LL));
            const int hi = static_cast<int>(std::clamp(ToInt(r.Attr("max"), lo), 1LL, 16384LL));
            const bool hidden = Flag(r, "hidden");
            const bool custom = Flag(r, "customWidth") && r.HasAttr("width");
            // A span over every column is a default for the sheet, not a list of columns.
            if (hi - lo > 1024) continue;
            for (int c = lo; c <= hi; ++c) {
                if (hidden) sheet.hiddenCols.insert(c);
                // Widths go through CharsOfFileWidth. An unreadable width is read as 9.0 before
                // the conversion.
                if (custom) sheet.colWidths[c] = CharsOfFileWidth(ToReal(r.Attr("width"), 9.0));
            }
        } else if (n == "mergeCell") {
            const XlsRangeRef m = XlsParseRange(r.Attr("ref"));
            // A merge is kept only when all four corners parsed to positive numbers.
            if (m.first.col > 0 && m.first.row > 0 && m.last.col > 0 && m.last.row > 0) {
                in.budget.Hold(2 * sizeof(XlsRect), in.place); // twice over while the list grows
                sheet.merges.push_back({m.first.col, m.first.row, m.last.col, m.last.row});
            }
        } else if (n == "sheetProtection") {
            sheet.protection.on = Flag(r, "sheet");
            sheet.protection.objects = Flag(r, "objects");
            sheet.protection.scenarios = Flag(r, "scenarios");
            // contents follows the sheet flag. password is stored as it appears in the file.
            sheet.protection.contents = sheet.protection.on;
            sheet.protection.hash = r.Attr("password");
        } else if (n == "pageMargins") {
            // Margins are in inches and stored times 72, so 0.75 becomes 54. The order of names
            // gives each margin's index.
            static const char* const names[] = {"left", "right", "top", "bottom", "header", "footer"};
            for (int i = 0; i < 6; ++i)
                if (r.HasAttr(names[i])) sheet.page.margins[i] = ToReal(r.Attr(names[i])) * 72.0;
        } else if (n == "pageSetup") {
            // When absent, paperSize becomes 0, scale 100, and fitToWidth and fitToHeight 1.
            sheet.page.paper = static_cast<int>(ToInt(r.Attr("paperSize")));
            sheet.page.zoom = static_cast<int>(ToInt(r.Attr("scale"), 100));
            sheet.page.fitWide = static_cast<int>(ToInt(r.Attr("fitToWidth"), 1));
            sheet.page.fitTall = static_cast<int>(ToInt(r.Attr("fitToHeight"), 1));
            sheet.page.orientation = r.Attr("orientation");
            sheet.page.order = r.Attr("pageOrder");
        } else if (n == "oddHeader") {
            ReadHeaderFooter(r.ElementText(), sheet.page.header);
        } else if (n == "oddFooter") {
            ReadHeaderFooter(r.ElementText(), sheet.page.footer);
        } else if (n == "rowBreaks" || n == "colBreaks") {
            auto& breaks = n == "rowBreaks" ? sheet.rowBreaks : sheet.colBreaks;
            if (r.IsEmpty()) continue;
            const int depth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == depth))
                if (r.IsStart() && r.Name() == "brk") {
                    in.budget.Hold(sizeof(int) + kNodeBytes, in.place);
                    // Each id is clamped, then stored plus one: id 10 is kept as 11.
                    breaks.insert(static_cast<int>(std::clamp(ToInt(r.Attr("id")), 0LL, 1048575LL)) + 1);
                }
        } else if (n == "conditionalFormatting") {
            // Each cfRule becomes its own entry carrying the block's sqref. A formula element
            // fills the most recent rule, and if there are several, the last one wins.
            const std::string range = r.Attr("sqref");
            if (r.IsEmpty()) continue;
            const int depth = r.Depth();
            while (r.Next() && !(r.IsEnd() && r.Depth() == depth)) {
                if (!r.IsStart()) continue;
                if (r.Name() == "cfRule") {
                    in.budget.Hold(2 * sizeof(XlsConditionalFormat) + TextBytes(range), in.place);
                    sheet.conditions.push_back({range, r.Attr("type"), r.Attr("operator"), "", {}, {}});
                } else if (r.Name() == "formula" && !sheet.conditions.empty())
                    sheet.conditions.back().formula = r.ElementText();
            }
        } else if (n == "drawing") {
            // The id is matched against the sheet's rels only after the whole part is read.
            drawingId = r.Attr("id");
        }
    }
    if (!drawingId.empty()) {
        const auto rels = ReadRels(zip, part, in.budget);
        auto it = rels.find(drawingId);
        if (it != rels.end() && it->second.type == "drawing") refs.drawing = it->second.target;
    }
    return refs;
}

// ---- workbook ----------------------------------------------------------------------------------

// "'Sheet 1'!$A$1:$D$9" → "$A$1:$D$9".
std::string WithoutSheet(const std::string& reference) {
    // The last "!" is used, so a "!" inside a quoted sheet name does not cut the reference short.
    const auto bang = reference.rfind('!');
    return bang == std::string::npos ? reference : reference.substr(bang + 1);
}

// A name local to a worksheet goes to the sheet's print setup or to the book's names; sheetAt maps
// a worksheet's position in the file to its position in the book (-1: not read, the name dropped).
void ApplyDefinedName(XlsWorkbook& book, XlsDefinedName name, const std::vector<int>& sheetAt) {
    // A name with no local sheet, or with a position outside the file's worksheet list, goes to
    // the book unchanged.
    if (name.localSheet < 0 || name.localSheet >= static_cast<int>(sheetAt.size())) {
        book.names.push_back(std::move(name));
        return;
    }
    name.localSheet = sheetAt[static_cast<std::size_t>(name.localSheet)];
    if (name.localSheet < 0) return;
    XlsSheetData& sheet = book.sheets[static_cast<std::size_t>(name.localSheet)];
    if (name.name == "_xlnm.Print_Area") {
        sheet.printArea = WithoutSheet(name.refersTo);
    } else if (name.name == "_xlnm.Print_Titles") {
        // Each comma-separated piece goes to printTitleCols when its parsed first column is
        // positive, and otherwise to printTitleRows.
        std::stringstream in(name.refersTo);
        for (std::string part; std::getline(in, part, ',');) {
            const std::string ref = WithoutSheet(part);
            const XlsRangeRef range = XlsParseRange(ref);
            (range.first.col > 0 ? sheet.printTitleCols : sheet.printTitleRows) = ref;
        }
    } else {
        book.names.push_back(std::move(name));
    }
}

struct SheetEntry {
    std::string name, relId;
};

struct BookPart {
    std::vector<SheetEntry> entries;
    std::vector<XlsDefinedName> names;
};

// Sheet entries are kept in file order, which gives the positions that sheetAt and localSheetId
// use. calcPr with fullPrecision="0" sets precisionAsDisplayed; without the attribute it is false.
BookPart ReadBookPart(Archive& zip, const std::string& part, XlsWorkbook& book, Budget& budget) {
    BookPart out;
    PartReader r(zip.Input(part), part);
    const std::string place = PartPlace(part);
    budget.Watch(r, place);
    while (r.Next()) {
        if (!r.IsStart()) continue;
        if (r.Name() == "sheet") {
            budget.Hold(2 * sizeof(SheetEntry), place);
            out.entries.push_back({r.Attr("name"), r.Attr("id")});
        } else if (r.Name() == "definedName") {
            budget.Hold(2 * sizeof(XlsDefinedName), place);
            XlsDefinedName name{
                r.Attr("name"), "",
                r.HasAttr("localSheetId") ? static_cast<int>(ToInt(r.Attr("localSheetId"), -1)) : -1};
            name.refersTo = r.ElementText();
            out.names.push_back(std::move(name));
        } else if (r.Name() == "calcPr") {
            book.precisionAsDisplayed = r.HasAttr("fullPrecision") && !Flag(r, "fullPrecision");
        }
    }
    return out;
}

// Names must match exactly, including case.
bool InScope(const XlsxScope& scope, const std::string& sheet) {
    return scope.sheets.empty() ||
           std::find(scope.sheets.begin(), scope.sheets.end(), sheet) != scope.sheets.end();
}

// The root rels name the workbook part, falling back to "xl/workbook.xml". Shared strings and
// styles are read before any sheet, because cells index into both. Without them, any "s" cell
// fails and every cell keeps the default style.
XlsWorkbook ReadPackage(Archive& zip, const XlsxScope& scope, Budget& budget) {
    std::string bookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : ReadRels(zip, "", budget))
        if (rel.type == "officeDocument") bookPart = rel.target;
    if (!zip.Has(bookPart)) Fail(fmt::format("部品 {} がありません。", bookPart));

    XlsWorkbook book;
    BookPart parts = ReadBookPart(zip, bookPart, book, budget);
    const auto rels = ReadRels(zip, bookPart, budget);
    std::vector<std::string> strings;
    StyleTable styles;
    // The rels are visited in Id order, so if one kind appears more than once, the last Id wins.
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") strings = ReadSharedStrings(zip, rel.target, budget);
        if (rel.type == "styles") styles = ReadStyles(zip, rel.target, book, budget);
    }
    std::vector<int> sheetAt;
    for (const SheetEntry& entry : parts.entries) {
        auto it = rels.find(entry.relId);
        // Chart sheets and dialog sheets are not worksheets.
        if (it == rels.end() || it->second.type != "worksheet") continue;
        if (!InScope(scope, entry.name)) {
            sheetAt.push_back(-1);
            continue;
        }
        // sheetAt gets one slot per worksheet in the file, -1 for those out of scope. This lets a
        // scope that matches no sheet still succeed with no sheets, while a file without
        // worksheets fails below.
        sheetAt.push_back(static_cast<int>(book.sheets.size()));
        const std::string place = "シート [" + entry.name + "]";
        budget.Hold(2 * sizeof(XlsSheetData), place);
        // This reference stays valid only until the next emplace_back; it is used within this loop
        // pass and no longer.
        XlsSheetData& sheet = book.sheets.emplace_back();
        sheet.name = entry.name;
        SheetReading reading{sheet, strings, styles, scope, budget, place};
        const SheetRefs refs = ReadSheet(zip, it->second.target, reading);
        // A drawing whose part is missing is ignored, not an error.
        if (scope.drawings && !refs.drawing.empty() && zip.Has(refs.drawing)) {
            PartReader r(zip.Input(refs.drawing), refs.drawing);
            // A shape takes at least two elements (its anchor and itself).
            budget.Watch(r, PartPlace(refs.drawing), PartReader::kElementBytes);
            sheet.shapes = xlsx::ReadDrawing(r, sheet);
        }
    }
    if (sheetAt.empty()) Fail("ワークシートがありません。");
    // Names are applied only after every sheet exists, since they write into the sheets' print
    // setup.
    for (auto& name : parts.names)
        ApplyDefinedName(book, std::move(name), sheetAt);
    return book;
}

zip_source_t* BytesSource(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0, libzip reads the caller's buffer without taking it over, so bytes must stay
    // alive until the read is done. ReadXlsxBytes finishes the read before it returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    // An empty detail leaves only the common prefix as the message.
    if (!source) Fail("");
    return source;
}

// The Archive takes the source and checks every part name before anything is parsed. Each read
// gets a fresh Budget.
XlsWorkbook ReadSource(zip_source_t* source, const XlsxScope& scope, const XlsxLimits& limits) {
    Archive zip(source, limits);
    Budget budget(limits);
    return ReadPackage(zip, scope, budget);
}

} // namespace

// An empty XlsxScope reads every worksheet, every cell and the drawings.
XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxLimits& limits) {
    return ReadXlsxBytes(bytes, XlsxScope{}, limits);
}

XlsWorkbook ReadXlsxBytes(std::string_view bytes, const XlsxScope& scope, const XlsxLimits& limits) {
    return ReadSource(BytesSource(bytes), scope, limits);
}

XlsWorkbook ReadXlsx(const std::string& path, const XlsxLimits& limits) {
    return ReadXlsx(path, XlsxScope{}, limits);
}

// The file is read through the zip's own index: only the parts read are inflated, one at a time.
XlsWorkbook ReadXlsx(const std::string& path, const XlsxScope& scope, const XlsxLimits& limits) {
    // Opening at the end lets tellg give the file's size without reading it. The compressed size
    // is held to the totalBytes ceiling.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw EXlsxError(fmt::format("{} を開けません。", path));
    if (static_cast<std::size_t>(in.tellg()) > limits.totalBytes)
        throw EXlsxError(fmt::format("{}: Excel ブックが大きすぎます。", path));
    in.close();
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
    zip_error_fini(&error);
    if (!source) throw EXlsxError(fmt::format("{} を読み込めません。", path));
    try {
        return ReadSource(source, scope, limits);
    } catch (const EXlsxLimitError& e) {
        throw EXlsxLimitError(fmt::format("{}: {}", path, e.what()), e.detail);
    } catch (const EXlsxError& e) {
        throw EXlsxError(fmt::format("{}: {}", path, e.what()));
    }
}

} // namespace kivora
