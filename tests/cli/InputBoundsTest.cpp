// The bounds of what the commands read, run as a user runs them: XML files whose document type
// declares entities, reference CSV files beyond their size, line and line-count bounds, and
// reference CSV files with impossible contract dates. Each is refused with a message that names
// the file or the numbers, and nothing is written.
#include "core/common/Cp932.h"
#include "core/exchange/ReferenceCsv.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
// The layout1 CSV fixture of the exchange tests, reached by going two folders up from this
// fixtures folder.
const fs::path kCsv = fs::path(KIVORA_FIXTURES) / ".." / ".." / "exchange" / "fixtures" / "layout1.csv";
// The exact bytes the sample starts with; a document type is inserted right after them.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

// The sample document with a document type put after its declaration.
std::string SampleWithDocumentType(std::string_view doctype) {
    // Inserting after the declaration keeps the XML declaration first in the file.
    std::string bytes = test::ReadFile(kSample);
    EXPECT_TRUE(bytes.starts_with(kDeclaration));
    bytes.insert(kDeclaration.size(), "\n" + std::string(doctype));
    return bytes;
}

// One 1,000-character entity used 1,000 times: a 4 kB text that would stand for 1 MB.
std::string EntityUses() {
    std::string uses;
    for (int i = 0; i < 1000; ++i)
        uses += "&e;";
    return uses;
}

TEST(InputBounds, XmlWithAnEntityDeclarationIsRefusedByEveryReader) {
    test::TempFolder dir;
    // An internal subset that declares e as 1,000 x characters.
    const std::string entity = "<!DOCTYPE ROOT [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>";
    std::string bomb = SampleWithDocumentType(entity);
    // The sample is Shift_JIS bytes, so the tag is searched in CP932; the uses land just inside
    // the 工事番号 element, as its text.
    const std::string name = Utf8ToCp932("<工事番号>");
    bomb.insert(bomb.find(name) + name.size(), EntityUses());
    const fs::path doc = dir.Write("bomb.xml", bomb);
    const fs::path sample = dir.Write("sample.xml", test::ReadFile(kSample));
    // A plain actual-data file with the same entity, to reach the second reader of import-actual
    // on its own.
    const fs::path data =
        dir.Write("actual.xml", "<?xml version=\"1.0\"?>" + entity + "<ROOT>" + EntityUses() + "</ROOT>");
    const fs::path out = dir / "out.xml";
    // import-actual reads two files: with the clean sample the refusal names actual.xml, and with
    // the bomb document as well it names bomb.xml.
    const struct {
        std::vector<std::string> args;
        std::string file;
    } cases[] = {
        {{"check", doc.string()}, "bomb.xml"},
        {{"recompute", doc.string(), "-o", out.string()}, "bomb.xml"},
        {{"import-actual", sample.string(), data.string(), "-o", out.string()}, "actual.xml"},
        {{"import-actual", doc.string(), data.string(), "-o", out.string()}, "bomb.xml"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        // The file appears in the message by its bare name inside the brackets, not by its full
        // path.
        EXPECT_NE(r.err.find("XMLファイル「" + c.file +
                             "」は読み込めません。DOCTYPEに実体宣言（<!ENTITY>）があります。"),
                  std::string::npos)
            << c.args[0] << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args[0];
    }
}

// A document type without an internal subset declares no entities and must still be accepted.
TEST(InputBounds, XmlWithAPlainDocumentTypeStillOpens) {
    test::TempFolder dir;
    const fs::path doc = dir.Write("plain.xml", SampleWithDocumentType("<!DOCTYPE ROOT>"));
    const auto check = RunCli({"check", doc.string()});
    EXPECT_EQ(check.status, 0) << check.err;
    const auto recompute = RunCli({"recompute", doc.string(), "-o", (dir / "out.xml").string()});
    EXPECT_EQ(recompute.status, 0) << recompute.err;
    // The recomputed document is written without the document type it was read with.
    EXPECT_EQ(test::ReadFile(dir / "out.xml").find("DOCTYPE"), std::string::npos);
}

// The reference CSV with lines added at its end, or with one text replaced (CP932 in and out).
std::string CsvWithLines(std::string_view more) {
    // Appends the bytes unchanged, with no encoding conversion.
    return test::ReadFile(kCsv) + std::string(more);
}
std::string CsvEdited(std::string_view from, std::string_view to) {
    // Decoded to UTF-8 so the UTF-8 literals can be found, then encoded back to CP932; only the
    // first match is replaced.
    std::string text = Cp932ToUtf8(test::ReadFile(kCsv));
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return Utf8ToCp932(text);
}

TEST(InputBounds, ReferenceCsvBeyondItsBoundsOrWithImpossibleDatesIsRefused) {
    test::TempFolder dir;
    const fs::path doc = dir / "doc.xml";
    // A document made from the unchanged CSV, for the update-csv runs to start from.
    const auto made = RunCli({"import-csv", kCsv.string(), "-o", doc.string(), "--bureau", "東北地方整備局",
                              "--type", "河川工事"});
    ASSERT_EQ(made.status, 0) << made.err;
    // kReferenceCsvMaxLines empty lines; with the fixture's 23 lines the count reaches 20000 + 23
    // = 20023.
    const std::string many(kReferenceCsvMaxLines, '\n');
    // Worked numbers: the large file reports 2098089 bytes, so the fixture holds 2098089 − 2097152
    // = 937 bytes; the long line is the 24th, after the fixture's 23, and counts 8193 bytes
    // without its line end; the dates fail as out of range or with the end before the start.
    const struct {
        std::string name, bytes, message;
    } files[] = {
        {"large.csv", CsvWithLines(std::string(kReferenceCsvMaxBytes, '\n')),
         "ファイルが大きすぎます（2098089 バイト。読み込めるのは 2097152 バイトまでです）。"},
        {"long.csv", CsvWithLines(std::string(kReferenceCsvMaxLineBytes + 1, ',') + "\r\n"),
         "24行目が長すぎます（8193 バイト。1行は 8192 バイトまでです）。"},
        {"many.csv", CsvWithLines(many), "行数が多すぎます（20023 行。読み込めるのは 20000 行までです）。"},
        {"start.csv", CsvEdited("2024年 4月 1日", "9999/12/31"),
         "1行目の工期自「9999/12/31」は工期として扱える1900年から2150年までの日付ではありません。"},
        {"order.csv", CsvEdited("2024年 4月 1日", "2025/04/01"),
         "2行目の工期至「2024年10月17日」は工期自「2025/04/01」より前の日付です。"},
    };
    const fs::path out = dir / "out.xml";
    for (const auto& f : files) {
        const fs::path csv = dir.Write(f.name, f.bytes);
        // Each bad file goes through both readers; update-csv gets --yes so that the refusal comes
        // from the file and not from the confirmation.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"import-csv", csv.string(), "-o", out.string(), "--bureau",
                                       "東北地方整備局", "--type", "河川工事"},
              std::vector<std::string>{"update-csv", doc.string(), csv.string(), "-o", out.string(),
                                       "--yes"}}) {
            const auto r = RunCli(args);
            EXPECT_EQ(r.status, 1) << args[0] << " " << f.name;
            EXPECT_NE(r.err.find(f.message), std::string::npos) << args[0] << " " << f.name << ": " << r.err;
            // Neither reader may create the output when it refuses the CSV.
            EXPECT_FALSE(fs::exists(out)) << args[0] << " " << f.name;
        }
    }
}

} // namespace
} // namespace kivora
