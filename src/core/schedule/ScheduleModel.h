#pragma once
// The schedule model of one document: the breakdown tree and the line list built from it, the
// history list, the view mode and the loaded-variant flags; and the commands that work on the
// schedule variants (change design, reference copy, history save and open).
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/History.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivora {

// A cover value (工期自, 工期至, 日数, 直接工事費) of the variant shown above the edited one: the
// attribute 前回 in mode 1, 実施 in mode 6, the text in mode 4, otherwise the text while the change
// count is 0 and the attribute 当初 after a change design.
std::string ReadShownValue(const TXMLTag& doc, XmlNode element, TViewMode view);

// Every "体系" element of the breakdown, depth first in document order.
std::vector<XmlNode> AllLineElements(const TXMLTag& doc);

// The first "体系" whose 名称 and レベル match, or none; every match is appended to all when given.
XmlNode FindLineByName(const TXMLTag& doc, std::string_view name, int level,
                       std::vector<XmlNode>* all = nullptr);

// Makes every 番号 of the breakdown unique and positive: the first of duplicates keeps its number,
// later ones and missing numbers count on from the largest number in the document.
void RenumberLines(TXMLTag& doc);

// Days of a period of an actual schedule from its stored values, as the reference copy and the
// 2019.01 upgrade compute them: (雨休 + 日数) / 班数 rounded up while 開始 or 終了 is not positive,
// else 終了 - 開始 - 加算 - 他 + 1. Writes 日数 (empty when not positive) and empties 雨休.
void RecomputeActualPeriodDays(TXMLTag& doc, XmlNode period);

// The history window: the entry chosen and the remark entered.
class IHistoryDialog {
public:
    virtual ~IHistoryDialog() = default;
    // The entry (1..5) chosen in the window, or -1 when the window was cancelled.
    virtual int ChooseEntry(const TCoHisLst& list, bool saveMode) = 0;
    // The remark dialog "摘要の編集"; none when cancelled.
    virtual std::optional<std::string> EditRemark(const std::string& remark) = 0;
};

struct TDateExtent {
    std::optional<TDate> start;
    std::optional<TDate> end;
};

class TScheduleModel {
public:
    explicit TScheduleModel(TXMLTag& doc) : doc_(doc) {}
    TScheduleModel(const TScheduleModel&) = delete;
    TScheduleModel& operator=(const TScheduleModel&) = delete;

    TXMLTag& Document() { return doc_; }

    // --- building and writing back ---
    void BuildTree();
    void BuildLines(int k);
    void WriteLines(int k);
    // Tree and lines for history entry k, then the computation hook.
    void Rebuild(int k = 0);
    // Empties the tree and the lines (a document is being replaced).
    void Reset();
    // The tree and lines for history entry k as Rebuild gives them, keeping the line objects of the
    // elements that are still in the document and that `reread` does not name: their content is
    // as when they were read, and reading every line again is most of a rebuild's cost.
    void RebuildKeeping(int k, const std::function<bool(XmlNode)>& reread);
    // Reads one line again from its element after the element's content changed in place (its
    // values, names and variants). False, with nothing read, when the change reaches beyond the
    // line: its number, name or level differ, so the tree and lines are to be built again.
    bool ReloadLine(TSlObj& line);

    const TTrTree& Tree() const { return tree_; }
    TSlList& Lines() { return lines_; }
    // The lines in sheet-row order.
    const std::vector<TSlObj*>& Rows() const { return rows_; }
    const std::vector<XmlNode>& PreparationLines() const { return preparation_; }
    const std::vector<XmlNode>& ClearingUpLines() const { return clearingUp_; }
    TCoHisLst& HistoryList() { return history_; }
    std::int32_t PeriodCount() const { return periodCount_; }
    void SetPeriodCount(std::int32_t n) { periodCount_ = n < 1 ? 1 : n; }

    // --- view mode ---
    TViewMode View() const { return view_; }
    std::uint8_t LoadedFlags() const { return loaded_; }
    // Sets the mode and adds its loaded-variant flags.
    void SelectMode(std::uint8_t mode);
    // Sets the whole view mode and starts the loaded-variant flags afresh (open, adopt).
    void ResetView(TViewMode view);
    void SetChangeCount(std::int32_t n) { view_.changeCount = n; }
    // Arms the one-time offers of a reference copy (done when a document is opened).
    void ArmOffers() { offerImplementation_ = offerActual_ = true; }
    // Selects a mode from the mode menu: the first time the implementation mode or an actual mode
    // is entered, a reference copy runs (with its question) when that schedule has no data yet.
    void EnterMode(IPrompt& prompt, std::uint8_t mode);
    // Some level-4 line has the slot's 数量 attribute or variant element.
    bool HasVariantData(Slot slot) const;

    bool Modified() const { return modified_; }
    void SetModified(bool on) { modified_ = on; }

    // --- lookups ---
    TSlObj* FindLine(std::int32_t number) { return lines_.FindLine(number); }
    // The line and its period in the slot edited under the view; false when either is missing.
    bool FindLinePeriod(TViewMode view, std::int32_t line, std::int32_t period, TSlObj*& foundLine,
                        TDtObj*& foundPeriod);
    // Earliest start and latest end date of the periods with both, in the shown slot (which = 1)
    // or the edited slot (which = 0).
    TDateExtent PeriodExtent(TViewMode view, int which, TDate base) const;

    // --- schedule variants ---
    // The contract dialog runs first; false when it was cancelled.
    bool CreateChangeDesign(IPrompt& prompt, const std::function<bool()>& contractDialog);
    // Seeds 実施 (target Implementation) or 実績 (target Actual) from the order schedule.
    bool ReferenceCopy(IPrompt& prompt, Slot target);
    // When the document is modified they first ask to save: Yes writes the sheets back and runs
    // saveFile (the file save; false when it did not happen, which stops the command). The document
    // stays modified until its file is written.
    bool SaveHistory(IPrompt& prompt, IHistoryDialog& dialog, const std::function<bool()>& saveFile = {});
    bool OpenHistory(IPrompt& prompt, IHistoryDialog& dialog, const std::function<bool()>& saveFile = {});

    // Runs the schedule computation after every rebuild.
    std::function<void()> onRebuilt;

private:
    using TKeptLines = std::unordered_map<XmlNode, std::unique_ptr<TSlObj>>;
    void BuildLines(int k, TKeptLines* kept);
    void FindChainLines();
    bool AskSaveFirst(IPrompt& prompt, const std::function<bool()>& saveFile);
    void ReadSlot(XmlNode lineElement, Slot slot, TSlObj& line, bool chainLine);
    void ReadLine(TSlObj& line);
    void WriteSlot(XmlNode lineElement, Slot slot, const TSlObj& line, int k);
    bool IsChainLine(XmlNode element) const;

    TXMLTag& doc_;
    TTrTree tree_;
    TSlList lines_;
    std::vector<TSlObj*> rows_;
    std::vector<XmlNode> preparation_;
    std::vector<XmlNode> clearingUp_;
    TCoHisLst history_;
    std::int32_t periodCount_ = 1;
    int entry_ = 0; // history entry the lines were built from
    TViewMode view_;
    std::uint8_t loaded_ = kLoadedCurrent;
    bool modified_ = false;
    bool offerImplementation_ = false;
    bool offerActual_ = false;
};

} // namespace kivora
