#pragma once

// The windows' own texts that are not captions of the control tables (layout.h). UTF-8.

#include <string>

namespace veltrano {

inline constexpr const char* kTagToNameCaption = "Тэг >>> Имя";
inline constexpr const char* kNameToTagCaption = "Тэг <<< Имя";
inline constexpr const char* kStartCaption = "Start";
inline constexpr const char* kCompletionText = "Обработка завершена.";
inline constexpr const char* kConfiguredText = "Программа настроена!!!";

// The About box's text, lines separated by CR LF.
std::string aboutBoxText();

} // namespace veltrano
