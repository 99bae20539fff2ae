#pragma once

#include <QString>

namespace kivora {

// The registration screens pick each text from an inline pair by the onboarding state's
// language (not the application's).
inline QString bilingual(bool swahili, const char* english, const char* swahiliText)
{
    return QString::fromUtf8(swahili ? swahiliText : english);
}

} // namespace kivora
