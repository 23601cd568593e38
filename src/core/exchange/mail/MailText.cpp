#include "core/exchange/mail/MailText.h"

#include "core/common/Cp932.h"
#include "core/common/TextUtil.h"
#include "core/document/XmlPacked.h"

#include <vector>

namespace kivora {
namespace {

constexpr std::string_view kToJis = "\x1b$B";
constexpr std::string_view kToAscii = "\x1b(B";
// "〓" (JIS 0x222E), for what the 94 × 94 set cannot hold.
constexpr char kGetaRow = 0x22;
constexpr char kGetaCell = 0x2e;
constexpr std::string_view kWordStart = "=?ISO-2022-JP?B?";
constexpr std::size_t kWordLimit = 75;

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

// The JIS X 0208 code of a CP932 double-byte character (row 13 and the NEC-selected rows
// included); "〓" for codes outside the 94 × 94 set.
void AppendJis(std::string& out, unsigned char lead, unsigned char trail) {
    int s1 = lead >= 0xe0 ? lead - 0x40 : lead;
    int j1 = (s1 - 0x81) * 2 + 0x21;
    int j2 = 0;
    if (trail >= 0x9f) {
        ++j1;
        j2 = trail - 0x7e;
    } else {
        j2 = trail - (trail >= 0x80 ? 0x20 : 0x1f);
    }
    const bool valid = j1 >= 0x21 && j1 <= 0x7e && j2 >= 0x21 && j2 <= 0x7e && trail >= 0x40 && trail != 0x7f;
    out += valid ? static_cast<char>(j1) : kGetaRow;
    out += valid ? static_cast<char>(j2) : kGetaCell;
}

// CP932 bytes split into single-byte characters and double-byte runs.
struct TRun {
    bool doubleByte = false;
    std::string bytes; // CP932
};

std::vector<TRun> SplitRuns(std::string_view text) {
    const std::string cp932 = Utf8ToCp932(ToFullWidth(text, WidthClass::Katakana));
    std::vector<TRun> runs;
    for (std::size_t i = 0; i < cp932.size();) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        const bool wide = IsLeadByte(b) && i + 1 < cp932.size();
        const std::size_t n = wide ? 2 : 1;
        if (runs.empty() || runs.back().doubleByte != wide) runs.push_back({wide, {}});
        runs.back().bytes.append(cp932, i, n);
        i += n;
    }
    return runs;
}

// CP932 bytes in ISO-2022-JP, switching to JIS X 0208 for each double-byte run and back to ASCII
// after it. Single bytes above 0x7f (none once half-width katakana are full-width) become "?".
std::string JisText(std::string_view cp932) {
    std::string out;
    bool jis = false;
    for (std::size_t i = 0; i < cp932.size();) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        const bool wide = IsLeadByte(b) && i + 1 < cp932.size();
        if (wide != jis) out += wide ? kToJis : kToAscii;
        jis = wide;
        if (wide) {
            AppendJis(out, b, static_cast<unsigned char>(cp932[i + 1]));
            i += 2;
        } else {
            out += b < 0x80 ? cp932[i] : '?';
            ++i;
        }
    }
    if (jis) out += kToAscii;
    return out;
}

// CP932 bytes as encoded words of at most 75 characters, cut between characters and separated by
// a space.
std::string EncodedWords(std::string_view bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        std::string word;
        std::size_t end = at;
        while (end < bytes.size()) {
            const std::size_t next = end + (IsLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
            std::string longer =
                std::string(kWordStart) + EncodeBase64(JisText(bytes.substr(at, next - at))) + "?=";
            if (longer.size() > kWordLimit && !word.empty()) break;
            word = std::move(longer);
            end = next;
        }
        if (at > 0) out += ' ';
        out += word;
        at = end;
    }
    return out;
}

} // namespace

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

std::string ToIso2022Jp(std::string_view text) {
    return JisText(Utf8ToCp932(ToFullWidth(text, WidthClass::Katakana)));
}

std::string EncodeMailHeader(std::string_view text) {
    std::vector<TRun> runs = SplitRuns(OneLine(text));
    // Blanks between two double-byte runs go into the encoded word: a decoder drops the blanks
    // between two encoded words ("工事 太郎" must not arrive as "工事太郎").
    std::vector<TRun> merged;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool blanks = runs[i].bytes.find_first_not_of(" \t") == std::string::npos;
        if (!runs[i].doubleByte && blanks && i > 0 && i + 1 < runs.size()) {
            merged.back().bytes += runs[i].bytes + runs[i + 1].bytes;
            ++i;
            continue;
        }
        if (runs[i].doubleByte && !merged.empty() && merged.back().doubleByte) {
            merged.back().bytes += runs[i].bytes;
            continue;
        }
        merged.push_back(runs[i]);
    }
    std::string out;
    for (const TRun& run : merged) {
        if (!run.doubleByte) {
            out += run.bytes;
            continue;
        }
        out += EncodedWords(run.bytes);
    }
    return out;
}

std::string EncodeMailWords(std::string_view text) {
    return EncodedWords(Utf8ToCp932(ToFullWidth(OneLine(text), WidthClass::Katakana)));
}

} // namespace kivora
