// The modal driver of the window suites fails a test instead of hanging it.
#include "support/ModalDriver.h"

#include <QDialog>
#include <QFileDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kivora {
namespace {

// No dialog is ever executed, so the driver is expected to report, by the end of the block, a
// non-fatal failure mentioning "became modal"; EXPECT_NONFATAL_FAILURE turns that expected failure
// into a pass.
TEST(ModalDriver, FailsWhenNoDialogAppears) {
    EXPECT_NONFATAL_FAILURE({ const auto driver = testing::WhenModal<QDialog>([](QDialog&) {}); },
                            "became modal");
}

// The driver waits for a QFileDialog, with 5 as its second argument; a plain QDialog that blocks
// instead must be closed by the driver, so exec returns and the failure names the time.
TEST(ModalDriver, ClosesAnotherDialogThatBlocksAndFails) {
    EXPECT_NONFATAL_FAILURE(
        {
            const auto driver = testing::WhenModal<QFileDialog>([](QFileDialog&) {}, 5);
            QDialog other;
            other.exec(); // returns because the driver closes it
        },
        "became modal in time");
}

// The action leaves the dialog open, so the driver is expected to close it itself and report that
// it "stayed open".
TEST(ModalDriver, ClosesADialogTheActionLeftOpenAndFails) {
    EXPECT_NONFATAL_FAILURE(
        {
            const auto driver = testing::WhenModal<QDialog>([](QDialog&) {});
            QDialog dialog;
            dialog.exec();
        },
        "stayed open");
}

// Passes only if the action ran on the very dialog exec opened and its accept became exec's
// result.
TEST(ModalDriver, RunsTheActionOnTheDialog) {
    bool ran = false;
    const auto driver = testing::WhenModal<QDialog>([&](QDialog& dialog) {
        ran = true;
        dialog.accept();
    });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace kivora
