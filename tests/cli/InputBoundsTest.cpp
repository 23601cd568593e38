// The bounds of what the commands read, run as a user runs them: XML files whose document type
// declares entities are refused with a message that names the file, and nothing is written.
#include "core/common/Cp932.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

// The sample document with a document type put after its declaration.
std::string SampleWithDocumentType(std::string_view doctype) {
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
    const std::string entity = "<!DOCTYPE ROOT [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>";
    std::string bomb = SampleWithDocumentType(entity);
    const std::string name = Utf8ToCp932("<工事番号>");
    bomb.insert(bomb.find(name) + name.size(), EntityUses());
    const fs::path doc = dir.Write("bomb.xml", bomb);
    const fs::path sample = dir.Write("sample.xml", test::ReadFile(kSample));
    const fs::path data = dir.Write("actual.xml", "<?xml version=\"1.0\"?>" + entity + "<ROOT>" + EntityUses() +
                                                      "</ROOT>");
    const fs::path out = dir / "out.xml";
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
        EXPECT_NE(r.err.find("XMLファイル「" + c.file + "」は読み込めません。DOCTYPEに実体宣言（<!ENTITY>）があります。"),
                  std::string::npos)
            << c.args[0] << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args[0];
    }
}

TEST(InputBounds, XmlWithAPlainDocumentTypeStillOpens) {
    test::TempFolder dir;
    const fs::path doc = dir.Write("plain.xml", SampleWithDocumentType("<!DOCTYPE ROOT>"));
    const auto check = RunCli({"check", doc.string()});
    EXPECT_EQ(check.status, 0) << check.err;
    const auto recompute = RunCli({"recompute", doc.string(), "-o", (dir / "out.xml").string()});
    EXPECT_EQ(recompute.status, 0) << recompute.err;
    EXPECT_EQ(test::ReadFile(dir / "out.xml").find("DOCTYPE"), std::string::npos);
}

} // namespace
} // namespace kivora
