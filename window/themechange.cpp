/*
 * Runs a callback after each change of the application palette. A watcher owned by the caller's
 * object filters the events sent to every object in the application and acts only on the
 * palette-change event that reaches the application object itself.
 */
#include "window/themechange.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <utility>

namespace quillaby {

namespace {

class TThemeWatcher : public QObject {
public:
    TThemeWatcher(QObject* owner, std::function<void()> run)
        : QObject(owner), run_(std::move(run)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() &&
            event->type() == QEvent::ApplicationPaletteChange) {
            run_();
        }
        // Returning false lets every event go on as usual.
        return false;
    }

private:
    std::function<void()> run_;
};

} // namespace

void OnThemeChange(QObject* owner, std::function<void()> run) {
    new TThemeWatcher(owner, std::move(run));
}

} // namespace quillaby
