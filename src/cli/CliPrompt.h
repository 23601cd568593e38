#pragma once
// The prompt of kivora-cli: questions are answered from the command's flags (--yes answers every
// question "yes", otherwise each takes its default), information goes to stderr, and the last
// warning or error is kept for the error the command raises afterwards.
#include "cli/Command.h"
#include "core/common/Prompt.h"

#include <iostream>
#include <string>

namespace kivora::cli {

class CliPrompt : public IPrompt {
public:
    explicit CliPrompt(bool answerYes = false, bool quiet = true) : answerYes_(answerYes), quiet_(quiet) {}

    Answer Ask(std::string_view message, Answer defaultAnswer, bool, MessageKind) override {
        const Answer answer = answerYes_ ? Answer::Yes : defaultAnswer;
        if (!quiet_) std::cerr << message << " -> " << (answer == Answer::Yes ? "yes" : "no") << '\n';
        return answer;
    }
    void Inform(std::string_view message) override {
        if (!quiet_) std::cerr << message << '\n';
    }
    void Warn(std::string_view message) override { Keep(message); }
    void Error(std::string_view message) override { Keep(message); }
    int Choose(std::string_view, const std::vector<std::string>&, int defaultIndex) override {
        return defaultIndex;
    }

    // The last warning or error shown, for the message of a failed command.
    const std::string& LastMessage() const { return last_; }
    // The error of a step that was refused: the last warning or error, or fallback when the step
    // failed without one, so that a failure never reaches stderr without its text.
    CommandError Refusal(std::string_view fallback) const {
        return CommandError(last_.empty() ? std::string(fallback) : last_);
    }

private:
    void Keep(std::string_view message) {
        last_ = message;
        if (!quiet_) std::cerr << message << '\n';
    }

    bool answerYes_;
    bool quiet_;
    std::string last_;
};

} // namespace kivora::cli
