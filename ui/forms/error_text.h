#pragma once

// The text of the error box: the windows speak Russian, so the words of ours around the
// operating system's description are Russian too (the command line keeps its English).

#include <exception>
#include <string>

namespace veltrano {

// For an IoError: what failed on which file in Russian ("Не удалось открыть '/m/a.mp3'"), the
// operating system's description of its code (the C library's text in the user's locale, so
// Russian on a Russian desktop with its translations installed), then the detail, translated
// where it is one of the engine's, in parentheses. A subject of a kind not known here is shown
// as it stands after "Ошибка ввода-вывода". Any other error: its what() as it stands. No full
// stop is added; the error box adds it. UTF-8, as the engine's paths and texts are.
std::string errorMessage(const std::exception& error);

} // namespace veltrano
