#include "core/schedule/PeriodListSync.h"

#include "schedule/ScheduleFixture.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::Lines;
using testing::ScheduleFixture;

// After the document list is edited, a period with its own list keeps its own dates for the
// entries that still exist and takes the new ones; periods on the document lists stay as they are.
TEST(PeriodListSync, OwnListsFollowTheEditedDocumentList) {
    ScheduleFixture f(Lines{{1}});
    TDtObj& own = f.Set(1, 1, "1", "5", Slot::Implementation);
    own.allSettings = 0;
    own.suppressions = {"夏季休暇,8,10,2024,9999,8,20,1", "冬期休止期間,1,10,2024,9999,2,10,1"};
    TDtObj& shared = f.Set(1, 1, "1", "5");

    TCoHoliday_List edited;
    edited.Add("夏季休暇", 8, 13, 8, 16, 2024, 9999, true);
    edited.Add("年末年始休暇", 12, 29, 1, 3, 2024, 9999, true);
    ResyncPeriodSuppressions(f.model.Lines(), edited);

    EXPECT_EQ(own.suppressions, (std::vector<std::string>{"夏季休暇,8,10,2024,9999,8,20,1",
                                                          "年末年始休暇,12,29,2024,9999,1,3,1"}));
    EXPECT_TRUE(shared.suppressions.empty());
}

} // namespace
} // namespace kivora
