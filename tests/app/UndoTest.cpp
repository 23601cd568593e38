// Undo and redo of the open document: every command and its undo give back the document byte for
// byte, long random sequences undo to the start and redo to the end, the modified state follows
// the saved state, and the steps stay within their bounds.
#include "core/app/CoEditSession.h"
#include "core/app/CoTrEdit.h"
#include "core/app/DocumentUndo.h"
#include "core/app/UndoHistory.h"
#include "core/common/Cp932.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Each test starts from the sample with its change-design marks stripped, opened in a fresh
// session, so the undo history begins at the opened document and that state counts as unmodified.
class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        file = config.path() / "工程.xml";
        // Without the change-design marks every line may be deleted and moved.
        std::ifstream in(kSample, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The mark is converted to CP932 before the search because the sample is read as raw
        // bytes, so the pattern must be in the same encoding as the file to match.
        const std::string mark = Utf8ToCp932(" 変更フラグ=\"1\"");
        // After an erase the search resumes at the same offset, so marks that follow one another
        // directly are all removed and none is skipped.
        for (auto at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at))
            bytes.erase(at, mark.size());
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(session.Open(file));
        // Cleared so every test starts with no queued answers left over from the open.
        prompt.answers.clear();
    }

    // The workspace document as one string, so equal strings mean an undo or redo restored the
    // document exactly.
    std::string State() { return DocumentSnapshot(ws); }
    // Taken again before each step, because adds, deletes and moves change both the numbers and
    // their order.
    std::vector<std::int32_t> Numbers() {
        std::vector<std::int32_t> numbers;
        for (const TSlObj* line : session.Model().Rows())
            numbers.push_back(line->number);
        return numbers;
    }
    bool EnterDailyWork(std::int32_t line, std::string_view text) {
        const int rows[] = {session.Sheets().RowOfLine(line)};
        return session.EnterCell(rows, kColDailyWork, text);
    }
    // The caption given to Apply is what the history shows after "元に戻す " or "やり直し ", as the first
    // test checks.
    bool AddLine(std::int32_t target, std::string name) {
        return session.Apply("工種体系の追加", [&] {
            TCoTrEditForm form(session.Model(), TrEditMode::Add, *session.Model().FindLine(target));
            form.Fields().detail = std::move(name);
            return form.Ok(session.Model(), prompt);
        });
    }
    // A move that MoveRefusal rejects returns false before any form is built, so Apply gets a
    // failed command and the random test counts no step.
    bool Paste(TrEditMode mode, std::int32_t source, std::int32_t target, TrPlace place) {
        return session.Apply(mode == TrEditMode::Move ? "工種体系の移動" : "工種体系の複写", [&] {
            TSlObj& from = *session.Model().FindLine(source);
            if (mode == TrEditMode::Move && !MoveRefusal(from).empty()) return false;
            TCoTrEditForm form(session.Model(), mode, *session.Model().FindLine(target), &from);
            form.Choose(place);
            return form.Ok(session.Model(), prompt);
        });
    }
    bool Delete(std::int32_t line) {
        // A queued Yes accepts any confirmation the delete asks for through the prompt.
        prompt.answers = {Answer::Yes};
        return session.Apply("工種体系の削除",
                             [&] { return TBreakdownDelete{line}.Run(session.Model(), prompt); });
    }

    test::TempFolder config;
    fs::path file;
    ScriptedPrompt prompt;
    // Declared after config because they are built from config.path(); session comes after ws
    // because it is built on it.
    TCoEditWorkspace ws{prompt, config.path()};
    TCoEditSession session{ws, prompt};
};

TEST_F(Undo, EachCommandAndItsUndoGiveTheDocumentBack) {
    const std::vector<std::int32_t> lines = Numbers();
    ASSERT_GE(lines.size(), 4U);
    struct Case {
        std::string caption;
        std::function<bool()> run;
    };
    const std::vector<Case> cases = {
        {"入力", [&] { return EnterDailyWork(lines[2], "250"); }},
        {"工種体系の追加", [&] { return AddLine(lines[2], "試験"); }},
        {"工種体系の削除", [&] { return Delete(lines[2]); }},
        {"工種体系の移動", [&] { return Paste(TrEditMode::Move, lines[2], lines[1], TrPlace::Detail); }},
        {"工種体系の複写", [&] { return Paste(TrEditMode::Copy, lines[3], lines[3], TrPlace::DetailBelow); }},
        {"期間の追加",
         [&] {
             session.AddPeriod();
             return true;
         }},
    };
    // Each case ends by undo, redo and undo again, so every case starts from the opened,
    // unmodified document and the redo path is checked as well.
    for (const Case& c : cases) {
        const std::string before = State();
        ASSERT_TRUE(c.run()) << c.caption;
        const std::string after = State();
        // A command that left the document unchanged would make the later comparisons pass without
        // testing anything.
        ASSERT_TRUE(after != before) << c.caption;
        EXPECT_TRUE(ws.Modified());
        EXPECT_EQ(session.History().UndoText(), "元に戻す " + c.caption);
        ASSERT_TRUE(session.Undo());
        EXPECT_EQ(State(), before) << c.caption;
        // The clean point is the opened state, so returning to it must clear the modified flag.
        EXPECT_FALSE(ws.Modified()) << c.caption; // back at the opened state
        EXPECT_EQ(session.History().RedoText(), "やり直し " + c.caption);
        ASSERT_TRUE(session.Redo());
        EXPECT_EQ(State(), after) << c.caption;
        ASSERT_TRUE(session.Undo());
    }
}

// An undone or redone value edit reads back only its line and refills the cells; the sheets then
// show what they showed in that state, recomputed links included. An insert lays them out again.
TEST_F(Undo, SheetsShowTheStateAnUndoOrRedoReturnsTo) {
    // Display text of every cell of both sheets in row order, so any visible difference makes the
    // vectors unequal.
    const auto texts = [this] {
        std::vector<std::string> all;
        for (TSheet* sheet : {&session.Sheets().TreeSheet(), &session.Sheets().DataSheet()})
            for (int r = 0; r < sheet->RowCount(); ++r)
                for (int c = 0; c < sheet->ColumnCount(); ++c)
                    all.push_back(sheet->Cell(c, r).DisplayText());
        return all;
    };
    const std::vector<std::int32_t> lines = Numbers();
    const std::vector<std::string> opened = texts();
    ASSERT_TRUE(EnterDailyWork(lines[1], "3"));
    const std::vector<std::string> edited = texts();
    ASSERT_NE(edited, opened);
    ASSERT_TRUE(session.Undo());
    // A value edit keeps the row layout, so undo and redo only refill cells; after an inserted
    // line is undone, RowsKept is false because the rows were laid out again.
    EXPECT_TRUE(session.RowsKept());
    EXPECT_EQ(texts(), opened);
    ASSERT_TRUE(session.Redo());
    EXPECT_TRUE(session.RowsKept());
    EXPECT_EQ(texts(), edited);

    ASSERT_TRUE(AddLine(lines[1], "試験"));
    const std::vector<std::string> added = texts();
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(session.RowsKept());
    EXPECT_EQ(texts(), edited);
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(texts(), added);
}

// Sheets refilled after entries, undo and redo (which write only the lines that show
// differently) show what sheets built afresh show: texts, fills, text colours and alignment.
TEST_F(Undo, RefilledSheetsShowWhatFreshSheetsShow) {
    // Builds sheets afresh from the current model and compares them with the shown ones: size
    // first, then each cell's text, fill, font colour and alignment, returning the first mismatch
    // as text or an empty string when all match.
    const auto difference = [this]() -> std::string {
        TScheduleSheets fresh;
        fresh.Build(session.Model(), ws.Display());
        const std::pair<TSheet*, TSheet*> pairs[] = {{&session.Sheets().TreeSheet(), &fresh.TreeSheet()},
                                                     {&session.Sheets().DataSheet(), &fresh.DataSheet()}};
        for (const auto& [shown, built] : pairs) {
            if (shown->RowCount() != built->RowCount() || shown->ColumnCount() != built->ColumnCount())
                return shown->Name() + ": size";
            for (int r = 0; r < built->RowCount(); ++r)
                for (int c = 0; c < built->ColumnCount(); ++c) {
                    const TCellObj& a = shown->Cell(c, r);
                    const TCellObj& b = built->Cell(c, r);
                    if (a.DisplayText() != b.DisplayText() || a.attributes.color != b.attributes.color ||
                        a.attributes.fontColor != b.attributes.fontColor ||
                        a.attributes.align != b.attributes.align)
                        return fmt::format("{} column {} row {}: '{}' for '{}'", shown->Name(), c, r,
                                           a.DisplayText(), b.DisplayText());
                }
        }
        return {};
    };
    const std::vector<std::int32_t> lines = Numbers();
    const int rows[] = {session.Sheets().RowOfLine(lines[1])};
    const int days = kColFirstPeriod + 1;
    ASSERT_TRUE(EnterDailyWork(lines[1], "3"));
    EXPECT_EQ(difference(), "");
    ASSERT_TRUE(session.EnterCell(rows, days, "7"));
    EXPECT_EQ(difference(), "");
    // An empty entry clears the daily work, the edge case of input that removes a value.
    ASSERT_TRUE(EnterDailyWork(lines[2], ""));
    EXPECT_EQ(difference(), "");
    // The three undos take back the three entries in reverse order, checking the sheets after each
    // one.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(session.Undo());
        EXPECT_EQ(difference(), "") << "undo " << i;
    }
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(difference(), "");
    // Lines added and removed move the rows of the others.
    ASSERT_TRUE(AddLine(lines[1], "試験"));
    EXPECT_EQ(difference(), "");
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(difference(), "");
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(difference(), "");
    ASSERT_TRUE(Delete(lines[0]));
    EXPECT_EQ(difference(), "");
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(difference(), "");
}

TEST_F(Undo, TwoHundredRandomEditsUndoToTheStartAndRedoToTheEnd) {
    const std::string original = State();
    // A fixed seed makes the same 200 commands run every time, so a failure can be reproduced.
    std::mt19937 random(17);
    auto pick = [&](const std::vector<std::int32_t>& from) {
        // Needs a non-empty list, since the upper bound is size() - 1.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    int steps = 0;
    for (int i = 0; i < 200; ++i) {
        const std::vector<std::int32_t> lines = Numbers();
        prompt.answers.clear();
        bool changed = false;
        // Seven cases with two of them entries, so entries are drawn about two times in seven.
        switch (std::uniform_int_distribution<int>(0, 6)(random)) {
        case 0:
        case 1:
            // The value 10 + i differs from every earlier entry, so an entry on a line that was
            // already edited still changes the document.
            changed = EnterDailyWork(pick(lines), std::to_string(10 + i));
            break;
        case 2:
            changed = AddLine(pick(lines), "追加" + std::to_string(i));
            break;
        case 3:
            // The && stops before any delete once the schedule has three lines or fewer.
            changed = lines.size() > 3 && Delete(pick(lines));
            break;
        case 4:
            // Move on odd i and Copy on even i; DetailBelow only when i is a multiple of 3, e.g. i
            // = 6 copies below and i = 7 moves as a detail.
            changed = Paste(i % 2 ? TrEditMode::Move : TrEditMode::Copy, pick(lines), pick(lines),
                            i % 3 ? TrPlace::Detail : TrPlace::DetailBelow);
            break;
        case 5:
            session.AddPeriod();
            changed = true;
            break;
        case 6:
            prompt.answers = {Answer::Yes};
            changed = session.DeletePeriod();
            break;
        }
        // Only commands that report a change are counted; a refused move or a declined command
        // records no step.
        steps += changed ? 1 : 0;
    }
    const std::string final = State();
    // Requiring more than 150 changes makes sure the history really is long.
    ASSERT_GT(steps, 150);
    // Equal counts mean the session's history kept every step of this run and dropped none.
    EXPECT_EQ(session.History().StepCount(), static_cast<std::size_t>(steps));
    while (session.History().CanUndo())
        ASSERT_TRUE(session.Undo());
    EXPECT_EQ(State(), original);
    EXPECT_FALSE(ws.Modified());
    while (session.History().CanRedo())
        ASSERT_TRUE(session.Redo());
    EXPECT_EQ(State(), final);
}

TEST_F(Undo, ModifiedFollowsTheSavedStateAndOpenClearsTheSteps) {
    const std::vector<std::int32_t> lines = Numbers();
    ASSERT_TRUE(EnterDailyWork(lines[2], "111"));
    ws.SaveDocument(false);
    // Marks the current step as the saved state, so the modified flag now follows that step rather
    // than the opened one.
    session.MarkSaved();
    EXPECT_FALSE(ws.Modified());
    ASSERT_TRUE(EnterDailyWork(lines[2], "222"));
    EXPECT_TRUE(ws.Modified());
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(ws.Modified()); // the saved state again
    // The second undo goes back past the saved state, so the document is modified again.
    ASSERT_TRUE(session.Undo());
    EXPECT_TRUE(ws.Modified());
    // A new edit from here drops the redo steps, and the saved state with them.
    ASSERT_TRUE(EnterDailyWork(lines[2], "333"));
    EXPECT_FALSE(session.History().CanRedo());
    ASSERT_TRUE(session.Undo());
    EXPECT_TRUE(ws.Modified());

    // Opening again resets the history, so the undo text has no caption after it.
    ASSERT_TRUE(session.Open(file));
    EXPECT_FALSE(session.History().CanUndo());
    EXPECT_FALSE(session.History().CanRedo());
    EXPECT_EQ(session.History().UndoText(), "元に戻す");
}

// Steps between documents <R>s0</R>, <R>s1</R>, ...: undone one by one from the last state.
TEST(UndoHistory, KeepsWithinItsStepAndByteBounds) {
    // Each state is the document <R>text</R>; record stores the delta between each pair of
    // neighbouring texts as steps e1, e2 and so on.
    const auto state = [](const std::string& text) {
        auto xml = std::make_unique<TXMLTag>();
        xml->LoadFromString("<R>" + text + "</R>");
        return xml;
    };
    const auto record = [&](TUndoHistory& steps, const std::vector<std::string>& texts) {
        for (std::size_t i = 1; i < texts.size(); ++i)
            steps.Record("e" + std::to_string(i),
                         TXmlDelta::Between(state(texts[i - 1])->RootTag(), state(texts[i])->RootTag()));
    };
    // At most three steps and 1 MiB, so of the five deltas s0 to s5 only the last three are kept.
    TUndoHistory steps(3, 1U << 20);
    steps.Reset();
    record(steps, {"s0", "s1", "s2", "s3", "s4", "s5"});
    // Two identical documents give a delta with nothing in it; Record refuses it and the count
    // stays at three.
    EXPECT_FALSE(steps.Record("same", TXmlDelta::Between(state("s5")->RootTag(), state("s5")->RootTag())));
    EXPECT_EQ(steps.StepCount(), 3U);
    const auto current = state("s5");
    std::vector<std::string> undone;
    // Undo returns null once no step is left; each returned step is applied to the s5 document and
    // the root text is read back after it.
    while (const TUndoStep* step = steps.Undo()) {
        step->Apply(current->RootTag(), false, [](const TXmlDelta&, const std::vector<XmlNode>&) {});
        undone.push_back(current->ReadText(current->RootTag()));
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"s4", "s3", "s2"}));
    // The two oldest steps were dropped, so s0, the state the history was reset at, can no longer
    // be reached and the history is not clean.
    EXPECT_FALSE(steps.IsClean()); // the opened state has gone

    // The size of one delta changing a single letter; a bound of two and a half of these fits two
    // such steps but not three, so of the three recorded only two stay.
    const std::size_t one = TXmlDelta::Between(state("a")->RootTag(), state("b")->RootTag()).Bytes();
    TUndoHistory bytes(100, one * 2 + one / 2);
    bytes.Reset();
    record(bytes, {"a", "b", "c", "d"});
    EXPECT_LE(bytes.HeldBytes(), one * 2 + one / 2);
    EXPECT_EQ(bytes.StepCount(), 2U);
    EXPECT_TRUE(bytes.CanUndo());
}

} // namespace
} // namespace kivora
