#pragma once

#include <stdexcept>
#include <string>

namespace veltrano {

// The one failure signal of every file operation of the engine: an input/output error that
// carries the operating system's error code. what() reads "<subject>: <OS text>", where the
// subject names the operation and the file, so a message box can show it as it stands.
class IoError : public std::runtime_error {
public:
    // code: the OS error code (errno here). subject: what failed on which file, for example
    // "open '/music/a.mp3'". detail, when given, is put in parentheses after the OS text.
    IoError(int code, const std::string& subject, const std::string& detail = {});
    // For an OS whose own error codes are not errno's (Windows): code is the errno equivalent
    // the engine decides on, osText the OS's description of its own code, which what() shows in
    // place of osErrorText(code).
    struct OsText {
        std::string text;
    };
    IoError(int code, const std::string& subject, const OsText& osText,
            const std::string& detail = {});

    int code() const noexcept { return m_code; }
    // The parts what() is made of, for a caller that words the failure itself.
    const std::string& subject() const noexcept { return m_subject; }
    const std::string& osText() const noexcept { return m_osText; }
    const std::string& detail() const noexcept { return m_detail; }

private:
    int m_code;
    std::string m_subject;
    std::string m_osText;
    std::string m_detail;
};

// True for an error code that says the process, or the system, has no file descriptor left
// (EMFILE, ENFILE): a failure of the run that was opening a file, never of the file.
bool ranOutOfFiles(int code);

// The platform's description of an errno code (strerror; the Windows layer hands its own
// errors' FormatMessage text to IoError as OsText). Defined by the platform layer.
std::string osErrorText(int code);

} // namespace veltrano
