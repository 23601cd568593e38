#pragma once
// The message-box style a caller gives the question dialogs: which icon (and system sound) they
// show and whether they offer the cancel button.
#include <cstdint>

namespace kivora {

// Message-box style bits, as the callers write them.
inline constexpr std::uint32_t kStyleOk = 0x00;
inline constexpr std::uint32_t kStyleOkCancel = 0x01;
inline constexpr std::uint32_t kStyleIconError = 0x10;
inline constexpr std::uint32_t kStyleIconQuestion = 0x20;
inline constexpr std::uint32_t kStyleIconWarning = 0x30;
inline constexpr std::uint32_t kStyleIconInformation = 0x40;

enum class QuestionIcon { None, Error, Question, Warning, Information };

struct TQuestionStyle {
    QuestionIcon icon = QuestionIcon::None;
    // Only the OK button: the cancel button is hidden and OK takes its place.
    bool okOnly = false;
    bool operator==(const TQuestionStyle&) const = default;
};

// The icon from the icon bits (an unknown icon value shows none), OK alone for the plain OK style.
TQuestionStyle ReadQuestionStyle(std::uint32_t style);

} // namespace kivora
