#pragma once
// The field behaviour of the period dialogs (Enter moves to the next field; entering and leaving a field
// are reported so that the form model can act on the change).
#include "gui/common/QtText.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace kivora {

// Watches the line edits of a dialog: Enter moves the focus to the next field and is consumed;
// focus entering and leaving a field call the handlers with the field's widget.
// The dialog owns its watcher as a member (declared last), so the watcher is gone before
// ~QDialog hides the fields: the focus-out of that hide must not reach a half-destroyed dialog.
class TFieldWatcher : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;
    TFieldWatcher(Handler onEnter, Handler onLeave)
        : onEnter_(std::move(onEnter)), onLeave_(std::move(onLeave)) {}
    void Watch(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler onEnter_;
    Handler onLeave_;
};

} // namespace kivora
