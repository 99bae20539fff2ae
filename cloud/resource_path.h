#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kivora::cloud {

// A segment is usable in a stored path when it is non-empty, holds no "/" and is not "." or "..".
bool isValidSegment(const QString& segment);

// A document or collection inside one database: the segments below ".../documents".
struct ResourcePath {
    QString project;
    QStringList segments;

    bool isDocument() const { return !segments.isEmpty() && segments.size() % 2 == 0; }
    bool isCollection() const { return segments.size() % 2 == 1; }
    QString relative() const { return segments.join(QLatin1Char('/')); }
    QString root() const; // projects/{p}/databases/(default)/documents
    QString name() const; // the full resource name
    QString parentName() const; // full name of the parent document (or the root)
    QString collectionId() const
    {
        return segments.isEmpty() ? QString()
                                  : segments[segments.size() - 2 + (isDocument() ? 0 : 1)];
    }
    QString id() const { return segments.isEmpty() ? QString() : segments.back(); }
    ResourcePath child(const QString& segment) const
    {
        ResourcePath p = *this;
        p.segments.append(segment);
        return p;
    }

    static QString rootFor(const QString& project);
    // Parses "projects/{p}/databases/(default)/documents[/...]"; none when malformed.
    static std::optional<ResourcePath> parseName(const QString& name);
    static std::optional<ResourcePath> fromSegments(const QString& project, const QStringList& rel);
};

} // namespace kivora::cloud
