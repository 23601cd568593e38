#pragma once
// Qt's own texts (standard buttons, file and colour dialogs, context menus of the edit fields) in
// Japanese, like the rest of the program.
class QCoreApplication;

namespace kivora {

// Installs Qt's Japanese translations into the application; false when they are not installed on
// this machine (Qt's texts then stay English).
bool LoadQtTranslations(QCoreApplication& app);

} // namespace kivora
