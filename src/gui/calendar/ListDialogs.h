#pragma once
// The list and entry dialogs of the suppression periods ("作業不能日の登録", "作業不能日") and of the
// restrictions ("作業制限・制約の登録", "日数補正"): thin views over their form models.
#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"
#include "core/common/Prompt.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace kivora {

class TFieldWatcher;

// Commits an entry form (adds or changes the entry); false after a warning.
template <class Form> using TEntryCommit = std::function<bool(Form&, IPrompt&)>;

class TFrmHolidayEntry : public QDialog {
public:
    TFrmHolidayEntry(QWidget* parent, THolidayEntryForm& form, IPrompt& prompt,
                     TEntryCommit<THolidayEntryForm> commit);
    QComboBox* Kind() const { return kind_; }
    QLineEdit* Field(THolidayField field) const { return edits_[static_cast<std::size_t>(field)]; }
    QCheckBox* Enabled() const { return enabled_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Read();
    void Show();
    void Register();
    std::optional<THolidayField> FieldOf(QWidget* widget) const;

    THolidayEntryForm& form_;
    IPrompt& prompt_;
    TEntryCommit<THolidayEntryForm> commit_;
    QComboBox* kind_;
    std::array<QLineEdit*, 7> edits_{}; // indexed by THolidayField; Kind unused
    QCheckBox* enabled_;
    QPushButton* ok_;
};

class TFrmRestdayEntry : public QDialog {
public:
    TFrmRestdayEntry(QWidget* parent, TRestdayEntryForm& form, IPrompt& prompt,
                     TEntryCommit<TRestdayEntryForm> commit);
    QComboBox* Kind() const { return kind_; }
    QLineEdit* Rate() const { return rate_; }
    QLineEdit* Days() const { return days_; }
    QCheckBox* Enabled() const { return enabled_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Read();
    void Show();
    void Register();

    TRestdayEntryForm& form_;
    IPrompt& prompt_;
    TEntryCommit<TRestdayEntryForm> commit_;
    QComboBox* kind_;
    QLabel* kindText_;
    QLineEdit* rate_;
    QLineEdit* days_;
    QCheckBox* enabled_;
    QPushButton* ok_;
};

// The suppression-period list. Entry dialogs open modally from its menu; runEntry lets a test
// drive them (it defaults to exec()).
class TFrmHolidayList : public QDialog {
public:
    using EntryRunner = std::function<int(QDialog&)>;
    TFrmHolidayList(QWidget* parent, THolidayListForm& form, IPrompt& prompt);
    QTreeWidget* List() const { return list_; }
    QCheckBox* UseAsDefault() const { return useAsDefault_; }
    QPushButton* OkButton() const { return ok_; }
    void SetEntryRunner(EntryRunner runner) { runEntry_ = std::move(runner); }

    void AddEntry();
    void ChangeEntry();
    void DeleteEntry();

private:
    void Refresh();

    THolidayListForm& form_;
    IPrompt& prompt_;
    QTreeWidget* list_;
    QCheckBox* useAsDefault_;
    QPushButton* ok_;
    EntryRunner runEntry_;
};

class TFrmRestdayList : public QDialog {
public:
    using EntryRunner = std::function<int(QDialog&)>;
    TFrmRestdayList(QWidget* parent, TRestdayListForm& form, IPrompt& prompt);
    QTreeWidget* List() const { return list_; }
    QLabel* RateSum() const { return rateSum_; }
    QLabel* DaysSum() const { return daysSum_; }
    QCheckBox* UseAsDefault() const { return useAsDefault_; }
    QPushButton* OkButton() const { return ok_; }
    void SetEntryRunner(EntryRunner runner) { runEntry_ = std::move(runner); }

    void AddEntry();
    void ChangeEntry();
    void DeleteEntry();

private:
    void Refresh();

    TRestdayListForm& form_;
    IPrompt& prompt_;
    QTreeWidget* list_;
    QLabel* rateSum_;
    QLabel* daysSum_;
    QCheckBox* useAsDefault_;
    QPushButton* ok_;
    EntryRunner runEntry_;
};

// A list of rows with a pop-up menu of add/change/delete (change also on double click); shared by
// the list dialogs and the per-period dialog.
QTreeWidget* MakeRowList(QWidget* parent, const std::vector<std::string_view>& columns);
// Fills a row list; the selection goes to row `selected`; the columns named in `numbers` are
// right-aligned.
void FillRowList(QTreeWidget* list, const std::vector<std::vector<std::string>>& rows, int selected,
                 const std::vector<int>& numbers = {});

} // namespace kivora
