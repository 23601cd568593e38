/*
 * Turns the result of a case job into what the AI assist form shows and does. The constructor
 * copies the cover and the document lines into the job and computes the bureau rows once.
 * SetResult stores the job's result. Every count and the Start button go through Shown, which is
 * empty until a result arrives and while that result is cancelled. Until then the total reads "0",
 * the count lists stay blank and Start does nothing. Start builds the links from the stored result
 * and marks the model modified.
 */
#include "core/plandb/AiAssistForm.h"

#include "core/plandb/CaseRegistration.h"


namespace kivora {
namespace {

// Zero counts show as empty text here ("#,###"), unlike the total, which shows "0".
std::vector<TAiCountLine> Lines(const std::vector<TAiCountRow>& rows) {
    std::vector<TAiCountLine> out;
    for (const TAiCountRow& row : rows)
        out.push_back({row.caption, CountText(row.count, false)});
    return out;
}

} // namespace

// The missing case database is reported first and ends the check. The question starts on No, so
// only an explicit Yes goes on.
bool ConfirmAiAssist(const TAssistDbPlace& place, IPrompt& prompt) {
    if (const auto missing = MissingCaseDatabase(place)) {
        prompt.Error(*missing);
        return false;
    }
    return prompt.Ask(kAiAssistQuestion, Answer::No) == Answer::Yes;
}

// Digits are taken from the magnitude and a comma goes before each digit whose remaining count is
// a multiple of three. For example, 1234567 gets a comma before "2" (6 digits left) and before "5"
// (3 left), giving "1,234,567". A negative count gets its sign in front.
std::string CountText(std::int64_t count, bool zeroShown) {
    if (count == 0) return zeroShown ? "0" : "";
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string text;
    if (count < 0) text.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

TAiAssistForm::TAiAssistForm(const TXMLTag& doc, TScheduleModel& model, TAssistDbPlace place, bool sameBureauOnly,
                             const TSbkList& bureaus)
    : job_(std::move(place), ReadAiCover(doc), AiDocumentLines(model), sameBureauOnly),
      bureauRows_(BureauRows(bureaus)) {}

void TAiAssistForm::SetResult(TAiAssistResult result) {
    result_ = std::move(result);
}

std::vector<const TAiCase*> TAiAssistForm::Shown() const {
    if (!result_ || result_->cancelled) return {};
    return result_->Shown();
}

std::string TAiAssistForm::TotalText() const {
    return CountText(static_cast<std::int64_t>(Shown().size()), true);
}

std::vector<TAiCountLine> TAiAssistForm::BureauLines() const {
    return Lines(BureauCounts(Shown(), bureauRows_));
}

std::vector<TAiCountLine> TAiAssistForm::CostLines() const {
    return Lines(CostBandCounts(Shown()));
}

bool TAiAssistForm::StartEnabled() const {
    return !Shown().empty();
}

// Nothing is built without a shown case. After building, the model is marked modified, and the
// caller recomputes the schedule.
bool TAiAssistForm::Start(TScheduleModel& model, const TAiProgress& progress) {
    if (!StartEnabled()) return false;
    BuildAiLinks(model, *result_, progress);
    model.SetModified(true);
    return true;
}

} // namespace kivora
