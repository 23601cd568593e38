/*
 * Runs the AI assist window over a TAiAssistForm. On its first showing without a result, the
 * window starts the form's job on a worker thread behind a window-modal progress dialog. Progress
 * and the outcome come back to the GUI thread as queued calls, and Finished stores the result in
 * the form and refreshes the total and the two count tables. Cancelling the progress dialog,
 * rejecting the window or destroying it sets cancel_ and joins the worker. The start button builds
 * the links on the GUI thread and accepts. RunAiAssist checks the document and asks first, and
 * marks the document modified only on acceptance.
 */
#include "gui/plandb/AiAssistWindow.h"

#include "core/app/CoEditWorkspace.h"
#include "gui/common/QtText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivora {
namespace {

// Builds a two-column table with no headers that cannot be edited or selected; the caption column
// takes the spare width.
QTableWidget* CountTable(QWidget* parent) {
    auto* table = new QTableWidget(0, 2, parent);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return table;
}

// An empty list leaves an empty table. Each row holds the caption and its right-aligned count.
void FillTable(QTableWidget& table, const std::vector<TAiCountLine>& lines) {
    table.setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const TAiCountLine& line = lines[static_cast<std::size_t>(row)];
        table.setItem(row, 0, new QTableWidgetItem(Q(line.caption)));
        auto* count = new QTableWidgetItem(Q(line.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table.setItem(row, 1, count);
    }
}

QWidget* Group(std::string_view title, QWidget* content) {
    // The box has no parent until the caller adds it to a layout, which reparents it.
    auto* box = new QGroupBox(Q(title));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

TFrmCoPlnAstAITypB::TFrmCoPlnAstAITypB(QWidget* parent, TAiAssistForm& form, TScheduleModel& model, IPrompt& prompt)
    : TFormEx(parent, QStringLiteral("FrmCoPlnAstAITypB")), form_(form), model_(model), prompt_(prompt) {
    setWindowTitle(Q(kAiAssistCaption));
    auto* tabs = new QTabWidget(this);
    // The page has no parent here; addTab reparents it to the tab widget.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(Q(kAiAssistNote)));
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(Q(kAiAssistTotal)));
    total_ = new QLabel(page);
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalRow->addWidget(total_);
    pageLayout->addLayout(totalRow);
    auto* counts = new QHBoxLayout;
    bureaus_ = CountTable(page);
    costs_ = CountTable(page);
    counts->addWidget(Group(kAiAssistByBureau, bureaus_));
    counts->addWidget(Group(kAiAssistByCost, costs_));
    pageLayout->addLayout(counts);
    tabs->addTab(page, Q(kAiAssistTab));

    auto* buttons = new QDialogButtonBox(this);
    start_ = buttons->addButton(Q(kAiAssistStart), QDialogButtonBox::AcceptRole);
    buttons->addButton(Q(kAiAssistCancel), QDialogButtonBox::RejectRole);
    connect(start_, &QPushButton::clicked, this, &TFrmCoPlnAstAITypB::StartClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFrmCoPlnAstAITypB::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Filling now shows the counts at once when the form already holds a result from before.
    Fill();
}

TFrmCoPlnAstAITypB::~TFrmCoPlnAstAITypB() {
    StopWorker();
}

void TFrmCoPlnAstAITypB::showEvent(QShowEvent* event) {
    TFormEx::showEvent(event);
    // Extraction starts at most once. The thread stays joinable after it ends, and a form that
    // already has a result needs none, so a later showing does not restart it.
    if (!worker_.joinable() && !form_.HasResult()) StartExtraction();
}

// The job runs on its own thread with its own copies of the inputs; progress and the result come
// back through the window's event queue.
void TFrmCoPlnAstAITypB::StartExtraction() {
    progress_ = new QProgressDialog(Q(kAiAssistExtracting), Q(kAiAssistCancel), 0, 100, this);
    progress_->setWindowTitle(Q(kAiAssistBusy));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
    // Cancelling the progress dialog rejects the whole window, which stops the worker before
    // closing.
    connect(progress_, &QProgressDialog::canceled, this, &TFrmCoPlnAstAITypB::reject);
    const TAiAssistJob& job = form_.Job();
    // The job is referenced, not copied, and lives in form_. The form must outlive the thread,
    // which the destructor's join ensures for this window.
    worker_ = std::thread([this, &job] {
        TAiAssistResult result;
        QString error;
        try {
            result = job.Run([this](int percent) {
                // Each report is posted to this window's queue. progress_ is tested there because
                // Finished may already have cleared it. The callback's return value tells the job
                // to go on until cancel_ is set.
                QMetaObject::invokeMethod(
                    this, [this, percent] { if (progress_) progress_->setValue(percent); }, Qt::QueuedConnection);
                return !cancel_.load();
            });
        } catch (const std::exception& e) {
            error = Q(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, r = std::move(result), error]() mutable { Finished(std::move(r), error); },
            Qt::QueuedConnection);
    });
}

void TFrmCoPlnAstAITypB::Finished(TAiAssistResult result, QString error) {
    // Makes Extracting() false while the thread object is still joinable.
    finished_ = true;
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        // Progress updates still queued behind this call see the null pointer and skip the dialog.
        progress_ = nullptr;
    }
    // The error is shown, but the result is still stored and the tables refreshed.
    if (!error.isEmpty()) prompt_.Error(S(error));
    form_.SetResult(std::move(result));
    Fill();
    emit extracted();
}

void TFrmCoPlnAstAITypB::Fill() {
    total_->setText(Q(form_.TotalText()));
    FillTable(*bureaus_, form_.BureauLines());
    FillTable(*costs_, form_.CostLines());
    start_->setEnabled(form_.StartEnabled());
}

void TFrmCoPlnAstAITypB::StartClicked() {
    if (!form_.StartEnabled()) return;
    // With an empty cancel text the dialog has no cancel button, and the callback always returns
    // true, so link building runs to its end.
    QProgressDialog progress(Q(kAiAssistLinking), QString(), 0, 100, this);
    progress.setWindowTitle(Q(kAiAssistBusy));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    form_.Start(model_, [&progress](int percent) {
        progress.setValue(percent);
        return true;
    });
    QApplication::restoreOverrideCursor();
    accept();
}

void TFrmCoPlnAstAITypB::StopWorker() {
    // The flag is set before the join so the job's progress callback returns false and the thread
    // can end. The join blocks the GUI until the job returns.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void TFrmCoPlnAstAITypB::reject() {
    // The dialog closes only after the worker has stopped.
    StopWorker();
    TFormEx::reject();
}

TAssistDbPlace AiAssistPlace(const TCoEditWorkspace& ws, ISecretStore* secrets) {
    return ws.AssistPlace(secrets);
}

bool RunAiAssist(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, const TAssistDbPlace& place,
                 const std::function<int(QDialog&)>& run) {
    // Runs only with a document whose view is in order mode.
    if (!ws.HasDocument() || !IsOrderMode(ws.Model().View())) return false;
    if (!ConfirmAiAssist(place, prompt)) return false;
    TAiAssistForm form(ws.Document(), ws.Model(), place, ws.Settings().sameBureauOnly, ws.Bureaus());
    TFrmCoPlnAstAITypB window(parent, form, ws.Model(), prompt);
    // run lets the caller show the window in place of exec.
    const int result = run ? run(window) : window.exec();
    if (result != QDialog::Accepted) return false;
    // Acceptance means links were built, so the document is marked modified.
    ws.SetModified(true);
    return true;
}

} // namespace kivora
