#pragma once
// The manual viewer: the PDF manual's pages, its contents (the PDF's bookmarks) and a search over
// its text.
#include <QMainWindow>

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPdfBookmarkModel;
class QPdfDocument;
class QPdfSearchModel;
class QPdfView;
class QTreeView;

namespace kivora {

class TManualViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit TManualViewer(QWidget* parent = nullptr);
    ~TManualViewer() override;

    // Loads the file unless it is the one shown, and goes to the page (1 is the first). False when
    // the file cannot be read as a PDF.
    bool Open(const QString& file, int page);
    QString FileName() const { return fileName_; }
    // 1 is the first page.
    int CurrentPage() const;
    QPdfBookmarkModel* Contents() const { return bookmarks_; }
    QPdfSearchModel* Search() const { return search_; }
    QLineEdit* SearchBox() const { return find_; }
    QListView* SearchResults() const { return results_; }

    void GoToPage(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeSidePanel();
    void MakeToolBar();
    void ContentsClicked(const QModelIndex& index);
    void ResultClicked(const QModelIndex& index);
    void UpdatePageLabel();

    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QPdfBookmarkModel* bookmarks_ = nullptr;
    QPdfSearchModel* search_ = nullptr;
    QTreeView* contents_ = nullptr;
    QLineEdit* find_ = nullptr;
    QListView* results_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QString fileName_;
    // The page last chosen (1 is the first) while the reader has not scrolled away from it: a new
    // size of the window lays the pages out anew, and the view goes back to it.
    int chosenPage_ = 0;
};

} // namespace kivora
