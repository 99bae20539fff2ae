#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace kivora {

// The tag rules of the detail sheet's tags card. Tags compare exactly and case-sensitively, so
// "vip" is a custom tag beside the built-in "VIP".
class CustomerTagsLogic {
public:
    static const QStringList& builtIns(); // VIP, Jumla, Reja reja, Orodha Nyeusi
    static QStringList customTags(const QStringList& tags);
    static quint32 chipColor(const QString& tag); // ARGB

    // Each gives the new list, or none when nothing changes.
    static QStringList toggle(const QStringList& tags, const QString& tag);
    static std::optional<QStringList> add(const QStringList& tags, const QString& text);
    static QStringList remove(const QStringList& tags, const QString& tag);

    struct Diff {
        QStringList added; // in the new list's order
        QStringList removed; // in the old list's order
        friend bool operator==(const Diff&, const Diff&) = default;
    };
    static Diff diff(const QStringList& before, const QStringList& after);
};

} // namespace kivora
