// The command flow of "Excel出力" on the sample document with a scripted window: the selection,
// the save dialog's proposal, the progress, the opening of the written file, and the stops.
#include "../bench/GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/report/ExcelOutput.h"
#include "core/workbook/XlsxFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Runs RunExcelOutput on a copy of the sample document, with ScriptedUi standing in for the
// window. ScriptedUi answers the selection form and the save dialog from its public fields. It
// also records the caption, proposed name, title, progress steps, EndWork calls and errors it is
// shown. The fixture's opener records which file would be opened. A refusal at the selection or at
// the dialog ends the run without any EndWork call.
class ScriptedUi : public IExcelOutputUi {
public:
    bool SelectSchedule(TExcelSelectForm& form) override {
        caption = form.Caption();
        if (sheets) form.Sheets() = *sheets;
        return select;
    }
    std::optional<fs::path> ChooseFile(const TXlsFileDialog& dialog) override {
        proposed = dialog.proposedName;
        title = dialog.title;
        return path;
    }
    void BeginWork(TXlsProgress& progress) override {
        progress.onStep = [this](const TXlsProgress& p) {
            steps.push_back(p.Done());
            // The step receives a const reference, so the cast is needed to cancel from inside it;
            // testing ">=" rather than "==" still cancels when the steps skip past cancelAt.
            if (cancelAt && p.Done() >= *cancelAt) const_cast<TXlsProgress&>(p).Cancel();
        };
    }
    void EndWork() override { ++ended; }
    void ShowError(const std::string& t, const std::string& m) override { errors.push_back(t + ":" + m); }

    bool select = true;
    std::optional<TTargetSheets> sheets;
    std::optional<fs::path> path;
    std::optional<int> cancelAt;
    std::string caption, proposed, title;
    std::vector<int> steps;
    std::vector<std::string> errors;
    int ended = 0;
};

class ExcelCommandFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path doc = dir_ / "sample.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
        ASSERT_TRUE(ws_.OpenDocument(doc));
        ws_.Recompute();
        // No extension is given, so the tests see the default one added: the written and opened
        // file is out.xlsx.
        ui_.path = dir_ / "out";
    }
    TExcelOutputResult Run(bool simple = false) {
        return RunExcelOutput(ws_, simple, ui_, [this](const fs::path& p) {
            opened.push_back(p);
            return true;
        });
    }
    bench::SilentPrompt prompt_;
    test::TempFolder config_;
    test::TempFolder dir_;
    // ws_ is built from prompt_ and config_, which are declared above it and so are constructed
    // first; declaring it earlier would hand it unconstructed members.
    TCoEditWorkspace ws_{prompt_, config_.path()};
    ScriptedUi ui_;
    std::vector<fs::path> opened;
};

TEST_F(ExcelCommandFlow, WritesWithProgressAndOpensTheFile) {
    const TExcelOutputResult result = Run(true);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(ui_.caption, "Excel出力(簡易版)");
    EXPECT_EQ(ui_.title, "工程表(Excel出力) - (簡易版)");
    EXPECT_EQ(ui_.proposed, "令和８年度　鳴瀬川下流河川改修工事");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir_ / "out.xlsx");
    EXPECT_EQ(ReadXlsx((dir_ / "out.xlsx").string()).sheets.size(), 4u);
    ASSERT_FALSE(ui_.steps.empty());
    EXPECT_TRUE(std::is_sorted(ui_.steps.begin(), ui_.steps.end()));
    EXPECT_EQ(ui_.steps.back(), 100);
    EXPECT_EQ(ui_.ended, 1);
    EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ExcelCommandFlow, AbortKeepsTheFileButDoesNotOpenIt) {
    ui_.cancelAt = 30;
    const TExcelOutputResult result = Run();
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(fs::exists(dir_ / "out.xlsx"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ExcelCommandFlow, StopsWithoutWritingWhenCancelledOrNoSheetIsChosen) {
    ui_.select = false;
    Run();
    ui_.select = true;
    ui_.path.reset();
    Run();
    // Neither refusal reached EndWork, and neither showed an error, as the single error counted
    // below confirms.
    EXPECT_EQ(ui_.ended, 0);
    ui_.path = dir_ / "out.xlsx";
    ui_.sheets = TTargetSheets::Parse("0,0,0,0");
    Run();
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0], "エラー:" + std::string(kNoSheetMessage));
    // The empty sheet choice is refused before the file is created, so nothing appears even at the
    // explicit path.
    EXPECT_FALSE(fs::exists(dir_ / "out.xlsx"));
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace kivora
