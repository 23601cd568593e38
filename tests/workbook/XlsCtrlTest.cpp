// The workbook controller's forms: the file dialogs, the progress and the printer check.
#include "core/workbook/QKXlsCtrl.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(QKXlsCtrl, DialogsAddTheirExtensionOnlyToNamesWithout) {
    TQKXlsCtrl ctrl;
    const TXlsFileDialog& save = ctrl.SaveDialog();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, "Ｅｘｃｅｌブックの出力");
    EXPECT_EQ(ctrl.OpenDialog().title, "Ｅｘｃｅｌブックの取り込み");
    EXPECT_EQ(save.WithDefaultExt("/w/工程表"), "/w/工程表.xlsx");
    EXPECT_EQ(save.WithDefaultExt("/w/工程表.xlsm"), "/w/工程表.xlsm");
    EXPECT_EQ(save.WithDefaultExt("/w.d/工程表"), "/w.d/工程表.xlsx"); // a dot in a folder is no extension
    EXPECT_EQ(save.WithDefaultExt(""), "");
    TXlsFileDialog two;
    two.filter = "工程表 (*.xlsx)|*.xlsx|すべて (*.*)|*.*";
    EXPECT_EQ(two.Descriptions(), (std::vector<std::string>{"工程表 (*.xlsx)", "すべて (*.*)"}));
}

TEST(QKXlsCtrl, ProgressReportsEachStepUntilCancelled) {
    TXlsProgress progress;
    std::vector<int> seen;
    progress.onStep = [&](const TXlsProgress& p) { seen.push_back(p.Done()); };
    EXPECT_TRUE(progress.Step("a", 1, 3));
    EXPECT_TRUE(progress.Step("b", -5, 3)); // clamped
    progress.Cancel();
    EXPECT_FALSE(progress.Step("c", 3, 3));
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(progress.Text(), "c");
}

TEST(QKXlsCtrl, PrinterCheckNeedsADefaultPrinterName) {
    EXPECT_THROW(XlsCheckDefaultPrinter({}), EXlsPrinterError);
    EXPECT_THROW(XlsCheckDefaultPrinter([] { return std::string(); }), EXlsPrinterError);
    EXPECT_THROW(XlsCheckDefaultPrinter([]() -> std::string { throw std::runtime_error("x"); }),
                 EXlsPrinterError);
    EXPECT_NO_THROW(XlsCheckDefaultPrinter([] { return std::string("PDF"); }));
    // Files need no printer: the controller is made and its books work without one.
    TQKXlsCtrl ctrl;
    EXPECT_EQ(ctrl.PrintBook().NewBook("p", 2007), 0);
    EXPECT_EQ(ctrl.ExcelBook().NewBook("e.xlsx", 2007), 0);
}

} // namespace
} // namespace kivora
