/*
 * Converts between full resource names and a project with its list of segments. parseName() and
 * fromSegments() both check parts with isValidSegment(), so a path they return can be joined with
 * "/" and split again unchanged.
 */
#include "resource_path.h"

namespace kivora::cloud {

bool isValidSegment(const QString& segment)
{
    return !segment.isEmpty() && !segment.contains(QLatin1Char('/'))
        && segment != QLatin1String(".") && segment != QLatin1String("..");
}

QString ResourcePath::rootFor(const QString& project)
{
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(project);
}

QString ResourcePath::root() const
{
    return rootFor(project);
}

QString ResourcePath::name() const
{
    return segments.isEmpty() ? root() : root() + QLatin1Char('/') + relative();
}

QString ResourcePath::parentName() const
{
    // A document drops its collection and its own id, a collection only its id: a/b/c/d and a/b/c
    // both give a/b. For a top-level path keep is 0 and for the root itself -1, and both answer
    // with the root.
    const qsizetype keep = isDocument() ? segments.size() - 2 : segments.size() - 1;
    if (keep <= 0) {
        return root();
    }
    return root() + QLatin1Char('/') + segments.mid(0, keep).join(QLatin1Char('/'));
}

std::optional<ResourcePath> ResourcePath::fromSegments(
    const QString& project, const QStringList& rel)
{
    if (!isValidSegment(project)) {
        return std::nullopt;
    }
    for (const QString& s : rel) {
        if (!isValidSegment(s)) {
            return std::nullopt;
        }
    }
    return ResourcePath { project, rel };
}

std::optional<ResourcePath> ResourcePath::parseName(const QString& name)
{
    // The bare root splits into exactly 5 parts and gives no segments. A trailing slash adds an
    // empty sixth part, which fromSegments() refuses.
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() < 5 || parts[0] != QLatin1String("projects")
        || parts[2] != QLatin1String("databases") || parts[3] != QLatin1String("(default)")
        || parts[4] != QLatin1String("documents")) {
        return std::nullopt;
    }
    return fromSegments(parts[1], parts.mid(5));
}

} // namespace kivora::cloud
