#include "cli/append_only_file.h"

#include "engine/io_error.h"

namespace veltrano::cli {

AppendOnlyFile::AppendOnlyFile(const std::string& path, const std::string& what, FileSystem& fs)
    : m_fs(fs), m_path(path), m_what(what)
{
    try {
        m_file = m_fs.createNew(path);
    } catch (const IoError& error) {
        throw IoError(error.code(), "create " + what + " '" + path + "'");
    }
    try {
        m_fs.syncDirectory(directoryOf(path));
    } catch (...) {
        discard();
        throw;
    }
}

void AppendOnlyFile::append(const std::string& text)
{
    write(text);
    sync();
}

void AppendOnlyFile::write(const std::string& text)
{
    // Whatever fails, the next piece goes after this one, as an append to the file's end would:
    // a torn piece is never overwritten by the one after it.
    const std::uint64_t at = m_end;
    m_end += text.size();
    try {
        m_file->writeAt(at, text.data(), text.size());
    } catch (const IoError& error) {
        throw IoError(error.code(), "write " + m_what + " '" + m_path + "'");
    }
}

void AppendOnlyFile::sync()
{
    try {
        m_file->syncData();
    } catch (const IoError& error) {
        throw IoError(error.code(), "sync " + m_what + " '" + m_path + "'");
    }
}

void AppendOnlyFile::discard() noexcept
{
    if (!m_file)
        return;
    m_file.reset();
    try {
        m_fs.removeFile(m_path);
    } catch (const IoError&) {
        // A file that cannot be removed is left; it holds no change to undo.
    }
}

} // namespace veltrano::cli
