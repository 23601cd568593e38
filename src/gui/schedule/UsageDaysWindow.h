#pragma once
// The usage-days window "供用日数算出シート" (TFrmCoUDnEdit): the sheet "供用日数" of the form model
// TUsageDaysForm in a grid whose first two rows are its header; 項目, 規格, 賃料 and 備考 are typed
// in place. OK keeps the typed texts, キャンセル drops them.
#include "core/common/Prompt.h"
#include "core/schedule/UsageDaysForm.h"
#include "gui/settings/FormEx.h"

#include <QAbstractTableModel>

class QPushButton;
class QTableView;

namespace kivora {

class TCoEditWorkspace;

// The sheet's rows: the two header rows, then one row per item.
class TUsageDaysModel : public QAbstractTableModel {
public:
    TUsageDaysModel(TUsageDaysForm& form, QObject* parent) : QAbstractTableModel(parent), form_(form) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TUsageDaysForm& form_;
};

class TFrmCoUDnEdit : public TFormEx {
    Q_OBJECT
public:
    TFrmCoUDnEdit(QWidget* parent, TUsageDaysForm& form);
    QTableView* Sheet() const { return sheet_; }
    QPushButton* OkButton() const { return ok_; }
    // Wide enough for every column and a few rows, within the screen.
    QSize sizeHint() const override { return preferred_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSize preferred_;
    bool shown_ = false;
    QTableView* sheet_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// "供用日数一覧...": with no usage item informs kNoUsageItems; otherwise shows the window and, when
// its changes are kept, writes the 供用ブロック and marks the document modified. True then.
// run: shows the window modally (tests drive it through this).
bool ShowUsageDaysWindow(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt,
                         const std::function<int(QDialog&)>& run = {});

} // namespace kivora
