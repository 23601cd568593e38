#pragma once
// The Qt views of the workbook controller: the progress window over its form and the file dialogs.
#include "core/workbook/QKXlsCtrl.h"

#include <QProgressDialog>
#include <optional>
#include <string>

namespace kivora {

// The progress window "処理中": shows each step of the form, lets the window's events run so that
// nothing freezes, and passes the cancel button on to the form.
class XlsProgressWindow : public QProgressDialog {
    Q_OBJECT
public:
    XlsProgressWindow(TXlsProgress& progress, QWidget* parent);
    ~XlsProgressWindow() override;

private:
    TXlsProgress& progress_;
};

// Shows the dialog; nothing when the user cancels. The default extension is added to a name
// typed without one.
std::optional<std::string> XlsAskFile(QWidget* parent, const TXlsFileDialog& spec);

} // namespace kivora
