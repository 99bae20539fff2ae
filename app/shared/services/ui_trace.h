#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFile;

namespace kivora {

class Router;

// A trace for whole-program checks: with KIVORA_UI_TRACE=<file> the program appends one JSON
// line after each route, overlay or focus change, holding the route, the open overlays, the
// focused widget's objectName and every visible widget that has an objectName (its class,
// rectangle on the screen and whether it is enabled). It never records what a field holds, nor
// a location's query.
class UiTrace : public QObject {
    Q_OBJECT
public:
    // Starts a trace over `root` when the variable names a file; none otherwise.
    static UiTrace* installFromEnvironment(QWidget* root, Router* router);

    UiTrace(const QString& path, QWidget* root, Router* router);
    ~UiTrace() override;

    // The JSON line for the current moment (without its newline).
    QByteArray snapshot() const;
    // Writes a line after the events queued now have run (several changes, one line).
    void schedule();

private:
    void write();

    QString path_;
    QPointer<QWidget> root_;
    QPointer<Router> router_;
    bool scheduled_ = false;
    QByteArray last_;
};

} // namespace kivora
