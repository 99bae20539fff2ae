#pragma once

#include <QWidget>

namespace kivora {

// The page of a route whose screen is not part of the program yet: titled with its path.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& path, QWidget* parent = nullptr);
    QString path() const { return path_; }

private:
    QString path_;
};

// The page of a location no route shows, or one the redirect could not settle.
class RouteErrorPage : public QWidget {
    Q_OBJECT
public:
    RouteErrorPage(const QString& path, const QString& error, QWidget* parent = nullptr);
};

} // namespace kivora
