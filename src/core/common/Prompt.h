#pragma once
// The questions and messages that the logic puts to the user. The editor answers them with message
// boxes, tests script the answers, the CLI answers from its flags.
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

enum class Answer { Yes, No, Cancel };

// The kind of a message box: its caption and icon.
enum class MessageKind { Confirm, Info, Warning, Error };

// "確認", "情報", "警告", "エラー".
constexpr std::string_view CaptionOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Confirm:
        return "確認";
    case MessageKind::Info:
        return "情報";
    case MessageKind::Warning:
        return "警告";
    case MessageKind::Error:
        return "エラー";
    }
    return "確認";
}

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // A question, Yes/No or Yes/No/Cancel when withCancel is set, under the caption of its kind:
    // "確認" as a rule, "警告" for the questions that warn (e.g. closing with unsaved changes).
    virtual Answer Ask(std::string_view message, Answer defaultAnswer, bool withCancel = false,
                       MessageKind kind = MessageKind::Confirm) = 0;
    // Caption "情報".
    virtual void Inform(std::string_view message) = 0;
    // Caption "警告".
    virtual void Warn(std::string_view message) = 0;
    // Caption "エラー".
    virtual void Error(std::string_view message) = 0;
    // One of the choices, by index; -1 when the user cancels.
    virtual int Choose(std::string_view message, const std::vector<std::string>& choices,
                       int defaultIndex) = 0;
};

} // namespace kivora
