#pragma once
// A schedule document from nothing: an empty cover with one schedule of one period column, and the
// breakdown's standard 準備工 and 後片付け工 lines (each with its 工種, 種別 and level-1 item of the
// same name), ready for the contract data and breakdown editing.
#include "core/document/UnitXMLTag.h"
#include "core/exchange/ReferenceCsv.h"

namespace kivora {

class TCoEditWorkspace;

// The settings' "初期値" as the reference CSV import takes them: the cover's 雨休率 and the 施工日数
// of the 準備工 and 後片付け工 lines.
TCsvImportDefaults NewScheduleDefaults(const TCoEditWorkspace& ws);

void BuildNewSchedule(TXMLTag& doc, const TCsvImportDefaults& defaults);

} // namespace kivora
