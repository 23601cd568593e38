#pragma once
// Form model of the per-period dialog "補正日数の設定": whether the selected periods use the
// document's restriction and suppression lists ("全設定") or lists of their own, and those lists.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/CoRestdayList.h"
#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"
#include "core/common/Prompt.h"
#include "core/schedule/ScheduleLines.h"

#include <string_view>
#include <vector>

namespace kivora {

enum class TAllSettings { Checked, Partial, Unchecked };

class TCorrectionForm {
public:
    static constexpr std::string_view Caption = "補正日数の設定";
    static constexpr std::string_view Tab = "補正情報";
    static constexpr std::string_view NothingSelected = "日数補正の設定を行う期間を選択してください。";

    // periods: the selected periods whose 日数 is above 0 (at least one).
    TCorrectionForm(const TCoRestday_List& restrictions, const TCoHoliday_List& suppressions,
                    std::vector<TDtObj*> periods);

    // The selected periods among the candidates: those whose 日数 is above 0.
    static std::vector<TDtObj*> PeriodsWithDays(const std::vector<TDtObj*>& candidates);

    TAllSettings AllSettings() const { return all_; }
    // Once unchecked, the grayed state can no longer be chosen.
    bool PartialAllowed() const { return partialAllowed_; }
    void SetAllSettings(TAllSettings state);
    // The lists are editable only while "全設定" is unchecked.
    bool ListsEnabled() const { return all_ == TAllSettings::Unchecked; }

    // The lists shown: the document lists while "全設定" is checked or grayed, else the working
    // lists.
    const TCoRestday_List& Restrictions() const {
        return ListsEnabled() ? restrictions_ : documentRestrictions_;
    }
    const TCoHoliday_List& Suppressions() const {
        return ListsEnabled() ? suppressions_ : documentSuppressions_;
    }
    std::array<std::string, 4> RestrictionRow(int row) const;
    std::array<std::string, 5> SuppressionRow(int row) const;
    // A row on which the selected periods hold different values (drawn on silver).
    bool RestrictionDiffers(int row) const;
    bool SuppressionDiffers(int row) const;

    // "作業制約・制限の変更(&E)...": the entry form with the kind read-only; ChangeRestriction writes
    // it back when its checks pass, and the row then counts as agreed by every period.
    TRestdayEntryForm EditRestriction(int row) const;
    bool ChangeRestriction(int row, TRestdayEntryForm& form, IPrompt& prompt);
    THolidayEntryForm EditSuppression(int row) const;
    bool ChangeSuppression(int row, THolidayEntryForm& form, IPrompt& prompt);

    // "設　定": checked or grayed gives every period the document lists (own lists emptied);
    // unchecked gives each a copy of the working lists.
    void Apply() const;

private:
    int Count() const { return static_cast<int>(periods_.size()); }

    std::vector<TDtObj*> periods_;
    TCoRestday_List documentRestrictions_;
    TCoHoliday_List documentSuppressions_;
    TCoRestday_List restrictions_;
    TCoHoliday_List suppressions_;
    TAllSettings all_ = TAllSettings::Checked;
    bool partialAllowed_ = false;
};

} // namespace kivora
