#pragma once
// Qt's own texts (standard buttons, file and colour dialogs, context menus of the edit fields) in
// Japanese, like the rest of the program, and shown whole: Qt's file dialog sizes its columns for
// English texts, which the Japanese ones outgrow.
class QCoreApplication;

namespace kivora {

// Installs Qt's Japanese translations into the application (every catalogue of Qt's, and the few
// standard texts those catalogues lack), and widens the columns of Qt's file dialogs to their
// texts; false when Qt's catalogues are not installed on this machine (Qt's texts then stay
// English).
bool LoadQtTranslations(QCoreApplication& app);

} // namespace kivora
