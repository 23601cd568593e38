#pragma once
// The history window "履歴管理" over its form model, and the remark dialog "摘要の編集".
#include "core/app/HistoryForm.h"
#include "gui/settings/FormEx.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kivora {

class TFrmCoHisDlg : public TFormEx {
    Q_OBJECT
public:
    TFrmCoHisDlg(THistoryForm& form, QWidget* parent = nullptr);

    // The entry chosen by OK or a double click.
    std::optional<int> Chosen() const { return chosen_; }
    QTreeWidget* List() const { return list_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Fill();
    std::optional<int> SelectedRow() const;
    void UpdateButtons();
    void EditRemark();
    void Accept();

    THistoryForm& form_;
    QTreeWidget* list_;
    QPushButton* edit_;
    QPushButton* ok_;
    std::optional<int> chosen_;
};

class TFrmCoHisMemo : public TFormEx {
    Q_OBJECT
public:
    TFrmCoHisMemo(const QString& remark, QWidget* parent = nullptr);
    QString Remark() const;
    QLineEdit* Editor() const { return editor_; }

private:
    QLineEdit* editor_;
};

// The view the main window gives the history commands: the windows above, modal.
class TQtHistoryView : public IHistoryView {
public:
    explicit TQtHistoryView(QWidget* parent) : parent_(parent) {}
    std::optional<int> Run(THistoryForm& form) override;
    std::optional<std::string> EditRemark(const std::string& remark) override;

private:
    QWidget* parent_;
};

} // namespace kivora
