#pragma once
// The question dialogs: TFrmCoQsnDlg1 (a message with an icon, OK and cancel) and TFrmCoQsnDlg2
// (the same with up to four radio choices below the message).
#include "core/settings/QuestionStyle.h"
#include "gui/settings/FormEx.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kivora {

class TFrmCoQsnDlg1 : public TFormEx {
    Q_OBJECT
public:
    explicit TFrmCoQsnDlg1(QWidget* parent = nullptr);

    void SetMessage(const QString& message);
    // Message-box style bits: the icon (and sound), and OK alone for the plain OK style.
    void SetStyle(std::uint32_t style);

    QLabel* MessageLabel() const { return message_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    TFrmCoQsnDlg1(QWidget* parent, const QString& name);
    // The column below the message, for the choices of the derived dialog.
    QVBoxLayout* Below() const { return below_; }
    void showEvent(QShowEvent* event) override;

private:
    QLabel* icon_;
    QLabel* message_;
    QVBoxLayout* below_;
    QPushButton* ok_;
    QPushButton* cancel_;
    TQuestionStyle style_;
};

class TFrmCoQsnDlg2 : public TFrmCoQsnDlg1 {
    Q_OBJECT
public:
    static constexpr int kChoices = 4;

    explicit TFrmCoQsnDlg2(QWidget* parent = nullptr);

    // Shows choice i (0..3) with the caption; a note, when given, stands in small print below it.
    void SetChoice(int index, const QString& caption, const QString& note = {});
    void HideChoice(int index);
    void Select(int index);
    // The checked choice, -1 for none.
    int Chosen() const;
    QRadioButton* Choice(int index) const { return choices_.at(static_cast<std::size_t>(index)); }

private:
    std::array<QRadioButton*, kChoices> choices_{};
    std::array<QLabel*, kChoices> notes_{};
};

// A question with the caption "確認"; true on OK.
bool AskQuestion(QWidget* parent, std::string_view message,
                 std::uint32_t style = kStyleIconQuestion | kStyleOkCancel);
// One of up to four choices as radio buttons, the default preselected; -1 on cancel. A choice's
// text may carry a note after a line break ("一括変更を行う\n全ての雨休率を変更する").
int AskChoice(QWidget* parent, std::string_view message, const std::vector<std::string>& choices,
              int defaultIndex, std::uint32_t style = kStyleIconQuestion | kStyleOkCancel);

} // namespace kivora
