#pragma once
// The link dialog "工程の接続" and the link-target selection "接続先の選択": views over
// TLinkForm and TLinkTargetForm.
#include "core/calendar/CalendarData.h"
#include "core/common/Prompt.h"
#include "core/schedule/LinkForm.h"
#include "gui/calendar/DialogSupport.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace kivora {

class TFrmCoTreeZTR : public QDialog {
public:
    TFrmCoTreeZTR(QWidget* parent, TLinkTargetForm& form, IPrompt& prompt);
    ~TFrmCoTreeZTR() override;
    QTreeWidget* Tree() const { return tree_; }
    QListWidget* Periods() const { return periods_; }
    QPushButton* ChooseButton() const { return choose_; }
    // Selects the next node containing the text, as "検索(&F)" does; false when there is none.
    bool FindNext(const QString& text, bool forward, bool matchCase);

private:
    void Build();
    void ShowPeriods();
    void Choose();
    void Find();
    int NodeOf(const QTreeWidgetItem* item) const;

    TLinkTargetForm& form_;
    IPrompt& prompt_;
    QTreeWidget* tree_;
    QListWidget* periods_;
    QPushButton* choose_;
    QSplitter* splitter_;
};

class TFrmCoLnkZTR : public QDialog {
public:
    using TargetRunner = std::function<int(QDialog&)>;
    // calendar: the tables the date buttons' picker shows (may be null).
    TFrmCoLnkZTR(QWidget* parent, TLinkForm& form, IPrompt& prompt, const TCalendarTables* calendar);

    QLineEdit* Field(TLinkField field) const { return fields_[static_cast<std::size_t>(field)]; }
    QComboBox* LinkPoint() const { return linkPoint_; }
    QCheckBox* Priority() const { return priority_; }
    QRadioButton* NumberMode() const { return numberMode_; }
    QRadioButton* DateMode() const { return dateMode_; }
    QListWidget* Predecessors() const { return list_; }
    QLabel* Preview() const { return preview_; }
    QPushButton* OkButton() const { return ok_; }
    // How the selection dialog is run (exec() unless a test drives it).
    void SetTargetRunner(TargetRunner runner) { runTarget_ = std::move(runner); }

    void AddPredecessor();
    void DeletePredecessor();

private:
    void Refresh();
    void ShowDetails();
    void PickInto(TLinkField field);
    std::optional<TLinkField> FieldOf(QWidget* widget) const;

    TLinkForm& form_;
    IPrompt& prompt_;
    const TCalendarTables* calendar_;
    std::array<QLineEdit*, 7> fields_{};
    QComboBox* linkPoint_;
    QCheckBox* priority_;
    QRadioButton* numberMode_;
    QRadioButton* dateMode_;
    QListWidget* list_;
    std::array<QLabel*, 7> details_{};
    QLabel* rain_;
    QLabel* other_;
    QLabel* preview_;
    QPushButton* startPick_;
    QPushButton* endPick_;
    QPushButton* ok_;
    TargetRunner runTarget_;
    std::unique_ptr<TFieldWatcher> watcher_; // last: destroyed before the dialog's fields
};

} // namespace kivora
