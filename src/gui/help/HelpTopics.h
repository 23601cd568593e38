#pragma once
// Which topic of the manual each window of the editor opens at (F1, ヘルプ → トピックの検索).
#include <span>
#include <string_view>

class QWidget;

namespace kivora {

struct TWindowTopic {
    // The window's class (without the namespace), or, for a plain dialog built in place, its title.
    std::string_view window;
    std::string_view topic;
    // The topic an older or an office's own index may have instead; empty when none.
    std::string_view olderTopic;
};

// Every window with its own place in the manual, in one table.
std::span<const TWindowTopic> WindowTopics();

// The entry of the window holding the widget, or of the nearest window it was opened from that has
// one; nothing (a null pointer) when none has, and the manual's front page is meant.
const TWindowTopic* WindowTopicOf(const QWidget* widget);

} // namespace kivora
