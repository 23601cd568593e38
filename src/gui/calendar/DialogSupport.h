#pragma once
// Small helpers the calendar and period dialogs share: UTF-8 texts to and from Qt, and the field
// behaviour of the period dialogs (Enter moves to the next field; entering and leaving a field
// are reported so that the form model can act on the change).
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace kivora {

inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string S(const QString& text) {
    return text.toStdString();
}

// Watches the line edits of a dialog: Enter moves the focus to the next field and is consumed;
// focus entering and leaving a field call the handlers with the field's widget.
class TFieldWatcher : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;
    TFieldWatcher(QObject* parent, Handler onEnter, Handler onLeave)
        : QObject(parent), onEnter_(std::move(onEnter)), onLeave_(std::move(onLeave)) {}
    void Watch(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler onEnter_;
    Handler onLeave_;
};

} // namespace kivora
