#pragma once
// "工程表アシスト(AI)" (TFrmCoPlnAstAITypB): a view over TAiAssistForm. The cases are extracted and
// matched on a thread of their own behind the progress window "処理中", so the window keeps
// painting; the counts by bureau and by cost follow, and "開　始" builds the links.
#include "core/common/Prompt.h"
#include "core/plandb/AiAssistForm.h"
#include "gui/settings/FormEx.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QProgressDialog;
class QPushButton;
class QTableWidget;

namespace kivora {

class ISecretStore;
class TCoEditWorkspace;

class TFrmCoPlnAstAITypB : public TFormEx {
    Q_OBJECT
public:
    TFrmCoPlnAstAITypB(QWidget* parent, TAiAssistForm& form, TScheduleModel& model, IPrompt& prompt);
    ~TFrmCoPlnAstAITypB() override;

    QPushButton* StartButton() const { return start_; }
    QLabel* TotalLabel() const { return total_; }
    QTableWidget* BureauTable() const { return bureaus_; }
    QTableWidget* CostTable() const { return costs_; }
    QProgressDialog* Progress() const { return progress_; }
    bool Extracting() const { return worker_.joinable() && !finished_; }

signals:
    void extracted();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void StartExtraction();
    void Finished(TAiAssistResult result, QString error);
    void Fill();
    void StartClicked();
    void StopWorker();

    TAiAssistForm& form_;
    TScheduleModel& model_;
    IPrompt& prompt_;
    QLabel* total_ = nullptr;
    QTableWidget* bureaus_ = nullptr;
    QTableWidget* costs_ = nullptr;
    QPushButton* start_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool finished_ = false;
};

// Where the editor finds the case database: the server the settings name (its password from the
// secret store when one answers, else libpq's password file), else the program's folder.
TAssistDbPlace AiAssistPlace(const TCoEditWorkspace& ws, ISecretStore* secrets = nullptr);

// "工程表アシスト(AI)": the missing-file error, the question, then the window. Links built leave the
// document modified; the caller recomputes and redisplays. True then.
bool RunAiAssist(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const std::function<int(QDialog&)>& run = {});

} // namespace kivora
