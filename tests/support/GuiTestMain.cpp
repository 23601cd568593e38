// The main of the window suites (tests/gui_*): they run inside a QApplication, offscreen unless a
// platform is chosen. ctest lists the tests without the suite's environment, so the platform is
// set here rather than left to the test properties. The application object is the program's own,
// so that an exception from an event handler is reported as the editor reports it.
#include "gui/settings/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kivora::TKivoraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
