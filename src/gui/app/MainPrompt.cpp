/*
 * A prompt that sends messages containing an empty line to the question dialog, and passes all
 * others to the standard message boxes.
 */
#include "gui/app/MainPrompt.h"

#include "gui/settings/QuestionDialogs.h"

namespace kivora {

Answer TMainPrompt::Ask(std::string_view message, Answer defaultAnswer, bool withCancel, MessageKind kind) {
    const bool body = message.find("\r\n\r\n") != std::string_view::npos;
    if (!body) return TQtPrompt::Ask(message, defaultAnswer, withCancel, kind);
    // The question dialog offers only yes or no, so a refusal becomes Cancel when the caller
    // allowed one.
    if (AskQuestion(parent_, message)) return Answer::Yes;
    return withCancel ? Answer::Cancel : Answer::No;
}

int TMainPrompt::Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) {
    return AskChoice(parent_, message, choices, defaultIndex);
}

} // namespace kivora
