/*
 * Lets a test script answers in advance: Ask and Choose each take the front of their own queue and
 * fall back to the caller's default once that queue is empty. Every message of every kind is
 * appended to one ordered list, so a test can search it for a given text.
 */
#pragma once
// An IPrompt whose answers are scripted by the test and which records every message.
#include "core/common/Prompt.h"

#include <deque>
#include <string>
#include <vector>

namespace kivora::testing {

class ScriptedPrompt : public IPrompt {
public:
    // Taken front first, one per Ask; a test that queues one answer can check the queue emptied to
    // learn the question was asked.
    std::deque<Answer> answers;
    std::deque<int> choices;
    std::vector<std::string> messages;

    Answer Ask(std::string_view message, Answer defaultAnswer, bool, MessageKind) override {
        messages.emplace_back(message);
        if (answers.empty()) return defaultAnswer;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void Inform(std::string_view message) override { messages.emplace_back(message); }
    void Warn(std::string_view message) override { messages.emplace_back(message); }
    void Error(std::string_view message) override { messages.emplace_back(message); }
    int Choose(std::string_view message, const std::vector<std::string>&, int defaultIndex) override {
        messages.emplace_back(message);
        if (choices.empty()) return defaultIndex;
        const int c = choices.front();
        choices.pop_front();
        return c;
    }
};

} // namespace kivora::testing
