#pragma once

#include <QString>

namespace kivora {

// Texts of the export page's phases and its messages. `swahili` picks the text of each pair.
class DataExportLogic {
public:
    DataExportLogic() = delete;

    enum class Phase { preparing, gathering, building, done };
    static double progressOf(Phase phase);
    static QString statusText(Phase phase, bool swahili);
    // "30%".
    static QString percent(double progress);
    static QString successMessage(const QString& fileName, bool swahili);
    static QString failureMessage(bool swahili);
    static QString refusedMessage(bool swahili);
};

} // namespace kivora
