#pragma once
// The three display sheets of the non-working-rate window as table models over the series views
// and the aggregated days (no widget per cell, so tens of thousands of rows scroll freely), and a
// header that draws group captions over runs of columns and coloured status cells.
#include "core/weather/NonWorkingRate.h"
#include "core/weather/WeatherSeries.h"

#include <QAbstractTableModel>
#include <QHeaderView>

namespace kivora {

// Header data role: the caption of the group a column belongs to ("エラーチェック", "不稼働日数").
inline constexpr int kHeaderGroupRole = Qt::UserRole + 1;

// A horizontal header that honours the model's background and foreground colours, wraps
// multi-line captions and spans group captions over their columns.
class TSheetHeader : public QHeaderView {
public:
    explicit TSheetHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    bool HasGroups() const;
    int GroupHeight() const;
    int BodyHeight() const;
};

// "降水量": 日付, 日合計(mm), エラーチェック, 不稼働日判定.
class TPrecipSheetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(TZTR_PRECLink link);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TZTR_PRECLink link_;
};

// "WBGT": 日付, 時刻, WBGT, エラーチェック, 不稼働日判定.
class TWbgtSheetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(TZTR_WBGTLink link);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TZTR_WBGTLink link_;
};

// "集計": 日付; under エラーチェック 休日, 降水量, ＷＢＧＴ; under 不稼働日数 休日, 降水量, ＷＢＧＴ.
class TSummarySheetModel : public QAbstractTableModel {
public:
    enum Column { Date, HolidayName, PrecipError, WbgtError, RestDay, RainDay, WbgtDays, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    // days: the aggregated list, or nullptr for none; it must outlive the next Reset.
    void Reset(const TZTR_SDATList* days);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TZTR_SDATList* days_ = nullptr;
};

// The footer row of "集計": "(各平均期間における不稼働日数)" and the three totals.
class TSummaryFooterModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(const TZTR_SDATList* days);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const TZTR_SDATList* days_ = nullptr;
};

} // namespace kivora
