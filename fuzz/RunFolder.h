#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

// What the fuzz targets that read files share: a private folder for the whole run, and a file
// written with an input's bytes.

// Made on first use and removed when the run ends. It lies in memory where the system has such a
// folder: the targets write a file for every input, and the settings store flushes it to disk,
// which on a disk would leave time for few inputs.
class RunFolder
{
public:
    explicit RunFolder(const std::string& name)
    {
        for (const char* parent : {"/dev/shm/", "/tmp/"})
        {
            std::string pattern = parent + name + "-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr)
            {
                folder = pattern;
                return;
            }
        }
        std::abort();
    }
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// Replaces the file with the bytes, owner read and write only; aborts when it cannot.
inline void writeFileBytes(const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool written =
        fd >= 0 && (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    if (fd >= 0)
        ::close(fd);
    if (!written)
        std::abort();
}
