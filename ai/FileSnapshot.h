#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lumvey
{

// What tells one file at a path from another: the same device, inode, size and modification
// time mean it has been neither replaced nor rewritten since it was looked at.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what the path names now, links followed; none when nothing is there.
std::optional<FileIdentity> identityAt(const juce::File& file);

// A file's bytes as read at one moment, with the identity of what was read.
struct FileSnapshot
{
    enum class Outcome
    {
        Absent,     // nothing at the path, or a folder
        Unreadable, // something else, which could not be read in full
        Read,
    };
    Outcome outcome = Outcome::Absent;
    FileIdentity identity; // of what was at the path, unless absent
    std::string bytes;     // all of them, when read
};

// Reads the whole file as bytes. It is unreadable when it cannot be opened or read, when it is
// no regular file (a pipe or a device is never read from), or when it holds more than byteLimit
// bytes, which is checked before reading.
FileSnapshot readFileSnapshot(const juce::File& file, std::size_t byteLimit);

} // namespace lumvey
