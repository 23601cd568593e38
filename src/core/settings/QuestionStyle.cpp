/*
 * Splits a message-box style word into an icon nibble and a button nibble.
 */
#include "core/settings/QuestionStyle.h"

namespace kivora {

TQuestionStyle ReadQuestionStyle(std::uint32_t style) {
    TQuestionStyle result;
    // Only the high nibble selects the icon: 0x31 gives Warning, and 0x50 matches no case and
    // keeps None.
    switch (style & 0xF0u) {
    case kStyleIconError:
        result.icon = QuestionIcon::Error;
        break;
    case kStyleIconQuestion:
        result.icon = QuestionIcon::Question;
        break;
    case kStyleIconWarning:
        result.icon = QuestionIcon::Warning;
        break;
    case kStyleIconInformation:
        result.icon = QuestionIcon::Information;
        break;
    default:
        break;
    }
    // The low nibble alone decides: 0x40 gives okOnly true, 0x41 false.
    result.okOnly = (style & 0x0Fu) == kStyleOk;
    return result;
}

} // namespace kivora
