#pragma once
// The summary panel above the sheets: the contract name, the cover data and the construction-period
// check with their comparison labels, the non-working days by cause (the detail part), and the
// view-mode box with the labels of the upper and lower rows.
#include "core/schedule/ScheduleSummary.h"
#include "core/schedule/ViewMode.h"
#include "core/settings/CoDisplaySettings.h"

#include <QString>
#include <QWidget>
#include <map>
#include <string>

class QLabel;
class QFrame;
class QGridLayout;

namespace kivora {

class TSummaryPanel : public QWidget {
    Q_OBJECT
public:
    // display: the colours in force, read at every Show.
    explicit TSummaryPanel(const TCoDisplaySettings& display, QWidget* parent = nullptr);

    // hasDocument false empties every field.
    void Show(const TCoverTexts& texts, Judgement judgement, TViewMode view, bool chartTab, bool hasDocument);
    void SetDetailVisible(bool on);
    bool DetailVisible() const;

    // The text of a field by its caption ("工期　至"), and of its comparison label.
    QString FieldText(const QString& caption) const;
    QString ComparisonText(const QString& caption) const;
    QString ModeBoxText() const;
    QString UpperRowText() const;
    QString LowerRowText() const;

private:
    QLabel* AddField(QGridLayout* grid, int row, int column, const QString& caption, std::uint32_t fill,
                     bool comparison = false);
    void SetField(const QString& caption, const std::string& text);
    void SetComparison(const QString& caption, const std::string& text, bool shown);

    const TCoDisplaySettings& display_;
    std::map<QString, QLabel*> fields_;
    std::map<QString, QLabel*> comparisons_;
    QWidget* detail_ = nullptr;
    QLabel* modeCaption_ = nullptr;
    QLabel* upper_ = nullptr;
    QLabel* lower_ = nullptr;
    QFrame* divider_ = nullptr;
};

} // namespace kivora
