#pragma once

#include <QDateTime>
#include <QString>

namespace kivora {

// Labels, icons and colours (0xRRGGBB) of audit actions, and the time text of an entry.
class AuditLogLogic {
public:
    AuditLogLogic() = delete;

    struct Look {
        QString label;
        QString icon;
        quint32 color = 0;
    };
    // Exact, case-sensitive match; an unknown code shows itself in grey with an "i".
    static Look look(const QString& action, bool swahili);
    // "Just now", "5m ago", "3h ago", "2d ago", else "Mar 4, 2026"; the same in both languages.
    static QString formatTimestamp(const QDateTime& timestamp, const QDateTime& now);
};

} // namespace kivora
