/*
 * Rebuilds the stored own rows of every period that has its own settings, for one list kind at a
 * time. Each period's rows are loaded into a scratch list, merged with the edited document list,
 * and written back as rows. One template serves both the suppression and the restriction lists
 * through a member pointer to the period's row vector.
 */
#include "core/schedule/PeriodListSync.h"

#include "core/calendar/HolidayListForm.h"
#include "core/calendar/RestdayListForm.h"

namespace kivora {
namespace {

template <class List, class Rows> void Resync(TSlList& lines, const List& documentList, Rows TDtObj::*rows) {
    List own;
    for (const auto& line : lines)
        for (int s = 0; s < kSlotCount; ++s)
            for (const auto& p : line->Variant(static_cast<Slot>(s)).periods) {
                // A period with 全設定 on follows the document list and keeps no own rows, so it has
                // nothing to merge.
                if (p->allSettings) continue;
                // The scratch list is reused across periods, so it is emptied before each period's
                // rows are loaded.
                own.Clear();
                for (const auto& row : (*p).*rows)
                    own.AddRow(row);
                ResyncOwnList(documentList, own);
                (*p).*rows = own.Rows();
            }
}

} // namespace

void ResyncPeriodSuppressions(TSlList& lines, const TCoHoliday_List& documentList) {
    Resync(lines, documentList, &TDtObj::suppressions);
}

void ResyncPeriodRestrictions(TSlList& lines, const TCoRestday_List& documentList) {
    Resync(lines, documentList, &TDtObj::restrictions);
}

} // namespace kivora
