#pragma once
// The prompt of the main window: message boxes for plain questions and messages, the question
// dialogs for confirmations with a body (an empty line inside) and for choices.
#include "gui/settings/QtPrompt.h"

namespace kivora {

class TMainPrompt : public TQtPrompt {
public:
    explicit TMainPrompt(QWidget* parent = nullptr) : TQtPrompt(parent), parent_(parent) {}
    void SetParent(QWidget* parent) {
        parent_ = parent;
        TQtPrompt::SetParent(parent);
    }
    Answer Ask(std::string_view message, Answer defaultAnswer, bool withCancel = false,
               MessageKind kind = MessageKind::Confirm) override;
    int Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) override;

private:
    QWidget* parent_;
};

} // namespace kivora
