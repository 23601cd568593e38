// Runs the built kivora-cli on hostile and broken input: documents that ask for more than the
// format holds, outputs that would overwrite their input, weather folders without usable data,
// and saves that fail. Each case checks the exit status, the message and that nothing is written.
#include "core/document/UnitXMLTag.h"
#include "support/CliRun.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

const fs::path kWeather = fs::path(KIVORA_FIXTURES).parent_path().parent_path() / "weather" / "fixtures";
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// Raw bytes, compared before and after a refused run to show the input was left as it was.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using test::CliRun;

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The current test's name joins the process id, so each test gets its own folder even
        // within one process.
        dir_ = fs::temp_directory_path() / ("kivora_hostile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(kSample, In());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path In() const { return dir_ / "in.xml"; }

    // Without a display, as a script on a server runs it.
    static CliRun Run(const std::vector<std::string>& args) {
        return test::RunCli(args, {"DISPLAY", "WAYLAND_DISPLAY"});
    }

    // Builds a rate command fixed to 2020 with one year of holidays and WBGT; only the number of
    // precipitation years varies, and more is appended after the fixed options, for example
    // --apply and -o.
    std::vector<std::string> RateArgs(const fs::path& precip, const fs::path& wbgt, const std::string& years,
                                      std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"rate",        "--precip",       precip.string(), "--wbgt",
                                      wbgt.string(), "--holiday-year", "2020",          "--precip-year",
                                      "2020",        "--wbgt-year",    "2020",          "--holiday-years",
                                      "1",           "--precip-years", years,           "--wbgt-years",
                                      "1",           "--data",         KIVORA_DATA_DIR};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    fs::path dir_;
};

// Checks the fixed eight-byte PNG signature at the start of the file.
bool IsPng(const std::string& bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

TEST_F(HostileInput, APeriodCountBeyondTheFormatIsRefusedWithAMessage) {
    TXMLTag doc;
    doc.LoadFromFile(In());
    XmlNode history = doc.FindTag(doc.FindTag(doc.RootTag(), "鏡ブロック"), "工程履歴");
    ASSERT_NE(history, nullptr);
    // An eleven-digit period count; each command must refuse it by naming 期間数 instead of trying to
    // use it.
    doc.WriteText(history, "99999999999", "期間数");
    doc.SaveToFile(dir_ / "huge.xml");
    for (const char* command : {"periods", "chart", "recompute"}) {
        std::vector<std::string> args{command, (dir_ / "huge.xml").string()};
        // periods takes no -o; the other two would write to dir_/out, whose absence is checked.
        if (std::string(command) != "periods") args.insert(args.end(), {"-o", (dir_ / "out").string()});
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.err.find("期間数"), std::string::npos) << command << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "out")) << command;
    }
}

TEST_F(HostileInput, ChartRefusesToWriteOverItsInput) {
    const std::string before = ReadBytes(In());
    fs::create_symlink(In(), dir_ / "link.xml");
    // Three spellings of the same file: the path itself, a symbolic link to it, and a path with a
    // "." component; each must be refused with the input's bytes unchanged.
    for (const fs::path& out : {In(), dir_ / "link.xml", dir_ / "." / "in.xml"}) {
        const CliRun run = Run({"chart", In().string(), "-o", out.string()});
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_EQ(ReadBytes(In()), before) << out;
    }
}

TEST_F(HostileInput, ChartWritesTheNameGivenAsBytesAndThroughALink) {
    // "工程" in CP932: not UTF-8, so any trip through a text type would change the name.
    const std::string name = "\x8D\x48\x92\xF6.png";
    // The output must exist under exactly these bytes as its name.
    ASSERT_EQ(Run({"chart", In().string(), "-o", (dir_ / name).string()}).status, 0);
    EXPECT_TRUE(IsPng(ReadBytes(dir_ / name)));
    // A link to an image stays a link; the image it names is replaced.
    std::ofstream(dir_ / "real.png") << "old";
    // A relative link target, resolved against the link's own folder.
    fs::create_symlink("real.png", dir_ / "chart.png");
    ASSERT_EQ(Run({"chart", In().string(), "-o", (dir_ / "chart.png").string()}).status, 0);
    // The write follows the link: the link stays in place and the file it names receives the PNG.
    EXPECT_TRUE(fs::is_symlink(dir_ / "chart.png"));
    EXPECT_TRUE(IsPng(ReadBytes(dir_ / "real.png")));
}

// Each case empties one series' folder; the message must name that series and say it has no valid
// data.
TEST_F(HostileInput, RateWithoutUsableDataFailsAndWritesNothing) {
    fs::create_directories(dir_ / "empty_precip");
    fs::create_directories(dir_ / "empty_wbgt");
    const fs::path out = dir_ / "out.xml";
    const struct {
        fs::path precip, wbgt;
        const char* series;
    } cases[] = {
        {dir_ / "empty_precip", kWeather / "wbgt", "降水量"},
        {kWeather / "precip", dir_ / "empty_wbgt", "暑さ指数"},
    };
    for (const auto& c : cases) {
        const CliRun run =
            Run(RateArgs(c.precip, c.wbgt, "1", {"--apply", In().string(), "-o", out.string()}));
        EXPECT_EQ(run.status, 1) << c.series;
        EXPECT_NE(run.err.find(c.series), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("有効なデータがありません"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(HostileInput, RateWarnsOfYearsWithoutDataAndOfMixedStations) {
    // Three precipitation years ending at 2020 reach back to 2018 and 2019; the run still
    // succeeds, but stderr names those years.
    const CliRun run = Run(RateArgs(kWeather / "precip", kWeather / "wbgt", "3"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("2018年度、2019年度"), std::string::npos) << run.err;
    // The precipitation folder holds files of two stations; one year of data misses nothing.
    const CliRun one = Run(RateArgs(kWeather / "precip", kWeather / "wbgt", "1"));
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.err.find("複数の地点のファイルがあります: テスト、別地点"), std::string::npos) << one.err;
    // With one year nothing is missing, so no year warning appears at all.
    EXPECT_EQ(one.err.find("年度"), std::string::npos) << one.err;
}

TEST_F(HostileInput, SaveErrorsCarryTheSystemsReason) {
    // The parent folder does not exist, so the save fails with ENOENT.
    const std::string missing = (dir_ / "no-such-folder" / "out.xml").string();
    // The system's own text for ENOENT, which every save error must carry after its fixed prefix.
    const std::string reason = std::strerror(ENOENT);
    const std::vector<std::vector<std::string>> cases = {
        {"recompute", In().string(), "-o", missing},
        {"contract", In().string(), "-o", missing, "--data", KIVORA_DATA_DIR},
        {"rate",
         "--precip",
         (kWeather / "precip").string(),
         "--wbgt",
         (kWeather / "wbgt").string(),
         "--holiday-year",
         "2020",
         "--precip-year",
         "2020",
         "--wbgt-year",
         "2020",
         "--holiday-years",
         "1",
         "--precip-years",
         "1",
         "--wbgt-years",
         "1",
         "--data",
         KIVORA_DATA_DIR,
         "--apply",
         In().string(),
         "-o",
         missing},
    };
    for (const auto& args : cases) {
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << args.front();
        EXPECT_NE(run.err.find("書き込みエラー"), std::string::npos) << args.front() << ": " << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << args.front() << ": " << run.err;
    }
}

TEST_F(HostileInput, ImportWeatherReportsSuccessOnlyAfterTheSave) {
    const fs::path jma = kWeather / "import" / "groups.csv";
    // The save fails on a missing folder; stdout must stay empty, so the import's success text is
    // printed only once the file is written.
    const CliRun failed = Run({"import-weather", In().string(), jma.string(), "--hours", "9", "-o",
                               (dir_ / "no" / "out.xml").string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    const CliRun saved = Run(
        {"import-weather", In().string(), jma.string(), "--hours", "9", "-o", (dir_ / "out.xml").string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out, "");
}

} // namespace
} // namespace kivora
