#pragma once
// A schedule document from nothing: an empty cover with one schedule of one period column, and the
// breakdown's standard 準備工 and 後片付け工 lines (each with its 工種, 種別 and level-1 item of the
// same name), ready for the contract data and breakdown editing.
#include "core/document/UnitXMLTag.h"

namespace kivora {

void BuildNewSchedule(TXMLTag& doc);

} // namespace kivora
