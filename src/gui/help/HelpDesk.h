#pragma once
// Opens the manual at a window's topic: the help command of the editor and F1 in every window.
// The manual is found through its index (PDFMANUAL.IDX) beside the program, so an office can put
// its own manual in its place.
#include <filesystem>
#include <functional>
#include <string_view>

class QString;
class QWidget;

namespace kivora {

class TManualViewer;

// How a missing manual is told; a warning box unless replaced (tests replace it).
using THelpReporter = std::function<void(QWidget* parent, const QString& message)>;
void SetHelpReporter(THelpReporter reporter);
// The folder the index is looked for in; the program's folder unless set.
void SetManualFolder(std::filesystem::path folder);

// Opens the viewer at the topic (olderTopic when the index lacks it, then the index's fallback
// topic). A missing index, topic or file is reported, naming what is missing, and gives false.
bool ShowHelpTopic(QWidget* from, std::string_view topic, std::string_view olderTopic = {});
// Opens the viewer at the topic of the window holding the widget.
bool ShowHelpFor(QWidget* from);

// Makes F1 open the manual at the topic of the window it is pressed in, in every window.
void InstallHelpKey();

// The viewer, when one is open.
TManualViewer* OpenManualViewer();

} // namespace kivora
