/*
 * Shows the PDF manual in a main window. One QPdfDocument feeds a multi-page QPdfView, a bookmark
 * model shown as a contents tree, and a search model whose hits are listed through a proxy that
 * turns each hit into text. Clicks on the contents or on a hit, the page buttons and Open all end
 * in a jump of the view's page navigator, and the page label follows the navigator's page changes.
 * chosenPage_ holds the page the reader last went to. Wheel, key and scroll-bar input clear it,
 * and a resize of the view jumps back to it once the pages are laid out anew.
 */
#include "gui/help/ManualViewer.h"

#include <QEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSearchModel>
#include <QPdfView>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace kivora {
namespace {

// Zoom-in multiplies the factor by this and zoom-out divides by it, so one press of each returns
// to the start: 1.0 → 1.25 → 1.5625 and back.
constexpr qreal kZoomStep = 1.25;

// A search hit shown as its page and the words around it.
class TSearchResultText : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text is rebuilt; every other role passes through to the search model. Each
    // context is whitespace-collapsed by simplified().
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
        const auto part = [&](QPdfSearchModel::Role r) {
            return QIdentityProxyModel::data(index, static_cast<int>(r)).toString().simplified();
        };
        // The page role counts from zero, so a hit with page 4 reads "5ページ: …【word】…", with the
        // search word between the contexts before and after it.
        const int page = QIdentityProxyModel::data(index, static_cast<int>(QPdfSearchModel::Role::Page)).toInt();
        // The cast relies on MakeSidePanel giving this proxy the window's QPdfSearchModel as its
        // source.
        const auto* search = static_cast<const QPdfSearchModel*>(sourceModel());
        return QStringLiteral("%1ページ: %2【%3】%4")
            .arg(page + 1)
            .arg(part(QPdfSearchModel::Role::ContextBefore), search->searchString(),
                 part(QPdfSearchModel::Role::ContextAfter));
    }
};

} // namespace

TManualViewer::TManualViewer(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Kivora マニュアル"));
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    bookmarks_ = new QPdfBookmarkModel(this);
    bookmarks_->setDocument(document_);
    search_ = new QPdfSearchModel(this);
    search_->setDocument(document_);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(MakeSidePanel());
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);
    MakeToolBar();
    // The label follows every navigator page change, including those the reader makes by
    // scrolling, not only those from GoToPage.
    connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &TManualViewer::UpdatePageLabel);
    // Both the view and its viewport are watched because eventFilter tests for resizes on either
    // of them.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    // Any scroll-bar action means the reader has left the chosen page, so a later resize must not
    // pull the view back to it.
    connect(view_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { chosenPage_ = 0; });
    resize(1000, 760);
}

// The children outlive this class's part of the object while QWidget destroys them, and the
// page navigator reports page changes then: nothing of theirs may reach this window any more.
TManualViewer::~TManualViewer() {
    // These five objects are the senders connected to this window in the constructor,
    // MakeSidePanel and MakeToolBar.
    for (QObject* sender : std::initializer_list<QObject*>{view_->pageNavigator(), view_->verticalScrollBar(),
                                                          contents_, find_, results_})
        sender->disconnect(this);
    view_->removeEventFilter(this);
    view_->viewport()->removeEventFilter(this);
}

QWidget* TManualViewer::MakeSidePanel() {
    auto* tabs = new QTabWidget(this);
    contents_ = new QTreeView(tabs);
    contents_->setModel(bookmarks_);
    contents_->setHeaderHidden(true);
    // Keyboard activation and a mouse click both lead to the same jump.
    connect(contents_, &QTreeView::activated, this, &TManualViewer::ContentsClicked);
    connect(contents_, &QTreeView::clicked, this, &TManualViewer::ContentsClicked);
    tabs->addTab(contents_, QStringLiteral("目次"));

    auto* searchPage = new QWidget(tabs);
    auto* layout = new QVBoxLayout(searchPage);
    find_ = new QLineEdit(searchPage);
    find_->setPlaceholderText(QStringLiteral("検索する語"));
    find_->setClearButtonEnabled(true);
    // The search runs only on Enter, not on each keystroke; a new search string refills the
    // results list through the proxy.
    connect(find_, &QLineEdit::returnPressed, this, [this] { search_->setSearchString(find_->text()); });
    results_ = new QListView(searchPage);
    // The proxy is parented to the list, so it is deleted with the list.
    auto* texts = new TSearchResultText(results_);
    texts->setSourceModel(search_);
    results_->setModel(texts);
    connect(results_, &QListView::activated, this, &TManualViewer::ResultClicked);
    connect(results_, &QListView::clicked, this, &TManualViewer::ResultClicked);
    layout->addWidget(find_);
    layout->addWidget(results_);
    tabs->addTab(searchPage, QStringLiteral("検索"));
    return tabs;
}

void TManualViewer::MakeToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("ページ"));
    bar->setMovable(false);
    // GoToPage clamps, so "前のページ" on page 1 and "次のページ" on the last page leave the page where it
    // is.
    bar->addAction(QStringLiteral("前のページ"), this, [this] { GoToPage(CurrentPage() - 1); });
    bar->addAction(QStringLiteral("次のページ"), this, [this] { GoToPage(CurrentPage() + 1); });
    pageLabel_ = new QLabel(bar);
    pageLabel_->setAlignment(Qt::AlignCenter);
    // The width fits four-digit page numbers, so the toolbar does not shift as the numbers change.
    pageLabel_->setMinimumWidth(pageLabel_->fontMetrics().horizontalAdvance(QStringLiteral(" 0000 / 0000 ページ ")));
    bar->addWidget(pageLabel_);
    bar->addSeparator();
    bar->addAction(QStringLiteral("拡大"), this, [this] {
        // QPdfView uses the zoom factor only in Custom mode, so the mode is set before the factor
        // is changed.
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(view_->zoomFactor() * kZoomStep);
    });
    bar->addAction(QStringLiteral("縮小"), this, [this] {
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(view_->zoomFactor() / kZoomStep);
    });
    bar->addAction(QStringLiteral("幅に合わせる"), this,
                   [this] { view_->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    bar->addAction(QStringLiteral("ページ全体"), this, [this] { view_->setZoomMode(QPdfView::ZoomMode::FitInView); });
}

bool TManualViewer::Open(const QString& file, int page) {
    // Reloads for a different file, or for the same file when the document is not Ready, for
    // example after a failed load. fileName_ is cleared first, so a failed load leaves no name
    // claiming a file is shown.
    if (file != fileName_ || document_->status() != QPdfDocument::Status::Ready) {
        fileName_.clear();
        if (document_->load(file) != QPdfDocument::Error::None) return false;
        fileName_ = file;
        // Opens the first level of the bookmark tree for each newly loaded file.
        contents_->expandToDepth(0);
    }
    GoToPage(page);
    return true;
}

// The navigator counts pages from zero.
int TManualViewer::CurrentPage() const { return view_->pageNavigator()->currentPage() + 1; }

void TManualViewer::GoToPage(int page) {
    if (document_->pageCount() == 0) return;
    // With 120 pages, page 0 becomes index 0 and page 500 becomes index 119.
    const int index = std::clamp(page, 1, document_->pageCount()) - 1;
    chosenPage_ = index + 1;
    QPdfPageNavigator* navigator = view_->pageNavigator();
    // The view scrolls to a page when the navigator's page changes; to bring back the page it is
    // on (a new layout moved it), it passes through another page first.
    if (navigator->currentPage() == index && document_->pageCount() > 1)
        navigator->jump(index == 0 ? 1 : 0, QPointF(), navigator->currentZoom());
    navigator->jump(index, QPointF(), navigator->currentZoom());
    UpdatePageLabel();
}

bool TManualViewer::eventFilter(QObject* watched, QEvent* event) {
    // Wheel or key input on the view or its viewport counts as the reader moving away from the
    // chosen page.
    if (event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress) chosenPage_ = 0;
    const bool resized = (watched == view_ || watched == view_->viewport()) && event->type() == QEvent::Resize;
    if (resized && chosenPage_ > 0)
        QTimer::singleShot(0, this, [this, page = chosenPage_] {
            if (chosenPage_ == page) GoToPage(page);
        });
    return QMainWindow::eventFilter(watched, event);
}

void TManualViewer::ContentsClicked(const QModelIndex& index) {
    // The bookmark's page counts from zero; GoToPage counts from one.
    GoToPage(index.data(static_cast<int>(QPdfBookmarkModel::Role::Page)).toInt() + 1);
}

void TManualViewer::ResultClicked(const QModelIndex& index) {
    // Jumping with the hit's link goes to the hit's place on the page rather than the top of the
    // page.
    view_->pageNavigator()->jump(search_->resultAtIndex(index.row()));
    // Recorded after the jump. A later resize returns to the top of this page through GoToPage,
    // not to the hit's place.
    chosenPage_ = CurrentPage();
    UpdatePageLabel();
}

void TManualViewer::UpdatePageLabel() {
    pageLabel_->setText(QStringLiteral(" %1 / %2 ページ ").arg(CurrentPage()).arg(document_->pageCount()));
}

} // namespace kivora
