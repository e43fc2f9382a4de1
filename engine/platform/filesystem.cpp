#include "platform/filesystem.h"

namespace veltrano {

namespace {
FileSystem* g_current = nullptr;
} // namespace

FileSystem& fileSystem()
{
    return g_current ? *g_current : osFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : m_previous(g_current)
{
    g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem()
{
    g_current = m_previous;
}

} // namespace veltrano
