#pragma once
// The prompt of the editor: the logic's questions and messages as modal message boxes over a parent.
#include "core/common/Prompt.h"

class QWidget;

namespace kivora {

class TQtPrompt : public IPrompt {
public:
    explicit TQtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    Answer Ask(std::string_view message, Answer defaultAnswer, bool withCancel = false,
               MessageKind kind = MessageKind::Confirm) override;
    void Inform(std::string_view message) override;
    void Warn(std::string_view message) override;
    void Error(std::string_view message) override;
    int Choose(std::string_view message, const std::vector<std::string>& choices, int defaultIndex) override;

private:
    QWidget* parent_;
};

} // namespace kivora
