#pragma once
// The list and entry dialogs of the suppression periods ("作業不能日の登録", "作業不能日") and of the
// restrictions ("作業制限・制約の登録", "日数補正"): thin views over their form models.
#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"
#include "core/common/Prompt.h"
#include "gui/calendar/DialogSupport.h"

#include <QDialog>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace kivora {

// Commits an entry form (adds or changes the entry); false after a warning.
template <class Form> using TEntryCommit = std::function<bool(Form&, IPrompt&)>;

// What the two entry dialogs share: the kind list, "有効", "登　録" that commits the form or, after a
// warning, shows it again with the focus on the field the check names, and the field watcher.
template <class Form> class TFrmCoEntry : public QDialog {
public:
    QComboBox* Kind() const { return kind_; }
    QCheckBox* Enabled() const { return enabled_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    TFrmCoEntry(QWidget* parent, Form& form, IPrompt& prompt, TEntryCommit<Form> commit)
        : QDialog(parent), form_(form), prompt_(prompt), commit_(std::move(commit)) {}
    // The view's fields into the form, and the form into the fields.
    virtual void Read() = 0;
    virtual void Show() = 0;
    virtual void FocusField(decltype(std::declval<Form&>().Focus()) field) = 0;
    void Register() {
        Read();
        if (commit_(form_, prompt_)) {
            accept();
            return;
        }
        Show();
        FocusField(form_.Focus());
    }

    Form& form_;
    IPrompt& prompt_;
    TEntryCommit<Form> commit_;
    QComboBox* kind_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::unique_ptr<TFieldWatcher> watcher_; // destroyed before ~QDialog destroys the fields
};

class TFrmHolidayEntry : public TFrmCoEntry<THolidayEntryForm> {
public:
    TFrmHolidayEntry(QWidget* parent, THolidayEntryForm& form, IPrompt& prompt,
                     TEntryCommit<THolidayEntryForm> commit);
    QLineEdit* Field(THolidayField field) const { return edits_[static_cast<std::size_t>(field)]; }

private:
    void Read() override;
    void Show() override;
    void FocusField(THolidayField field) override;
    std::optional<THolidayField> FieldOf(QWidget* widget) const;

    std::array<QLineEdit*, 7> edits_{}; // indexed by THolidayField; Kind unused
};

class TFrmRestdayEntry : public TFrmCoEntry<TRestdayEntryForm> {
public:
    TFrmRestdayEntry(QWidget* parent, TRestdayEntryForm& form, IPrompt& prompt,
                     TEntryCommit<TRestdayEntryForm> commit);
    QLineEdit* Rate() const { return rate_; }
    QLineEdit* Days() const { return days_; }

private:
    void Read() override;
    void Show() override;
    void FocusField(TRestdayField field) override;

    QLabel* kindText_;
    QLineEdit* rate_;
    QLineEdit* days_;
};

// What the suppression and restriction list dialogs share: the row list with its pop-up menu
// ("…の追加(&N)...", "…の変更(&E)...", "…の削除(&D)...") and buttons, "デフォルトとして使用する" and
// "登　録". Entry dialogs open modally from the menu; runEntry lets a test drive them (it defaults
// to exec()).
class TFrmCoList : public QDialog {
public:
    using EntryRunner = std::function<int(QDialog&)>;
    QTreeWidget* List() const { return list_; }
    QCheckBox* UseAsDefault() const { return useAsDefault_; }
    QPushButton* OkButton() const { return ok_; }
    void SetEntryRunner(EntryRunner runner) { runEntry_ = std::move(runner); }

    virtual void AddEntry() = 0;
    virtual void ChangeEntry() = 0;
    virtual void DeleteEntry() = 0;

protected:
    struct TMenuTexts {
        const char* add;
        const char* change;
        const char* remove;
    };
    TFrmCoList(QWidget* parent, std::string_view caption);
    // Puts the list, its menu and its buttons on page; returns the button row for more widgets.
    QHBoxLayout* BuildList(QWidget* page, QVBoxLayout* pageLayout,
                           const std::vector<std::string_view>& columns, const TMenuTexts& menu);
    // The bottom row: "デフォルトとして使用する", "登　録" (which calls onOk with the box) and cancel.
    void BuildButtons(QVBoxLayout* layout, std::function<void(bool useAsDefault)> onOk);
    // Fills the list; the selection goes to row selected; the numbers columns are right-aligned.
    void ShowRows(const std::vector<std::vector<std::string>>& rows, int selected,
                  const std::vector<int>& numbers = {});
    // The row selected in the list, or -1.
    int CurrentRow() const;
    int RunEntry(QDialog& dialog) { return runEntry_(dialog); }

private:
    QTreeWidget* list_ = nullptr;
    QCheckBox* useAsDefault_ = nullptr;
    QPushButton* ok_ = nullptr;
    EntryRunner runEntry_;
};

// A list dialog over its form model (THolidayListForm, TRestdayListForm) with the entry dialog of
// its entries.
template <class Form, class EntryDialog> class TFrmCoListOf : public TFrmCoList {
public:
    void AddEntry() override {
        auto entry = form_.NewEntry();
        EntryDialog dialog(this, entry, prompt_,
                           [this](auto& f, IPrompt& p) { return form_.AddEntry(f, p); });
        if (RunEntry(dialog) == QDialog::Accepted) Refresh();
    }
    void ChangeEntry() override {
        if (!form_.CanChange()) return;
        auto entry = form_.EditEntry();
        EntryDialog dialog(this, entry, prompt_,
                           [this](auto& f, IPrompt& p) { return form_.ChangeEntry(f, p); });
        if (RunEntry(dialog) == QDialog::Accepted) Refresh();
    }
    void DeleteEntry() override {
        if (!form_.CanDelete()) return;
        form_.DeleteSelected();
        Refresh();
    }

protected:
    TFrmCoListOf(QWidget* parent, Form& form, IPrompt& prompt)
        : TFrmCoList(parent, Form::Caption), form_(form), prompt_(prompt) {}
    // Shows the form's rows; numbers names the right-aligned columns.
    void ShowForm(const std::vector<int>& numbers = {}) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < form_.RowCount(); ++i) {
            const auto texts = form_.RowTexts(i);
            rows.emplace_back(texts.begin(), texts.end());
        }
        const int selected = form_.Selected();
        ShowRows(rows, selected, numbers);
        form_.Select(selected);
    }
    // Follows the list's selection and takes "デフォルトとして使用する" on "登　録".
    void Connect(QVBoxLayout* layout) {
        BuildButtons(layout, [this](bool useAsDefault) { form_.UseAsDefault = useAsDefault; });
        connect(List(), &QTreeWidget::currentItemChanged, this, [this] { form_.Select(CurrentRow()); });
    }
    virtual void Refresh() = 0;

    Form& form_;
    IPrompt& prompt_;
};

class TFrmHolidayList : public TFrmCoListOf<THolidayListForm, TFrmHolidayEntry> {
public:
    TFrmHolidayList(QWidget* parent, THolidayListForm& form, IPrompt& prompt);

private:
    void Refresh() override { ShowForm(); }
};

class TFrmRestdayList : public TFrmCoListOf<TRestdayListForm, TFrmRestdayEntry> {
public:
    TFrmRestdayList(QWidget* parent, TRestdayListForm& form, IPrompt& prompt);
    QLabel* RateSum() const { return rateSum_; }
    QLabel* DaysSum() const { return daysSum_; }

private:
    void Refresh() override;

    QLabel* rateSum_;
    QLabel* daysSum_;
};

// A list of rows with a pop-up menu of add/change/delete (change also on double click); shared by
// the list dialogs and the per-period dialog.
QTreeWidget* MakeRowList(QWidget* parent, const std::vector<std::string_view>& columns);
// Fills a row list; the selection goes to row `selected`; the columns named in `numbers` are
// right-aligned.
void FillRowList(QTreeWidget* list, const std::vector<std::vector<std::string>>& rows, int selected,
                 const std::vector<int>& numbers = {});

} // namespace kivora
