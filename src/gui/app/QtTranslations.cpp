#include "gui/app/QtTranslations.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <map>
#include <utility>

namespace kivora {

namespace {

// Standard texts that Qt's Japanese catalogue does not carry: the type of a folder or drive in
// the file dialog's list.
class TQtSupplement : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const std::map<std::pair<QByteArray, QByteArray>, QString> texts{
            {{"QAbstractFileIconProvider", "Folder"}, QStringLiteral("フォルダ")},
            {{"QAbstractFileIconProvider", "Drive"}, QStringLiteral("ドライブ")},
        };
        const auto it = texts.find({QByteArray(context), QByteArray(sourceText)});
        return it == texts.end() ? QString() : it->second;
    }
    bool isEmpty() const override { return false; }
};

// Widens the size, type and date columns of the file dialog's detail list to their titles and to
// the texts of the rows loaded (never narrower than Qt made them).
void FitColumns(QTreeView* view) {
    const QAbstractItemModel* model = view->model();
    QHeaderView* header = view->header();
    if (!model) return;
    const QFontMetrics titleFont(header->font()), rowFont(view->font());
    const QModelIndex root = view->rootIndex();
    for (int c = 1; c < header->count(); ++c) {
        int need = titleFont.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 16;
        for (int r = 0; r < model->rowCount(root); ++r)
            need = std::max(need, rowFont.horizontalAdvance(model->index(r, c, root).data().toString()) + 12);
        if (header->sectionSize(c) < need) header->resizeSection(c, need);
    }
}

// Watches for Qt's file dialogs being shown and fits their columns, again whenever a folder has
// been read.
class TFileDialogFit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) Attach(dialog);
        }
        return false;
    }

private:
    static void Attach(QFileDialog* dialog) {
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || view->property("kivoraFitted").toBool()) return;
        view->setProperty("kivoraFitted", true);
        if (auto* model = qobject_cast<QFileSystemModel*>(view->model()))
            QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] { FitColumns(view); });
        QTimer::singleShot(0, view, [view] { FitColumns(view); });
    }
};

} // namespace

bool LoadQtTranslations(QCoreApplication& app) {
    // The program speaks Japanese whatever the system's locale is.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" names every catalogue of Qt's (qtbase and the modules'); "qtbase" alone where only it is there.
    auto* translator = new QTranslator(&app);
    if (!translator->load(japanese, QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        !translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new TQtSupplement(&app));
    if (!app.property("kivoraFileDialogFit").toBool()) {
        app.setProperty("kivoraFileDialogFit", true);
        app.installEventFilter(new TFileDialogFit(&app));
    }
    return true;
}

} // namespace kivora
