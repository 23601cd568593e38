#pragma once
// What the commands that render with Qt share: a GUI application for the painter's fonts, started
// offscreen without a display, and the refusal to write the output over the input document.
#include "cli/Command.h"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kivora::cli {

// Nothing when an application runs already.
inline std::unique_ptr<QGuiApplication> StartGui() {
    if (QGuiApplication::instance()) return nullptr;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kivora-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// An output that is the document itself would replace it.
inline void RefuseInputAsOutput(const std::string& file, const std::string& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::path(out) == fs::path(file) || fs::equivalent(out, file, ec))
        throw CommandError(out + " は入力の工程表データです。別の出力ファイルを指定してください。");
}

} // namespace kivora::cli
