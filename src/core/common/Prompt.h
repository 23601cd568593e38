#pragma once
// The questions and messages that the logic puts to the user. The editor answers them with message
// boxes, tests script the answers, the CLI answers from its flags.
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

enum class Answer { Yes, No, Cancel };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // A question with the caption "確認"; buttons Yes/No, or Yes/No/Cancel when withCancel is set.
    virtual Answer Ask(std::string_view message, Answer defaultAnswer, bool withCancel = false) = 0;
    // Caption "情報".
    virtual void Inform(std::string_view message) = 0;
    // Caption "警告".
    virtual void Warn(std::string_view message) = 0;
    // Caption "エラー".
    virtual void Error(std::string_view message) = 0;
    // One of the choices, by index; -1 when the user cancels.
    virtual int Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) = 0;
};

} // namespace kivora
