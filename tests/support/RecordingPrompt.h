/*
 * Records what the code under test says while answering each question with the caller's own
 * default, so the code runs without interaction. Warnings are kept apart so a test can compare
 * them exactly.
 */
#pragma once
// An IPrompt that records the warnings and answers questions with their default.
#include "core/common/Prompt.h"

#include <string>
#include <vector>

namespace kivora::test {

class RecordingPrompt : public IPrompt {
public:
    std::vector<std::string> warnings;
    // Messages from Ask, Inform, Error and Choose, in call order; a test checks it is empty to
    // show that nothing but warnings was said.
    std::vector<std::string> others;

    Answer Ask(std::string_view message, Answer defaultAnswer, bool, MessageKind) override {
        others.emplace_back(message);
        return defaultAnswer;
    }
    void Inform(std::string_view message) override { others.emplace_back(message); }
    void Warn(std::string_view message) override { warnings.emplace_back(message); }
    void Error(std::string_view message) override { others.emplace_back(message); }
    int Choose(std::string_view message, const std::vector<std::string>&, int defaultIndex) override {
        others.emplace_back(message);
        return defaultIndex;
    }
};

} // namespace kivora::test
