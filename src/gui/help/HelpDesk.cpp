/*
 * Opens the PDF manual at a topic. FindPage reads the index in the manual folder and picks the
 * page; ShowHelpTopic either reports what is missing through the replaceable reporter or opens one
 * shared viewer at that page. The viewer is held in a QPointer that clears itself when the viewer
 * is deleted on close, and ViewerFor moves the viewer under the window asking for help. THelpKey,
 * installed once on the application, turns F1 into ShowHelpFor on the widget it was pressed in.
 */
#include "gui/help/HelpDesk.h"

#include "core/settings/PDFManual.h"
#include "core/settings/SettingsPaths.h"
#include "gui/help/HelpTopics.h"
#include "gui/help/ManualViewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

#include <optional>

namespace kivora {
namespace fs = std::filesystem;
namespace {

// Normalized so that messages show paths without "." or ".." parts.
QString PathText(const fs::path& path) { return QString::fromStdString(path.lexically_normal().string()); }

THelpReporter& Reporter() {
    static THelpReporter reporter = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("警告"), message);
    };
    return reporter;
}

std::optional<fs::path>& FolderOverride() {
    static std::optional<fs::path> folder;
    return folder;
}

// The override, once set, takes the place of the program's folder.
fs::path ManualFolder() { return FolderOverride().value_or(ProgramPath().parent_path()); }

QPointer<TManualViewer>& Viewer() {
    static QPointer<TManualViewer> viewer;
    return viewer;
}

// The viewer belongs to the window it is opened from, so that it is usable beside a modal dialog
// (a window of the dialog is not blocked by it).
TManualViewer* ViewerFor(QWidget* from) {
    QWidget* owner = from ? from->window() : nullptr;
    QPointer<TManualViewer>& viewer = Viewer();
    // A request coming from within the viewer itself leaves the viewer where it is.
    if (owner == viewer) return viewer;
    if (!viewer) {
        viewer = new TManualViewer(owner);
        // Deleted when closed; the QPointer then reads null and the next call builds a new viewer.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    } else if (viewer->parentWidget() != owner) {
        // Qt::Window keeps it a separate top-level window under its new owner.
        viewer->setParent(owner, Qt::Window);
    }
    return viewer;
}

// The page the topic opens, or the message telling what is missing.
std::optional<TManualPage> FindPage(std::string_view topic, std::string_view olderTopic, QString& missing) {
    const fs::path folder = ManualFolder();
    const std::optional<fs::path> indexFile = TPDFManual::FindIndexFile(folder);
    if (!indexFile) {
        missing = QStringLiteral("マニュアルの索引ファイル %1 が見つかりません。")
                      .arg(PathText(folder / "HELP" / "PDFMANUAL.IDX"));
        return std::nullopt;
    }
    TPDFManual manual;
    try {
        manual.LoadFromFile(*indexFile);
    } catch (const std::exception&) {
        missing = QStringLiteral("マニュアルの索引ファイル %1 を読み込めません。").arg(PathText(*indexFile));
        return std::nullopt;
    }
    // The older topic is used only when the topic itself is missing from the index and the older
    // one is present.
    const bool useOlder = manual.Find(topic) == nullptr && !olderTopic.empty() && manual.Find(olderTopic) != nullptr;
    const std::optional<TManualPage> page = manual.PageForTopic(useOlder ? olderTopic : topic);
    if (!page)
        missing = QStringLiteral("マニュアルの索引ファイル %1 に項目 %2 も %3 もありません。")
                      .arg(PathText(*indexFile), QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())),
                           QString::fromUtf8(kFallbackHelpTopic.data(), kFallbackHelpTopic.size()));
    else if (std::error_code ec; !fs::is_regular_file(page->file, ec))
        missing = QStringLiteral("マニュアル %1 が見つかりません。").arg(PathText(page->file));
    // missing is set when no page was found or when the page's file is absent, so both cases
    // return no page.
    return missing.isEmpty() ? page : std::nullopt;
}

class THelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses on widgets matter; every other event passes on.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // F1 in the viewer itself has no topic of its own.
        if (widget->window() != Viewer() && !key->isAutoRepeat()) ShowHelpFor(widget);
        // Plain F1 is consumed even when it opens nothing, so no widget sees it.
        return true;
    }
};

} // namespace

void SetHelpReporter(THelpReporter reporter) { Reporter() = std::move(reporter); }

void SetManualFolder(fs::path folder) { FolderOverride() = std::move(folder); }

bool ShowHelpTopic(QWidget* from, std::string_view topic, std::string_view olderTopic) {
    QString missing;
    const std::optional<TManualPage> page = FindPage(topic, olderTopic, missing);
    QWidget* parent = from ? from->window() : nullptr;
    if (!page) {
        Reporter()(parent, missing);
        return false;
    }
    TManualViewer* viewer = ViewerFor(from);
    // Shown before the page is chosen: laying the pages out for the window's size moves the view.
    viewer->show();
    // A failed open closes the viewer, which deletes it, and the failure is reported the same way
    // as a missing manual.
    if (!viewer->Open(PathText(page->file), page->page)) {
        viewer->close();
        Reporter()(parent, QStringLiteral("マニュアル %1 を開けません。").arg(PathText(page->file)));
        return false;
    }
    viewer->raise();
    viewer->activateWindow();
    return true;
}

bool ShowHelpFor(QWidget* from) {
    const TWindowTopic* entry = WindowTopicOf(from);
    return entry ? ShowHelpTopic(from, entry->topic, entry->olderTopic) : ShowHelpTopic(from, kFallbackHelpTopic);
}

void InstallHelpKey() {
    static QPointer<THelpKey> filter;
    // A live filter makes repeated calls do nothing. The filter is parented to the application, so
    // it lives as long as the application does.
    if (filter || qApp == nullptr) return;
    filter = new THelpKey(qApp);
    qApp->installEventFilter(filter);
}

// Null when no viewer is open or the last one was closed.
TManualViewer* OpenManualViewer() { return Viewer(); }

} // namespace kivora
